#include "diagnostics/mask_secrets.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <optional>

namespace varuno::diagnostics {

namespace {

// Only the labels are matched by the expression, case-insensitively; where each value ends is
// decided by `value_end`, from the shape the label leaves it in. The game's own command line passes
// "--accessToken" and the value as two words, which a printed argument list separates with a comma
// ("[--accessToken, value]", or quoted) and a log printing one argument a line puts after the next
// line's prefix ("[time] [thread/INFO]: value", ASCII, so the marker of a hidden value is never
// taken for one). JSON writes the keys in camel case, and a JSON
// text inside a JSON string escapes its quotes. The groups tell the label kinds apart.
constexpr const char* kLabelPattern =
    R"re((?i:(authorization\s*:\s*bearer\s+)|(authorization\s*:\s*xbl3\.0\s+x=)|(<(?:auth_access_token|access_token|accesstoken|refresh_token|refreshtoken|client_secret|clientsecret|id_token|idtoken)>)|(--accesstoken(?:[ \t]*\r?\n(?:\[[\x20-\x5c\x5e-\x7e]*\][ \t]*)+:?[ \t]*|\\*['"]?\s*,\s*\\*['"]?|\s+)|(?:auth_access_token|access[_-]token|accesstoken|refresh[_-]token|refreshtoken|client[_-]secret|clientsecret|id_token|idtoken)\s*\\*['"]?\s*[:=]\s*\\*['"]?|token:)))re";

constexpr int kBearer = 1, kXbl = 2, kXml = 3;

const RE2& label_pattern() {
    // Never destroyed: a thread still writing history at exit may use it.
    static const RE2& pattern = *new RE2(kLabelPattern);
    return pattern;
}

bool line_end(char c) { return c == '\n' || c == '\r'; }

// A credential is ASCII; a byte outside printable ASCII ends a value that is not quoted.
bool printable_ascii(char c) { return c > ' ' && c < 0x7f; }

// Where a value that follows `label` ends, from `at` on. After an opening quote, plain or escaped,
// the value runs to the matching closing quote whatever it holds; otherwise to white space, '&',
// ',', ';', a quote or the line's end (a query keeps its next pair).
std::size_t value_end(std::string_view text, std::size_t at, std::string_view label, int kind) {
    const char last = label.empty() ? '\0' : label.back();
    if (last == '"' || last == '\'') {
        const bool escaped = label.size() >= 2 && label[label.size() - 2] == '\\';
        std::size_t end = at;
        while (end < text.size() && !line_end(text[end])) {
            if (text[end] == '\\' && !escaped && end + 1 < text.size() && text[end + 1] == last) {
                end += 2;  // an escaped quote inside a plainly quoted value
                continue;
            }
            if (text[end] == last) {
                if (escaped)
                    while (end > at && text[end - 1] == '\\') --end;
                return end;
            }
            ++end;
        }
        return end;
    }
    std::size_t end = at;
    while (end < text.size()) {
        const char c = text[end];
        if (kind == kXml) {
            if (c == '<' || line_end(c)) break;
        } else if (!printable_ascii(c) || c == '"' || c == '\'' || c == ',' ||
                   (kind != kXbl && (c == '&' || c == ';'))) {
            break;
        } else if (c == '\\' && end + 1 < text.size() &&
                   (text[end + 1] == '"' || text[end + 1] == '\'')) {
            break;  // the closing quote of an escaped JSON string
        }
        ++end;
    }
    return end;
}

// How far past its start a label may reach (a log line's prefix between the argument and its value).
constexpr std::size_t kLabelReach = 4096;

struct Secret {
    std::size_t label = 0, value = 0, end = 0;
};

// The next credential whose label starts in [at, limit), its value looked for up to the text's end.
std::optional<Secret> next_secret(std::string_view text, std::size_t at, std::size_t limit) {
    re2::StringPiece groups[4];
    const std::size_t search_end = std::min(text.size(), limit + kLabelReach);
    while (at < limit && label_pattern().Match(text, at, search_end, RE2::UNANCHORED, groups, 4)) {
        const auto first = static_cast<std::size_t>(groups[0].data() - text.data());
        if (first >= limit) break;
        int kind = 0;
        for (int g = kBearer; g <= kXml; ++g)
            if (groups[g].data() != nullptr) kind = g;
        const std::size_t value = first + groups[0].size();
        const std::string_view rest = text.substr(value);
        // A placeholder of a version document, or a value hidden already, is not a credential.
        const bool skipped = rest.starts_with("${") || rest.starts_with(kMaskedValue);
        const std::size_t end = skipped ? value : value_end(text, value, groups[0], kind);
        // A value another program hid already ("????????") is left as it printed it.
        const bool hidden = text.substr(value, end - value).find_first_not_of("?*") ==
                            std::string_view::npos;
        if (end > value && !hidden) return Secret{first, value, end};
        at = first + 1;
    }
    return std::nullopt;
}

}  // namespace

std::size_t secret_free_start(std::string_view text, std::size_t from) {
    if (from == 0 || from >= text.size()) return std::min(from, text.size());
    std::size_t at = from > kSecretLookBehind ? from - kSecretLookBehind : 0;
    while (const auto secret = next_secret(text, at, from)) {
        if (secret->end > from) return secret->end;
        at = std::max(secret->end, secret->label + 1);
    }
    return from;
}

std::string mask_secrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    while (const auto secret = next_secret(text, copied, text.size())) {
        out.append(text.substr(copied, secret->value - copied));
        out.append(kMaskedValue);
        copied = secret->end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace varuno::diagnostics
