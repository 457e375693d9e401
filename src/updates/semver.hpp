#pragma once
// Semantic versions as the release feed and the signed manifests write them.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varuno::updates {

// The program's own version, which every release is compared with.
inline constexpr std::string_view kCurrentVersion = "0.3.0";

struct Version {
    unsigned long long major = 0;
    unsigned long long minor = 0;
    unsigned long long patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers, empty when none
    std::vector<std::string> build;  // build metadata identifiers, empty when none

    std::string text() const;
};

// One leading "v" or "V" is dropped, then the rest must be a whole semantic version: no
// leading zeros, no spaces.
Result<Version> parse_version(std::string_view text);

// Full precedence: major, minor, patch, then the pre-release part (none is highest), then the
// build metadata (none is lowest).
int compare_versions(const Version& a, const Version& b);

}  // namespace varuno::updates
