/*
 * Feeds raw addresses to parse_web_url and compares the text it writes back, or the word refused
 * when it gives no address, with the WHATWG reading.
 */
#include "platform/url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varuno::platform {
namespace {

// The WHATWG readings that curl alone gives otherwise (or refuses).
TEST(WebUrl, WhatwgRulesOverCurl) {
    struct Case {
        std::string raw;
        std::string expected;  // the address written back, or "refused"
    };
    // The default port 443 is dropped while 8443 stays. An encoded dot counts as a dot, so in
    // /a/%2e%2E/b/%2e the second segment removes a and the last leaves only a slash: /b/.
    // Backslashes turn into slashes in the path but not in the query.
    const std::vector<Case> cases = {
        {"HTTPS://CDN.Example.COM:443/Data/a.png", "https://cdn.example.com/Data/a.png"},
        {"https://h.example/a/b/../c/./d", "https://h.example/a/c/d"},
        {"https://h.example/a/%2e%2E/b/%2e", "https://h.example/b/"},
        {"https://h.example/a/b/..", "https://h.example/a/"},
        {"https://h.example/a b/<x>^`{}?q w'\"#f g`",
         "https://h.example/a%20b/%3Cx%3E%5E%60%7B%7D?q%20w%27%22#f%20g%60"},
        {"https://h.example/\xc3\xa9", "https://h.example/%C3%A9"},
        {" \t https://h.exa\nmple/a \n", "https://h.example/a"},
        {"https:h.example/a", "https://h.example/a"},
        {"https:////h.example\\a\\b?c\\d", "https://h.example/a/b?c\\d"},
        {"https://@h.example/a", "https://h.example/a"},
        {"https://u:p@h.example:8443/a", "https://u:p@h.example:8443/a"},
        {"https://h.example:99999/", "refused"},
        {"https://h ost/", "refused"},
    };
    for (const Case& c : cases) {
        auto url = parse_web_url(c.raw);
        EXPECT_EQ(url ? url->text : "refused", c.expected) << c.raw;
    }
}

}  // namespace
}  // namespace varuno::platform
