#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <string>

using varuno::base::parse_uuid;

TEST(ParseUuid, AcceptsTheUsualFormsOnly) {
    const varuno::base::Uuid expected = {0x67, 0xe5, 0x50, 0x44, 0x10, 0xb1, 0x42, 0x6f,
                                        0x92, 0x47, 0xbb, 0x68, 0x0e, 0x5f, 0xe0, 0xc8};
    for (std::string text :
         {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E5504410B1426F9247BB680E5FE0C8",
          "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
          "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
        auto id = parse_uuid(text);
        ASSERT_TRUE(id) << text << ": " << id.error().message;
        EXPECT_EQ(*id, expected);
    }
    struct Case {
        std::string text, failure;
    } cases[] = {
        {"", "invalid length: expected length 32 for simple format, found 0"},
        {"67e5504410b1426f9247bb680e5fe0c",
         "invalid length: expected length 32 for simple format, found 31"},
        {"67e55044-10b1-426f-9247-bb680e5fe0c8x",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
         "found "
         "`x` at 37"},
        {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0cg",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
         "found "
         "`g` at 45"},
        {"67e55044-10b1-426f-9247*bb680e5fe0c8",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
         "found "
         "`*` at 24"},
        {"67e55044-10b1-426f-9247", "invalid group count: expected 5, found 4"},
        {"67e5504-410b1-426f-9247-bb680e5fe0c8",
         "invalid group length in group 1: expected 8, found 7"},
        {"{67e55044-10b1-426f-9247-bb680e5fe0c8",
         "invalid character: expected an optional prefix of "
         "`urn:uuid:` followed by [0-9a-fA-F-], found `{` at 1"},
        {"67e5504410b1426f9247bb680e5fe0c8-", "invalid group count: expected 5, found 2"},
        // Braces and the URN prefix belong to the hyphenated form only.
        {"{67e5504410b1426f9247bb680e5fe0c8}", "invalid group count: expected 5, found 1"},
        {"urn:uuid:67e5504410b1426f9247bb680e5fe0c8", "invalid group count: expected 5, found 1"},
    };
    for (const auto& c : cases) {
        auto refused = parse_uuid(c.text);
        ASSERT_FALSE(refused) << c.text;
        EXPECT_EQ(refused.error().message, c.failure) << c.text;
    }
}
