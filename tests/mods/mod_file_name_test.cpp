/*
 * Runs a table of file names through the validator and checks the verdict and, for each refusal,
 * the one sentence shared by all reasons.
 */
#include "mods/mod_file_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varuno::mods {
namespace {

TEST(ModFileName, RuleTable) {
    struct Case {
        std::string name;
        bool accepted;
    };
    // The length limit counts the extension: 196 letters plus .jar make 200 and pass, 197 make 201
    // and fail. The name with a NUL is built with an explicit length of 6, since a plain literal
    // would end at x.
    const std::vector<Case> cases = {
        {"sodium-fabric-0.5.3+mc1.20.1.jar", true},
        {"한글 모드.jar", true},
        {std::string(196, 'a') + ".jar", true},
        {std::string(197, 'a') + ".jar", false},
        {"x.JAR", false},
        {"x.jar.disabled", false},
        {"x.zip", false},
        {".jar", false},
        {".x.jar", false},
        {"a..b.jar", false},
        {"../x.jar", false},
        {"sub/x.jar", false},
        {"sub\\x.jar", false},
        {"c:x.jar", false},
        {std::string("x\0.jar", 6), false},
        {"x\x1f.jar", false},
        {"x\x7f.jar", false},
        {"x\u0085.jar", false},
        {"x<.jar", false},
        {"x>.jar", false},
        {"x|.jar", false},
        {"x?.jar", false},
        {"x*.jar", false},
        {"x\".jar", false},
    };
    for (const Case& c : cases) {
        auto result = is_valid_mod_file_name(c.name);
        EXPECT_EQ(result.has_value(), c.accepted) << c.name;
        if (!result) {
            EXPECT_EQ(result.error().message, "모드 파일 이름을 확인할 수 없습니다.");
        }
    }
}

}  // namespace
}  // namespace varuno::mods
