// The screenshots view: the listing, preview refusals of hostile files, the copy that never
// overwrites and removes what it could not finish, and opening the folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

#include "platform/base64.hpp"
#include "screenshots/png_maker.hpp"
#include "screenshots/screenshots.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "worlds/world_fixture.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// Runs the screenshot commands by name through vt::WorldFixture and compares their JSON results
// and exact refusal sentences. Each test fills the folder f.shots() with real files, links or a
// pipe before it calls a command. set_mtime pins modification times so the listing order is
// predictable, and SaveAs answers the save dialog that export_screenshot opens. One part calls
// screenshots::copy_screenshot directly while a lowered process-wide file-size limit is in force,
// and puts the limit back before it looks at the result.
void set_mtime(const fs::path& p, std::int64_t seconds) {
    // UTIME_OMIT leaves the access time alone. The zero nanoseconds make each expected modified_ms
    // a whole number of seconds times 1000.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// An empty answer plays the user cancelling the dialog. The test keeps its own pointer, so it can
// change the answer between exports and read what was asked.
struct SaveAs : app::AppHandle {
    std::optional<fs::path> answer;
    std::vector<std::string> asked;
    void emit(std::string_view, std::string) override {}
    Result<std::optional<fs::path>> save_file(std::string_view title, std::string_view file_name,
                                              const app::FileFilter& filter) override {
        // Recorded before the answer is returned, so cancelled dialogs are counted too.
        asked.push_back(std::string(title) + "|" + std::string(file_name) + "|" + filter.name + "|" + filter.extension);
        return answer;
    }
};

}  // namespace

