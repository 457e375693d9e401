#include "shell/font_families.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace varuno::shell {
namespace {

// A font file names its own family: whatever the name holds, the script only carries it as data.
TEST(FontFamiliesScript, CarriesEveryNameAsDataInAscii) {
    const std::vector<std::string> names = {
        "NanumGothic",
        "나눔고딕",
        "\"]); window.__VARUNO_IPC__ = 1; ([\"",
        "back\\slash",
        "line\nbreak",
        "\xe2\x80\xa8separator",
        "</script><script>x()</script>",
        "bad \xff byte",
    };
    const std::string script = font_families_script(names);
    for (unsigned char c : script) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << script;
    const std::string head = ";window.__VARUNO_FONT_FAMILIES__ = Object.freeze(", tail = ");";
    ASSERT_TRUE(script.starts_with(head) && script.ends_with(tail)) << script;
    auto list = nlohmann::json::parse(
        script.substr(head.size(), script.size() - head.size() - tail.size()));
    ASSERT_EQ(list.size(), names.size());
    for (std::size_t i = 0; i + 1 < names.size(); ++i) EXPECT_EQ(list[i], names[i]);
    // A byte that is not UTF-8 becomes the replacement character; the name stays in its place.
    EXPECT_EQ(list.back(), "bad \xef\xbf\xbd byte");
}

}  // namespace
}  // namespace varuno::shell
