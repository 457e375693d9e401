#include "diagnostics/mask_secrets.hpp"

#include <re2/re2.h>

namespace varuno::diagnostics {

namespace {

// The label is matched case-insensitively; the value class stays plain ASCII (a case-folded class
// would also take letters such as the Kelvin sign).
constexpr const char* kSecretPattern =
    R"re(((?i:authorization\s*:\s*bearer\s+|(?:auth_access_token|access_token|refresh_token|client_secret)\s*['"]?\s*[:=]\s*['"]?|token:))[A-Za-z0-9._~+/=\-]+)re";

const RE2& secret_pattern() {
    static const RE2 pattern(kSecretPattern);
    return pattern;
}

}  // namespace

std::string mask_secrets(std::string_view text) {
    std::string out(text);
    RE2::GlobalReplace(&out, secret_pattern(), R"(\1[가림])");
    return out;
}

}  // namespace varuno::diagnostics