TEST(Screenshots, ListsPngFilesNewestFirstAndCountsWhatItCannotRead) {
    vt::WorldFixture f;
    // Before any screenshot is written, listing succeeds with an empty result while opening the
    // folder is refused.
    EXPECT_EQ(f.ok("list_screenshots", json::object()), json::parse(R"({"items":[],"skipped":0,"truncated":false})"));
    EXPECT_EQ(f.refusal("open_screenshot_folder", json::object()), screenshots::kNoFolderYetMessage);

    const auto s = f.shots();
    // The content lengths differ on purpose of the expected list: "bb" must come back as 2 bytes,
    // "ccc" as 3.
    vt::put_file(s / "b.png", "bb");
    vt::put_file(s / "a.png", "a");
    vt::put_file(s / "Shot.PNG", "ccc");
    vt::put_file(s / "old-time.png", "d");
    vt::put_file(s / "shot.jpg", "x");
    vt::put_file(s / "notes.txt", "x");
    // For std::filesystem this whole name is the stem and the extension is empty, so it is neither
    // listed nor counted as skipped.
    vt::put_file(s / ".png", "no extension");
    fs::create_directories(s / "old");
    fs::create_directories(s / "folder.png");                    // skipped: not a regular file
    fs::create_symlink(s / "a.png", s / "link.png");             // skipped
    vt::put_file(s / "bad-\xFF.png", "x");                       // skipped: not UTF-8
    // a.png and b.png share one time, so the name decides between them: a.png comes first although
    // b.png was written first.
    set_mtime(s / "a.png", 1'700'000'000);
    set_mtime(s / "b.png", 1'700'000'000);
    set_mtime(s / "Shot.PNG", 1'800'000'000);
    // A time before 1970 is reported as null, and the file sorts last.
    set_mtime(s / "old-time.png", -5);

    auto list = f.ok("list_screenshots", json::object());
    // Three are counted: folder.png, link.png and the name that is not UTF-8. The .jpg, the .txt,
    // the bare .png and the folder "old" do not count.
    EXPECT_EQ(list["skipped"], 3);
    EXPECT_EQ(list["truncated"], false);
    EXPECT_EQ(list["items"], json::parse(R"([
        {"name":"Shot.PNG","bytes":3,"modified_ms":1800000000000},
        {"name":"a.png","bytes":1,"modified_ms":1700000000000},
        {"name":"b.png","bytes":2,"modified_ms":1700000000000},
        {"name":"old-time.png","bytes":1,"modified_ms":null}])"));

    EXPECT_TRUE(f.ok("open_screenshot_folder", json::object()).is_null());
    // One entry only: the open refused at the start of the test never reached the opener.
    EXPECT_EQ(f.opened, std::vector<fs::path>{s});
    f.opener_works = false;
    EXPECT_EQ(f.refusal("open_screenshot_folder", json::object()), screenshots::kOpenFolderFailedMessage);
    EXPECT_TRUE(f.ok("allow_tray_screenshots", {{"enabled", true}}).is_null());
    // The enabled argument is required; leaving it out is an error, not a default.
    EXPECT_FALSE(f.call("allow_tray_screenshots", json::object()).ok);
}

// The limit is inclusive. Exactly 10,000 files are all listed without the truncated flag; file
// 10,001 sets the flag and the list stays at 10,000. Which file is left out is not checked.
TEST(Screenshots, StopsAfter10000Entries) {
    vt::WorldFixture f;
    fs::create_directories(f.shots());
    for (int i = 0; i < 10'000; ++i) vt::write_file(f.shots() / (std::to_string(i) + ".png"), "");
    auto full = f.ok("list_screenshots", json::object());
    EXPECT_EQ(full["truncated"], false);
    EXPECT_EQ(full["items"].size(), 10'000u);
    vt::write_file(f.shots() / "one-more.png", "");
    auto over = f.ok("list_screenshots", json::object());
    EXPECT_EQ(over["truncated"], true);
    EXPECT_EQ(over["items"].size(), 10'000u);
}

TEST(Screenshots, PreviewRefusesWhatIsNotOneSoundStillPng) {
    vt::WorldFixture f;
    const auto s = f.shots();
    const std::string good = vt::make_png({});
    vt::put_file(s / "good.png", good);
    // An acTL chunk marks an animated PNG. It gets the same sentence as an image with too many
    // pixels, although the picture is only 64 by 64.
    vt::put_file(s / "animated.png", vt::with_chunk_after_header(good, "acTL", std::string(8, '\0')));
    // 25,000,000 pixels at one bit each are only about 3 MB of rows, so it is the pixel count that
    // refuses this one.
    vt::put_file(s / "huge.png", vt::make_png({5000, 5000, 1, PNG_COLOR_TYPE_GRAY}));
    // 16,000,000 pixels pass the pixel count, but at 8 bytes each they need 128,000,000 bytes,
    // which the buffer limit refuses.
    vt::put_file(s / "deep.png", vt::make_png({4000, 4000, 16, PNG_COLOR_TYPE_RGBA}));
    vt::put_file(s / "truncated.png", good.substr(0, good.size() / 2));
    // An IEND chunk is 12 bytes: length, type and CRC. All image data is still there, yet the file
    // counts as damaged.
    vt::put_file(s / "no-end.png", good.substr(0, good.size() - 12));  // IEND cut off
    vt::put_file(s / "text.png", "not a png at all");
    vt::put_file(s / "chunk-before.png", vt::read_fixture("png/text-before-image.png"));
    vt::put_file(s / "chunk-after.png", vt::read_fixture("png/text-after-image.png"));
    // The content is no PNG either, so the expected sentence shows that the size is judged before
    // the header.
    vt::put_file(s / "over.png", std::string(screenshots::kFileLimit + 1, 'p'));
    ASSERT_EQ(::mkfifo((s / "x.png").c_str(), 0600), 0);  // must be refused, never waited on
    fs::create_directories(s / "dir.png");

    EXPECT_EQ(f.ok("preview_screenshot", {{"name", "good.png"}}), platform::png_data_url(good));
    // Wider than libpng's own default limit, yet within the pixel limit.
    vt::put_file(s / "wide.png", vt::make_png({1'100'000, 2, 1, PNG_COLOR_TYPE_GRAY}));
    // 1,100,000 by 2 is 2.2 million pixels, far below the 16 million of deep.png that pass the
    // same count.
    EXPECT_TRUE(f.call("preview_screenshot", {{"name", "wide.png"}}).ok);
    // The first two are refused for the name alone: good.jpg does not exist, yet it gets a
    // different sentence from missing.png.
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {"../good.png", screenshots::kPickListedMessage},
        {"good.jpg", screenshots::kPickListedMessage},
        {"missing.png", screenshots::kCannotOpenMessage},
        {"over.png", screenshots::kNotSmallRegularMessage},
        {"x.png", screenshots::kNotSmallRegularMessage},
        {"dir.png", screenshots::kNotSmallRegularMessage},
        {"text.png", screenshots::kPngHeaderMessage},
        {"animated.png", screenshots::kTooManyPixelsMessage},
        {"huge.png", screenshots::kTooManyPixelsMessage},
        {"deep.png", screenshots::kPixelBufferMessage},
        {"truncated.png", screenshots::kDamagedMessage},
        {"no-end.png", screenshots::kDamagedMessage},
        {"chunk-before.png", screenshots::kPngHeaderMessage},
        {"chunk-after.png", screenshots::kDamagedMessage},
    };
    for (const auto& [name, sentence] : cases)
        EXPECT_EQ(f.refusal("preview_screenshot", {{"name", name}}), sentence) << name;
}

TEST(Screenshots, ExportSavesANewFileOnlyAndRemovesAHalfWrittenCopy) {
    vt::WorldFixture f;
    const std::string good = vt::make_png({});
    vt::put_file(f.shots() / "good.png", good);
    auto app = std::make_shared<SaveAs>();

    // Cancelling is a success with the value false, not an error.
    EXPECT_EQ(f.ok("export_screenshot", {{"name", "good.png"}}, app), false);  // cancelled
    // The suggested name is fixed and does not follow the source name good.png.
    EXPECT_EQ(app->asked, std::vector<std::string>{"스크린샷 복사본 저장|minecraft-screenshot.png|PNG|png"});
    app->answer = f.dir / "copy.png";
    EXPECT_EQ(f.ok("export_screenshot", {{"name", "good.png"}}, app), true);
    EXPECT_EQ(vt::read_file(f.dir / "copy.png"), good);
    vt::write_file(f.dir / "copy.png", "mine");
    EXPECT_EQ(f.refusal("export_screenshot", {{"name", "good.png"}}, app), screenshots::kDestinationExistsMessage);
    EXPECT_EQ(vt::read_file(f.dir / "copy.png"), "mine");
    // fs::exists follows links and would call this destination free, while a create that followed
    // the link would make nowhere.png.
    fs::create_symlink(f.dir / "nowhere.png", f.dir / "dangling.png");
    app->answer = f.dir / "dangling.png";
    EXPECT_EQ(f.refusal("export_screenshot", {{"name", "good.png"}}, app), screenshots::kDestinationExistsMessage);
    EXPECT_FALSE(fs::exists(f.dir / "nowhere.png"));

    // A file-size limit below the copy's size makes the write fail part-way.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // The default action of SIGXFSZ ends the process. Ignored, the signal lets the write fail with
    // an error instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered, so an unprivileged process can raise it again. Half the size
    // lets some bytes through first.
    small.rlim_cur = good.size() / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto copied = screenshots::copy_screenshot(f.shots(), "good.png", f.dir / "half.png");
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Limit and handler belong to the whole process, so both are restored before an assertion on
    // the result can leave the test.
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message, screenshots::kCopyFailedMessage);
    EXPECT_FALSE(fs::exists(f.dir / "half.png"));
}

TEST(Screenshots, SharedFoldersShowTheSameFilesAndAStrayLinkIsRefused) {
    vt::WorldFixture f;
    instances::Instance b;
    b.id = vt::kInstanceB;
    b.version = "1.21.1";
    b.environment.shares = {{"screenshots", vt::kInstanceA}};
    b.environment.acknowledged = true;
    ASSERT_TRUE(instances::upsert_instance(f.core->storage, b));
    vt::put_file(f.shots() / "shared.png", "s");
    ASSERT_TRUE(instances::prepare_environment_links(f.core->storage, b, true));

    const auto a_list = f.ok("list_screenshots", json::object());
    EXPECT_EQ(a_list["items"].size(), 1u);
    // The answer for instance B must equal the one given without an id, names, sizes and times
    // included.
    EXPECT_EQ(f.ok("list_screenshots", {{"id", vt::kInstanceB}}), a_list);

    // Without a share, a link in the screenshots place is refused by every command.
    fs::remove_all(f.shots());
    fs::create_directories(f.dir / "elsewhere");
    // The link leads to a real folder, so being a link is the only reason for a refusal.
    fs::create_directory_symlink(f.dir / "elsewhere", f.shots());
    auto app = std::make_shared<SaveAs>();
    app->answer = f.dir / "copy.png";
    // All four get the same arguments. shared.png is gone by now, so the link sentence must come
    // before any complaint about the file.
    for (const char* command : {"list_screenshots", "preview_screenshot", "export_screenshot", "open_screenshot_folder"})
        EXPECT_EQ(f.refusal(command, {{"name", "shared.png"}}, app), "링크 경로는 사용할 수 없습니다.") << command;
    EXPECT_EQ(app->asked.size(), 1u);  // the place was chosen before the folder was looked at
    EXPECT_FALSE(fs::exists(f.dir / "copy.png"));
}
