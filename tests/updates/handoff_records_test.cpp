#include <gtest/gtest.h>

#include <filesystem>

#include "base/uuid.hpp"
#include "support/testing.hpp"
#include "updates/handoff_records.hpp"

namespace varuno::updates {
namespace {

namespace fs = std::filesystem;
using varuno::testing::read_file;
using varuno::testing::TempDir;
using varuno::testing::write_file;

constexpr const char* kPackage = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kAttempt = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::string journal_text(const std::string& extra = "", bool with_created = true) {
    return std::string(R"({"reference":{"package":")") + kPackage + R"(","attempt":")" + kAttempt +
           R"("},"phase":"probation","target":"t","previous_version":"0.2.0","version":"0.3.0",)" +
           R"("old_app":"a","old_db":"b","db_content":"c")" +
           (with_created ? R"(,"created":-5)" : "") + extra + "}";
}

TEST(HandoffRecords, ApplyFolderNeedsUuidTexts) {
    TempDir dir;
    auto folder = update_record_path({kPackage, kAttempt}, dir.path());
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, dir.path() / "updates" / kPackage / "apply" / kAttempt);
    EXPECT_FALSE(fs::exists(dir.path() / "updates"));
    for (Reference bad : {Reference{"../x", kAttempt}, Reference{kPackage, "attempt"}}) {
        auto refused = update_record_path(bad, dir.path());
        ASSERT_FALSE(refused);
        const std::string& text = bad.package == kPackage ? bad.attempt : bad.package;
        EXPECT_EQ(refused.error().message, base::parse_uuid(text).error().message);
    }
}

TEST(HandoffRecords, ReadsRecordsStrictlyAndWithinTheirSize) {
    TempDir dir;
    const fs::path file = dir / "record.json";
    const std::string reference =
        std::string(R"({"package":")") + kPackage + R"(","attempt":")" + kAttempt + "\"}";
    write_file(file, reference + std::string(kRecordFileLimit - reference.size(), ' '));
    ASSERT_TRUE(read_reference_file(file));
    write_file(file, reference + std::string(kRecordFileLimit - reference.size() + 1, ' '));
    EXPECT_EQ(read_reference_file(file).error().message, "업데이트 복구 기록이 너무 큽니다.");
    for (const std::string bad :
         {R"({"package":"a","attempt":"b","x":1})",
          R"({"package":"a","package":"b","attempt":"c"})", R"({"package":"a"})"}) {
        write_file(file, bad);
        EXPECT_FALSE(read_reference_file(file)) << bad;
    }
    fs::create_symlink(file, dir / "link.json");
    EXPECT_EQ(read_reference_file(dir / "link.json").error().message, kUpdateLinkSentence);

    write_file(file, journal_text());
    auto journal = read_update_journal(file);
    ASSERT_TRUE(journal) << journal.error().message;
    EXPECT_EQ(journal->phase, UpdatePhase::probation);
    EXPECT_FALSE(journal->acceptance);
    for (const std::string& bad :
         {journal_text(R"(,"extra":1)"), journal_text("", false),
          std::string(journal_text()).replace(journal_text().find("probation"), 9, "finished")}) {
        write_file(file, bad);
        EXPECT_FALSE(read_update_journal(file)) << bad;
    }
}

TEST(HandoffRecords, PendingRecordIsOptionalAndMustNameAnApplyFolder) {
    TempDir dir;
    auto none = read_pending_update(dir.path());
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    write_file(dir / kPendingFileName, R"({"package":"p","attempt":"a"})");
    EXPECT_FALSE(read_pending_update(dir.path()));
    ASSERT_TRUE(write_update_reference(dir / kPendingFileName, {kPackage, kAttempt}));
    EXPECT_EQ(read_pending_update(dir.path())->value(), (Reference{kPackage, kAttempt}));
}

TEST(HandoffRecords, WritesReplaceWholeThroughAFreshTemporaryFile) {
    TempDir dir;
    const fs::path marker = dir / "frontend-ready.json";
    ASSERT_TRUE(write_update_reference(marker, {kPackage, kAttempt}));
    ASSERT_TRUE(write_update_reference(marker, {kAttempt, kPackage}));
    EXPECT_EQ(read_file(marker),
              std::string(R"({"package":")") + kAttempt + R"(","attempt":")" + kPackage + "\"}");
    ASSERT_TRUE(write_update_text(dir / "error.json", "업데이트 기록이 바뀌었습니다."));
    EXPECT_EQ(read_file(dir / "error.json"), "\"업데이트 기록이 바뀌었습니다.\"");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);  // no temporary file left

    write_file(dir / "kept.json", "kept");
    fs::create_symlink(dir / "kept.json", dir / "linked.json");
    EXPECT_EQ(write_update_text(dir / "linked.json", "x").error().message, kUpdateLinkSentence);
    EXPECT_EQ(read_file(dir / "kept.json"), "kept");
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "folder");
    EXPECT_EQ(write_update_text(dir / "folder" / "x.json", "x").error().message,
              kUpdateLinkSentence);
    EXPECT_EQ(write_update_text("x.json", "x").error().message, "업데이트 기록 경로가 없습니다.");
}

TEST(HandoffRecords, ExecutablePathIsCanonical) {
    TempDir dir;
    write_file(dir / "varuno", "");
    fs::create_directory(dir / "bin");
    auto got = check_executable_path(dir / "bin" / ".." / "varuno");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, fs::canonical(dir / "varuno"));
    EXPECT_FALSE(check_executable_path(dir / "missing"));
}

}  // namespace
}  // namespace varuno::updates
