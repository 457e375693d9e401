// The scan of an official launcher's folder: its candidates, their order and issues, the
// warnings of unreadable profile files, and the scans kept for the next step.
#include "official_import/scan.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>

#include "base/clock.hpp"
#include "official_import/official_folder.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::official_import;
using nlohmann::json;
using varuno::testing::write_tree_file;
using varuno::testing::write_version;

namespace {

struct Scan : ::testing::Test {
    varuno::testing::TempDir dir;
    fs::path root = dir / "official";

    Scan() { fs::create_directories(root); }
    void write_profiles(const char* file, json profiles) {
        write_tree_file(root / file, json{{"profiles", std::move(profiles)}}.dump());
    }
    static std::vector<std::string> names(const OfficialScan& scan) {
        std::vector<std::string> out;
        for (const auto& entry : scan.entries)
            out.push_back(entry.name + "|" + entry.kind + "|" + entry.version);
        return out;
    }
};

TEST_F(Scan, ProfilesAndUnusedLocalVersionsAreListedInNameOrder) {
    write_version(root, "1.20", {{"type", "release"}, {"releaseTime", "2023-06-07"}});
    write_version(root, "1.19", {{"type", "release"}, {"releaseTime", "2022-06-07"}});
    write_version(root, "23w01a", {{"type", "snapshot"}, {"releaseTime", "2023-01-01"}});
    write_version(root, "Zeta", {});
    fs::create_directories(root / "versions/bad#name");
    write_tree_file(root / "versions/bad#name/bad#name.json", "{}");
    fs::create_directories(root / "versions/empty");
    write_profiles("launcher_profiles.json",
                   {{"b", {{"name", "beta"}, {"lastVersionId", "latest-release"}}},
                    {"a", {{"name", "   "}, {"lastVersionId", "1.19"}, {"javaArgs", "-Xmx3G"}}},
                    {"c", {{"name", std::string(100, 'n')}, {"lastVersionId", "missing"}}},
                    {"d", {{"name", "Alpha"}, {"lastVersionId", "1.20"}}},
                    {"skipped", {{"name", "no version"}}}});
    write_tree_file(root / "launcher_profiles_microsoft_store.json", "{broken");

    auto outcome = scan_official_folder(root);
    ASSERT_TRUE(outcome) << outcome.error().message;
    const OfficialScan& scan = outcome->scan;
    EXPECT_EQ(names(scan),
              (std::vector<std::string>{"1.19|설치 구성|1.19", "23w01a|로컬 버전|23w01a",
                                        "Alpha|설치 구성|1.20", "beta|설치 구성|1.20",
                                        std::string(80, 'n') + "|설치 구성|missing",
                                        "Zeta|로컬 버전|Zeta"}));
    EXPECT_EQ(scan.warnings,
              (std::vector<std::string>{"launcher_profiles_microsoft_store.json을 읽지 못했습니다. "
                                        "로컬 버전은 따로 표시합니다."}));
    EXPECT_EQ(scan.entries[4].issue,
              "버전 파일이 없습니다. 공식 런처에서 이 설치 구성을 먼저 설치해 주세요.");
    EXPECT_FALSE(scan.entries[0].issue);
    const CandidateRecord& first = outcome->stored.candidates.at(scan.entries[0].id);
    EXPECT_EQ(first.profile, (json{{"javaArgs", "-Xmx3G"}}));
    ASSERT_TRUE(first.profile_file);
    EXPECT_EQ(first.profile_file->path, fs::canonical(root) / "launcher_profiles.json");
    EXPECT_FALSE(outcome->stored.candidates.at(scan.entries[1].id).profile_file);
}

TEST_F(Scan, LatestReleaseWithoutAReleaseKeepsItsWordAndAnIssue) {
    write_version(root, "23w01a", {{"type", "snapshot"}});
    write_profiles("launcher_profiles.json", {{"x", {{"lastVersionId", "latest-release"}}}});
    auto outcome = scan_official_folder(root);
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->scan.entries.size(), 2u);
    EXPECT_EQ(outcome->scan.entries[1].version, "latest-release");
    EXPECT_TRUE(outcome->scan.entries[1].issue);
}

TEST_F(Scan, AVersionDocumentThatIsThereButUnreadableSaysWhy) {
    const std::size_t over_limit = 8 * 1024 * 1024 + 1;
    std::string big = R"({"id":"big","pad":")";
    big += std::string(over_limit - big.size() - 2, 'x') + "\"}";
    const std::string deep = R"({"id":"deep","a":)" + std::string(1000, '[') +
                             std::string(1000, ']') + "}";
    struct Case {
        const char* id;
        std::function<void(const fs::path&)> make;  // writes versions/<id>/<id>.json
        const char* why;                            // the reader's sentence, after the path
    };
    const Case cases[] = {
        {"big", [&](const fs::path& p) { write_tree_file(p, big); }, "설치 구성 JSON이 너무 큽니다."},
        {"deep", [&](const fs::path& p) { write_tree_file(p, deep); },
         "설치 구성 JSON을 읽지 못했습니다: "},
        {"broken", [](const fs::path& p) { write_tree_file(p, "{\"id\":"); },
         "설치 구성 JSON을 읽지 못했습니다: "},
        {"fifo",
         [](const fs::path& p) {
             fs::create_directories(p.parent_path());
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         "JSON 파일을 찾을 수 없습니다."},
    };
    for (const auto& c : cases) c.make(root / "versions" / c.id / (std::string(c.id) + ".json"));
    // A missing document still asks for the installation.
    write_version(root, "orphan", {{"inheritsFrom", "gone"}});

    auto outcome = scan_official_folder(root);
    ASSERT_TRUE(outcome) << outcome.error().message;
    std::map<std::string, std::string> issues;
    for (const auto& entry : outcome->scan.entries) issues[entry.version] = entry.issue.value_or("");
    for (const auto& c : cases) {
        const std::string id = c.id;
        const std::string said = "'versions/" + id + "/" + id + ".json' 버전 파일을 읽을 수 없습니다. ";
        EXPECT_TRUE(issues[id].starts_with(said + c.why)) << id << ": " << issues[id];
    }
    EXPECT_EQ(issues["orphan"],
              "버전 파일이 없습니다. 공식 런처에서 이 설치 구성을 먼저 설치해 주세요.");
}

