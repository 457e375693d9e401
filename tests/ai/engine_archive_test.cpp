// The engine archive unpacked and checked, driven by the small archives in tests/fixtures/ai:
// only plain files at the top level, sizes within the limits, and each entry's listed size
// holding when it is read.
#include "ai/engine_archive.hpp"

#include <gtest/gtest.h>

#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::ai;

namespace {

const fs::path kFixtures = fs::path(VARUNO_SOURCE_DIR) / "tests/fixtures/ai";

std::string unpack_error(const std::string& fixture, const fs::path& folder) {
    auto unpacked = unpack_engine_archive(kFixtures / fixture, folder, true);
    return unpacked ? std::string("ok") : unpacked.error().message;
}

}  // namespace

TEST(AiEngineArchive, EntryNamesMustStayInside) {
    for (std::string_view name : {"a.exe", "docs/", "a/../b.exe", "./a.exe"})
        EXPECT_TRUE(enclosed_entry_name(name)) << name;
    for (std::string_view name : {"../a.exe", "/a.exe", "\\a.exe", "a/../../b.exe"})
        EXPECT_FALSE(enclosed_entry_name(name)) << name;
}

TEST(AiEngineArchive, RefusesWhatIsNotAPlainTopLevelFile) {
    varuno::testing::TempDir dir;
    struct Case {
        const char* fixture;
        std::string_view sentence;
    } cases[] = {
        {"nested.zip", message::engine_link_refused},
        {"dot_slash.zip", message::engine_link_refused},
        {"symlink.zip", message::engine_link_refused},
        {"climb.zip", message::engine_path_refused},
        {"absolute.zip", message::engine_path_refused},
        {"not_utf8.zip", message::engine_name_refused},
        {"entry_over_limit.zip", message::engine_too_large},
        {"lying_size.zip", message::engine_size_mismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unpack_error(c.fixture, dir.path()), c.sentence) << c.fixture;
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AiEngineArchive, AnEntryOfExactlyTheLimitIsAccepted) {
    varuno::testing::TempDir dir;
    EXPECT_EQ(unpack_error("entry_at_limit.zip", dir.path()), "ok");
    EXPECT_EQ(fs::file_size(dir.path() / "big.bin"), kEngineEntryLimit);
}

TEST(AiEngineArchive, UnpacksThenChecksWhatWasUnpacked) {
    varuno::testing::TempDir dir;
    auto exe = unpack_engine_archive(kFixtures / "ok.zip", dir.path(), true);
    ASSERT_TRUE(exe) << exe.error().message;
    EXPECT_EQ(*exe, dir.path() / "llama-completion.exe");
    EXPECT_EQ(varuno::testing::read_file(*exe), "engine");
    EXPECT_EQ(varuno::testing::read_file(dir.path() / "ggml.dll"), "lib");
    EXPECT_FALSE(fs::exists(dir.path() / "docs"));

    varuno::testing::write_file(dir.path() / "extra.txt", "mine");
    EXPECT_TRUE(unpack_engine_archive(kFixtures / "ok.zip", dir.path(), false));
    varuno::testing::write_file(dir.path() / "ggml.dll", "changed");
    auto changed = unpack_engine_archive(kFixtures / "ok.zip", dir.path(), false);
    EXPECT_EQ(changed.error().message, message::engine_tampered);
    fs::remove(dir.path() / "ggml.dll");
    auto deleted = unpack_engine_archive(kFixtures / "ok.zip", dir.path(), false);
    ASSERT_FALSE(deleted);
    EXPECT_NE(deleted.error().message, message::engine_tampered);
}

TEST(AiEngineArchive, TheArchiveMustMatchItsPinnedFile) {
    varuno::testing::TempDir dir;
    fs::create_directories(dir.path() / "local-ai");
    fs::copy_file(kFixtures / "ok.zip", dir.path() / "local-ai/engine.zip");
    auto checked = install_ai_engine(dir.path(), true, std::string(64, '0'));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, "AI 파일 무결성 검증 실패. 동의 후 다시 설치하세요.");
    EXPECT_FALSE(fs::exists(dir.path() / "local-ai/engine"));
}

TEST(AiEngineArchive, TheSumIsRefusedAtTheEntryThatCrossesItAfterTheEarlierOnes) {
    // Three entries of 4 bytes under limits scaled down from 100 MiB and 256 MiB.
    struct Case {
        EngineArchiveLimits limits;
        std::string outcome;
        std::vector<std::string> written;
    } cases[] = {
        {{4, 12}, "ok", {"a.dll", "b.dll", "c.dll"}},
        {{4, 11}, std::string(message::engine_too_large), {"a.dll", "b.dll"}},
        {{3, 100}, std::string(message::engine_too_large), {}},
    };
    for (const auto& c : cases) {
        varuno::testing::TempDir dir;
        auto unpacked =
            unpack_engine_archive(kFixtures / "three_files.zip", dir.path(), true, c.limits);
        EXPECT_EQ(unpacked ? std::string("ok") : unpacked.error().message, c.outcome);
        std::vector<std::string> written;
        for (const char* name : {"a.dll", "b.dll", "c.dll"})
            if (fs::exists(dir.path() / name)) written.emplace_back(name);
        EXPECT_EQ(written, c.written);
    }
}
