#include "base/ascii.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace varuno::base;

TEST(AsciiClasses, HexTextInEitherCaseWithAnOptionalLength) {
    struct Case {
        std::string text;
        std::optional<std::size_t> digits;
        bool hex;
    } cases[] = {
        {"0123456789abcdefABCDEF", std::nullopt, true},
        {"", std::nullopt, false},
        {"", 0, false},
        {"0g", std::nullopt, false},
        {"ff ", std::nullopt, false},
        {std::string("a\0", 2), std::nullopt, false},
        {"\xEF\xBC\xA1", std::nullopt, false},  // a full-width letter
        {std::string(40, 'A'), 40, true},
        {std::string(39, 'a'), 40, false},
        {std::string(41, 'a'), 40, false},
        {"c0ffee", 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.digits ? is_ascii_hex(c.text, *c.digits) : is_ascii_hex(c.text), c.hex);
    }
}

TEST(AsciiClasses, HexDigitValues) {
    const std::string digits = "0123456789abcdef";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(ascii_hex_value(digits[i]), static_cast<int>(i));
        const char upper = digits[i] >= 'a' ? static_cast<char>(digits[i] - 'a' + 'A') : digits[i];
        EXPECT_EQ(ascii_hex_value(upper), static_cast<int>(i));
    }
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xFF'})
        EXPECT_EQ(ascii_hex_value(c), -1) << int(c);
}

TEST(AsciiClasses, LettersDigitsAndTheCallersOwnOthers) {
    struct Case {
        std::string text, others;
        bool passes;
    } cases[] = {
        {"azAZ09", "", true},
        {"", "", true},
        {"1.20.1-pre1", "", false},
        {"1.20.1-pre1", ".-", true},
        {"a b", "._-", false},
        {"a b", " ", true},
        {"a/b", "._-+ ", false},
        {"\xC3\xA9", "", false},  // é
        {std::string("a\0", 2), "", false},
        {"[x]", "[]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " | " + c.others);
        EXPECT_EQ(only_ascii_alnum_or(c.text, c.others), c.passes);
    }
    for (char c : {'@', '[', '`', '{', '/', ':'}) EXPECT_FALSE(is_ascii_alnum(c)) << c;
}