// How many times each version document was opened while `run` ran, seen through inotify: an
// open and its close alternate, so no two events in a row are alike and none are merged.
std::map<std::string, int> document_opens(const fs::path& root, const std::function<void()>& run) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    for (const auto& entry : fs::directory_iterator(root / "versions"))
        EXPECT_GE(::inotify_add_watch(fd, entry.path().c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    run();
    std::map<std::string, int> opens;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) && event->len > 0) ++opens[event->name];
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(fd);
    return opens;
}

TEST_F(Scan, EachVersionDocumentIsReadOncePerScan) {
    write_version(root, "1.20", {{"type", "release"}, {"releaseTime", "2023-06-07"},
                                 {"libraries", json::array()}});
    write_version(root, "1.19", {{"type", "release"}, {"releaseTime", "2022-06-07"}});
    write_version(root, "23w01a", {{"type", "snapshot"}, {"releaseTime", "2023-01-01"}});
    for (const char* loader : {"fabric-1.20", "forge-1.20"})
        write_version(root, loader, {{"inheritsFrom", "1.20"}, {"libraries", json::array()}});
    json profiles = json::object();
    for (int i = 0; i < 6; ++i) {
        profiles["r" + std::to_string(i)] = {{"lastVersionId", "latest-release"}};
        profiles["s" + std::to_string(i)] = {{"lastVersionId", "latest-snapshot"}};
        profiles["f" + std::to_string(i)] = {{"lastVersionId", "fabric-1.20"}};
    }
    write_profiles("launcher_profiles.json", profiles);

    std::optional<Result<ScanOutcome>> outcome;
    const auto opens = document_opens(root, [&] { outcome = scan_official_folder(root); });
    ASSERT_TRUE(*outcome) << (*outcome).error().message;
    EXPECT_EQ(opens, (std::map<std::string, int>{{"1.19.json", 1},
                                                  {"1.20.json", 1},
                                                  {"23w01a.json", 1},
                                                  {"fabric-1.20.json", 1},
                                                  {"forge-1.20.json", 1}}));
    std::map<std::string, int> versions;
    for (const auto& entry : (*outcome)->scan.entries) {
        ++versions[entry.version];
        EXPECT_FALSE(entry.issue) << entry.name;
    }
    EXPECT_EQ(versions, (std::map<std::string, int>{{"1.19", 1},
                                                     {"1.20", 6},
                                                     {"23w01a", 6},
                                                     {"fabric-1.20", 6},
                                                     {"forge-1.20", 1}}));
}

TEST_F(Scan, TheFolderItselfMustBeAPlainFolder) {
    EXPECT_FALSE(scan_official_folder(dir / "absent"));
    write_tree_file(dir / "file", "");
    EXPECT_EQ(scan_official_folder(dir / "file").error().message,
              "Minecraft 폴더를 찾을 수 없습니다. 다른 폴더를 선택해 주세요.");
    fs::create_directory_symlink(root, dir / "link");
    EXPECT_EQ(scan_official_folder(dir / "link").error().message,
              "링크·연결 폴더는 가져오지 않습니다.");
    auto empty = scan_official_folder(root);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->scan.entries.empty());
    EXPECT_TRUE(empty->scan.warnings.empty());
}

TEST_F(Scan, TooManyProfilesOrVersionsFailTheScan) {
    json profiles = json::object();
    for (int i = 0; i <= 1000; ++i) profiles["p" + std::to_string(i)] = {{"lastVersionId", "x"}};
    write_profiles("launcher_profiles.json", profiles);
    EXPECT_EQ(scan_official_folder(root).error().message, "설치 구성이 너무 많습니다.");
}

TEST_F(Scan, TheNinthScanEvictsTheOldestAndOldScansArePurged) {
    base::FakeClock clock;
    OfficialScans scans;
    std::vector<std::string> ids;
    for (int i = 0; i < 9; ++i) {
        auto scan = scan_and_store(root, scans, clock);
        ASSERT_TRUE(scan);
        ids.push_back(scan->id);
        clock.advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(scans.size(), 8u);
    EXPECT_FALSE(scans.find(ids[0]));
    EXPECT_TRUE(scans.find(ids[1]));
    clock.advance(std::chrono::seconds(1800));
    ASSERT_TRUE(scan_and_store(root, scans, clock));
    EXPECT_EQ(scans.size(), 1u);
}

}  // namespace
