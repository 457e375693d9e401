#pragma once
// Addresses through curl's URL parser: parsing with normalisation, and resolving the relative
// references that redirects carry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varuno::platform {

struct ParsedUrl {
    std::string text;      // the whole address, normalised
    std::string scheme;    // lower case
    std::string user;      // empty when absent
    std::string password;  // empty when absent
    std::string host;      // ASCII letters in lower case; an IPv6 literal keeps its brackets
    std::optional<std::uint16_t> port;  // absent when not written or equal to the scheme's default
    std::string path;                   // at least "/"
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// An absolute address of any scheme; a failure carries the parser's own description.
Result<ParsedUrl> parse_url(std::string_view text);

// An absolute web address read by the WHATWG URL rules where they differ from curl's: for http
// and https, surrounding spaces and controls are dropped and tabs and line ends removed, any run of
// slashes or backslashes after the scheme stands for "//" and a backslash before the query for "/",
// dot segments (also written "%2e") are resolved, and characters outside the URL character set are
// percent-encoded in the user, password, path, query and fragment. `text` is the address written
// back from its parts. Other schemes are read as `parse_url` reads them.
Result<ParsedUrl> parse_web_url(std::string_view text);

// The absolute address that `reference` (absolute, or relative as in a Location header) names when
// read against `base`.
Result<std::string> resolve_url(std::string_view base, std::string_view reference);

// A query in the application/x-www-form-urlencoded form browsers write: ASCII letters, digits and
// "*-._" stay, a space becomes "+", every other byte "%" and two upper-case hex digits; the pairs
// joined by "&" in the given order.
std::string form_urlencode(const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

}  // namespace varuno::platform
