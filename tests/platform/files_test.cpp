#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/file_digest.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno::platform;
using varuno::testing::TempDir;

namespace {

TEST(OpenFile, DescriptorsAreCloseOnExecAndClosedOnce) {
    TempDir tmp;
    auto fd = open_file(tmp / "f", O_CREAT | O_WRONLY, 0600);
    ASSERT_TRUE(fd.has_value());
    EXPECT_TRUE(fcntl(fd->get(), F_GETFD) & FD_CLOEXEC);

    int raw = fd->get();
    UniqueFd moved = std::move(*fd);
    EXPECT_FALSE(*fd);
    EXPECT_EQ(moved.get(), raw);
    moved.reset();
    EXPECT_EQ(fcntl(raw, F_GETFD), -1);  // closed by the new owner

    auto missing = open_file(tmp / "absent", O_RDONLY);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST(ReadWholeFile, LimitAndErrors) {
    TempDir tmp;
    const std::string too_big = "너무 큽니다.";
    varuno::testing::write_file(tmp / "f", std::string(100, 'a'));

    auto exact = read_whole_file(tmp / "f", 100, too_big);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->size(), 100u);

    auto over = read_whole_file(tmp / "f", 99, too_big);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message, too_big);

    fs::create_directory(tmp / "d");
    auto dir = read_whole_file(tmp / "d", 100, too_big);
    ASSERT_FALSE(dir.has_value());
    EXPECT_EQ(dir.error().message, "Is a directory");

    EXPECT_TRUE(fsync_dir(tmp.path()).has_value());
    EXPECT_FALSE(fsync_dir(tmp / "f").has_value());
}

TEST(CopyFileOver, ReplacesRegularFilesOnly) {
    TempDir tmp;
    const std::string big(200 * 1024 + 7, 'x');  // more than one read
    varuno::testing::write_file(tmp / "from", big);
    varuno::testing::write_file(tmp / "to", std::string(300 * 1024, 'o'));
    ASSERT_TRUE(copy_file_over(tmp / "from", tmp / "to").has_value());
    EXPECT_EQ(varuno::testing::read_file(tmp / "to"), big);
    ASSERT_TRUE(copy_file_over(tmp / "from", tmp / "new").has_value());
    EXPECT_EQ(varuno::testing::read_file(tmp / "new"), big);

    // A second name of the source must not truncate it.
    ASSERT_EQ(::link((tmp / "from").c_str(), (tmp / "same").c_str()), 0);
    EXPECT_FALSE(copy_file_over(tmp / "from", tmp / "same").has_value());
    EXPECT_EQ(varuno::testing::read_file(tmp / "from"), big);

    // Pipes fail at once instead of waiting for a writer or a reader.
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(copy_file_over(tmp / "pipe", tmp / "out").has_value());
    EXPECT_FALSE(copy_file_over(tmp / "from", tmp / "pipe").has_value());
    fs::create_directory(tmp / "dir");
    EXPECT_FALSE(copy_file_over(tmp / "from", tmp / "dir").has_value());
    EXPECT_FALSE(copy_file_over(tmp / "absent", tmp / "out").has_value());
}

TEST(Hashing, KnownDigestsInLowerCase) {
    struct Case {
        HashKind kind;
        std::string hex;
    };
    const Case cases[] = {
        {HashKind::sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HashKind::sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HashKind::sha512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a"
         "3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {HashKind::md5, "900150983cd24fb0d6963f7d28e17f72"},
    };
    TempDir tmp;
    varuno::testing::write_file(tmp / "abc", "abc");
    for (const auto& c : cases) {
        Hasher h(c.kind);
        h.update(std::string_view("a"));
        h.update(std::string_view("bc"));
        EXPECT_EQ(h.finish_hex(), c.hex);
        EXPECT_EQ(hash_file_hex(c.kind, tmp / "abc").value(), c.hex);
        EXPECT_EQ(digest_size(c.kind) * 2, c.hex.size());
    }
    EXPECT_FALSE(hash_file_hex(HashKind::sha1, tmp / "absent").has_value());
}

// The length a file's status gave may be out of date by the time it is read: the digest is always
// of every byte up to the end, from where the descriptor stands.
TEST(Hashing, DigestOfAKnownLengthTakesTheWholeFileWhateverLengthWasExpected) {
    TempDir tmp;
    const std::string body = "hello, world";
    const std::string large(kDigestBlock + 5, 'x');
    varuno::testing::write_file(tmp / "small", body);
    varuno::testing::write_file(tmp / "large", large);
    struct Case {
        const char* file;
        off_t from;
        std::uint64_t expected_size;
        std::string bytes;  // what the digest must cover
    };
    const Case cases[] = {
        {"small", 0, body.size(), body},
        {"small", 0, body.size() - 4, body},  // grew since its status
        {"small", 0, body.size() + 4, body},  // shrank
        {"small", 0, 0, body},
        {"small", 7, body.size() - 7, body.substr(7)},
        {"large", 0, large.size(), large},
        {"large", 0, 3, large},
    };
    for (const auto& c : cases) {
        auto fd = open_file(tmp / c.file, O_RDONLY);
        ASSERT_TRUE(fd.has_value());
        ASSERT_EQ(::lseek(fd->get(), c.from, SEEK_SET), c.from);
        auto digest = digest_open_file_of_size(fd->get(), HashKind::sha1, c.expected_size);
        ASSERT_TRUE(digest.has_value()) << c.file << " " << c.expected_size;
        EXPECT_EQ(digest->hex, digest_hex(HashKind::sha1, c.bytes))
            << c.file << " " << c.expected_size;
        EXPECT_EQ(digest->bytes, c.bytes.size()) << c.file << " " << c.expected_size;
    }
}

TEST(Random, UuidsAreVersion4LowerCaseAndDistinct) {
    // xxxxxxxx-xxxx-4xxx-Vxxx-xxxxxxxxxxxx with V one of 8, 9, a, b.
    auto well_formed = [](const std::string& id) {
        if (id.size() != 36 || id[14] != '4' ||
            std::string("89ab").find(id[19]) == std::string::npos)
            return false;
        for (std::size_t i = 0; i < id.size(); ++i) {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            char c = id[i];
            if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        }
        return true;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::string id = new_uuid_v4();
        EXPECT_TRUE(well_formed(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(random_bytes(33).size(), 33u);
}

}  // namespace
