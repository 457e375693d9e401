/*
 * Runs hash_file_sha512 on real files in a temporary directory, first for digests and byte counts
 * that must be right, then for inputs it must refuse, each with its exact message.
 */
#include "mods/file_sha512.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno::mods;
using varuno::testing::TempDir;

namespace {

TEST(HashFileSha512, DigestAndByteCount) {
    TempDir tmp;
    varuno::testing::write_file(tmp / "abc", "abc");
    auto abc = hash_file_sha512(tmp / "abc");
    ASSERT_TRUE(abc.has_value());
    EXPECT_EQ(abc->hex,
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(abc->bytes, 3u);

    // Longer than one read block, so the blocks are chained.
    std::string big(200 * 1024 + 7, 'x');
    // 200 * 1024 + 7 is 204807, an odd length, so reading in blocks of any even size ends with a
    // partial block.
    varuno::testing::write_file(tmp / "big", big);
    auto whole = hash_file_sha512(tmp / "big");
    ASSERT_TRUE(whole.has_value());
    // The reference digest hashes the whole string in one call, so block-wise reading must give
    // the same result.
    EXPECT_EQ(whole->hex, varuno::platform::digest_hex(varuno::platform::HashKind::sha512, big));
    EXPECT_EQ(whole->bytes, big.size());

    varuno::testing::write_file(tmp / "empty", "");
    auto empty = hash_file_sha512(tmp / "empty");
    ASSERT_TRUE(empty.has_value());
    // An empty file is a success with the digest of empty input, not an error.
    EXPECT_EQ(empty->hex.substr(0, 16), "cf83e1357eefb8bd");
    EXPECT_EQ(empty->bytes, 0u);
}

TEST(HashFileSha512, LimitsAndFailures) {
    TempDir tmp;
    varuno::testing::write_file(tmp / "sparse", "");
    // Growing the file sets its length without writing that much data, one byte past the limit.
    fs::resize_file(tmp / "sparse", kSha512FileLimit + 1);
    auto over = hash_file_sha512(tmp / "sparse");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message, "모드 파일이 검사 한도를 초과했습니다.");

    // Its metadata says 0 bytes, yet reading gives more: a file that changes while read.
    auto changing = hash_file_sha512("/proc/self/status");
    ASSERT_FALSE(changing.has_value());
    EXPECT_EQ(changing.error().message, "검사 중 파일 크기가 바뀌었습니다.");

    fs::create_directory(tmp / "d");
    auto dir = hash_file_sha512(tmp / "d");
    ASSERT_FALSE(dir.has_value());
    // This wording and the one for the absent file are the system's own error texts.
    EXPECT_EQ(dir.error().message, "Is a directory");

    auto missing = hash_file_sha512(tmp / "absent");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "No such file or directory");
}

}  // namespace
