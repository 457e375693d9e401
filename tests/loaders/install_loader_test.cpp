// The loader installation against fake Fabric metadata and Maven hosts: library entries, the
// stored profile and its reuse, the library step, and the whole road through the dispatcher.
#include "loaders/install_loader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <mutex>
#include <thread>

#include "accounts/accounts.hpp"
#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "downloads/job.hpp"
#include "downloads/checkpoints.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/java_stand_in.hpp"
#include "instances/instance_store.hpp"
#include "loaders/cancel_while_waiting.hpp"
#include "loaders/loader_libraries.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/merge_profile.hpp"
#include "loaders/prepare_through_dispatcher.hpp"
#include "minecraft/version_fixture.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;
using varuno::testing::fixture_sha1;
using varuno::testing::read_file;
using varuno::testing::write_file;

namespace {

const std::string kMeta = "https://meta.fabricmc.net";
const std::string kMaven = "https://maven.fabricmc.net/";
const std::string kOfficial = "https://libraries.minecraft.net/";
const std::string kLoaderVersion = "0.15.11";

struct MavenFile {
    std::string name;
    std::string path;
    std::string body;
};

struct LoaderTest : ::testing::Test {
    fakes::FakeHttps fake;
    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    varuno::testing::VersionFixture fx = varuno::testing::make_version_fixture();
    std::shared_ptr<app::Core> core = make_core();
    // The profile's libraries: the loader (checksum file, HEAD with a length), the mappings (own
    // checksum, HEAD without a length), a library stating both (no request).
    std::vector<MavenFile> files = {
        {"net.fabricmc:fabric-loader:" + kLoaderVersion,
         "net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar", "loader classes"},
        {"net.fabricmc:intermediary:" + fx.id, "net/fabricmc/intermediary/fx-1.0/intermediary-fx-1.0.jar",
         "mapping classes, somewhat longer"},
        {"org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar", "asm"},
    };

    ~LoaderTest() { varuno::testing::release_and_wait(core); }

    std::shared_ptr<app::Core> make_core() {
        fs::create_directories(root);
        app::CoreOptions options;
        options.http = fake.client_options();
        auto made = app::Core::create(root, std::move(options));
        EXPECT_TRUE(made) << made.error().message;
        return made.value_or(nullptr);
    }

    std::string list_url() const { return kMeta + "/v2/versions/loader/" + fx.id; }
    std::string profile_url(const std::string& loader_version = kLoaderVersion) const {
        return list_url() + "/" + loader_version + "/profile/json";
    }
    json profile() const {
        return {{"id", "fabric-loader-" + kLoaderVersion + "-" + fx.id},
                {"inheritsFrom", fx.id},
                {"type", "release"},
                {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                {"arguments", {{"game", json::array()}, {"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}}},
                {"libraries",
                 {{{"name", files[0].name}, {"url", kMaven}},
                  {{"name", files[1].name}, {"url", "https://maven.fabricmc.net"}, {"sha1", fixture_sha1(files[1].body)}},
                  {{"name", files[2].name}, {"url", kMaven}, {"sha1", fixture_sha1(files[2].body)},
                   {"size", files[2].body.size()}}}}};
    }
    void serve_fabric(const json& served_profile) {
        fake.serve(list_url(), json::array({{{"loader", {{"version", kLoaderVersion}, {"stable", true}}}},
                                            {{"loader", {{"version", "0.15.10"}, {"stable", true}}}}})
                                   .dump());
        fake.serve(profile_url(), served_profile.dump());
        fake.serve(kMaven + files[0].path + ".sha1", fixture_sha1(files[0].body) + "  fabric-loader-0.15.11.jar\n");
        for (const MavenFile& f : files) fake.serve(kMaven + f.path, f.body);
        // This host answers HEAD without a length: the size comes from the whole file.
        const std::string body = files[1].body;
        fake.handle(kMaven + files[1].path, [body](const fakes::FakeRequest& r) {
            return fakes::FakeReply{.body = r.method == "HEAD" ? "" : body, .chunked = true};
        });
    }
    void serve_fabric() { serve_fabric(profile()); }

    instances::Instance instance(json loader = {{"loader", "fabric"}, {"loader_version", kLoaderVersion}}) const {
        instances::Instance i;
        i.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
        i.version = fx.id;
        i.loader = loader.at("loader").get<std::string>();
        if (loader.contains("loader_version")) i.loader_version = loader["loader_version"].get<std::string>();
        return i;
    }
    fs::path stored_path() const {
        return root / "versions/launcher-profiles" / ("fabric-" + fx.id + "-" + kLoaderVersion + ".json");
    }

    struct Run {
        downloads::TaskOutcome outcome;
        std::optional<downloads::Job> job;
        std::string failure() const { return outcome ? "" : outcome.error().failure.message; }
    };
    Run install(const instances::Instance& i, const std::function<void(downloads::JobControl&)>& before = {}) {
        auto job = core->downloads->create_job(platform::new_uuid_v4()).value();
        if (before) before(*job.control);
        const loaders::LoaderInstallation installation{*core->web_client, root, *core->downloads,
                                                       *core->install_lock, core->java_probes};
        Run run{loaders::install_loader(installation, loaders::loader_roads(), i, job.id, *job.control), {}};
        run.job = core->downloads->find_job(job.id);
        core->downloads->finish_job(job.id, run.outcome);
        return run;
    }
    Run install() { return install(instance()); }

    std::size_t requests() const {
        std::size_t n = fake.request_count(list_url()) + fake.request_count(profile_url()) +
                        fake.request_count(kMaven + files[0].path + ".sha1");
        for (const MavenFile& f : files) n += fake.request_count(kMaven + f.path);
        return n;
    }
};

// --- library entries

TEST_F(LoaderTest, LibraryEntriesAreCompletedFromTheLibraryOrItsHost) {
    serve_fabric();
    const std::string local_path = "com/local/gen/1.0/gen-1.0.jar";
    for (const std::string& p : {local_path, files[2].path}) fs::create_directories((root / "libraries" / p).parent_path());
    write_file(root / "libraries" / local_path, "generated here");
    write_file(root / "libraries" / files[2].path, "a different local asm");
    fake.serve(kMaven + "big/b/1/b-1.jar.sha1", std::string(loaders::kSha1FileLimit + 1, 'a'));
    struct Case {
        std::string name;
        json library;
        json artifact;  // or the failure sentence
    };
    const std::string loader_sha1 = fixture_sha1(files[0].body);
    const std::vector<Case> cases = {
        {"complete entries stay untouched", {{"name", "bad name"}, {"downloads", {{"artifact", {{"x", 1}}}}}}, {{"x", 1}}},
        {"checksum file and HEAD",
         {{"name", files[0].name}, {"url", kMaven}},
         {{"path", files[0].path}, {"url", kMaven + files[0].path}, {"sha1", loader_sha1}, {"size", files[0].body.size()}}},
        {"no length on HEAD: the whole file is read; a slash is added",
         {{"name", files[1].name}, {"url", "https://maven.fabricmc.net"}, {"sha1", "ABCDEF0123456789ABCDEF0123456789ABCDEF01"}},
         {{"path", files[1].path}, {"url", kMaven + files[1].path}, {"sha1", "ABCDEF0123456789ABCDEF0123456789ABCDEF01"},
          {"size", files[1].body.size()}}},
        {"a file on disk without an address decides by itself",
         {{"name", "com.local:gen:1.0"}, {"sha1", "0000000000000000000000000000000000000000"}, {"size", 3}},
         {{"path", local_path}, {"url", kOfficial + local_path}, {"sha1", fixture_sha1("generated here")},
          {"size", 14}, {"local", true}}},
        {"with an address the disk is never read",
         {{"name", files[2].name}, {"url", kMaven}, {"sha1", fixture_sha1(files[2].body)}, {"size", 3}},
         {{"path", files[2].path}, {"url", kMaven + files[2].path}, {"sha1", fixture_sha1(files[2].body)}, {"size", 3}}},
        {"short own checksum", {{"name", files[0].name}, {"url", kMaven}, {"sha1", std::string(39, 'a')}},
         "로더 라이브러리의 공식 체크섬이 없습니다."},
        {"non-hex own checksum", {{"name", files[0].name}, {"url", kMaven}, {"sha1", std::string(39, 'a') + "g"}},
         "로더 라이브러리의 공식 체크섬이 없습니다."},
        {"empty address: no absolute address at all", {{"name", files[0].name}, {"url", ""}}, ""},
        {"off-list host", {{"name", files[0].name}, {"url", "https://maven.example.org/"}}, "허용되지 않은 다운로드 주소입니다."},
        {"path-escaping coordinate", {{"name", "a:..:1"}, {"url", kMaven}}, "저장 경로를 벗어날 수 없습니다."},
        {"malformed coordinate", {{"name", "a:b"}}, "Maven 라이브러리 이름 형식 오류"},
        {"no name", {{"url", kMaven}}, "라이브러리 이름 누락"},
        {"over-size checksum file", {{"name", "big:b:1"}, {"url", kMaven}}, "로더 라이브러리의 체크섬 파일이 너무 큽니다."},
        {"missing checksum file", {{"name", "gone:g:1"}, {"url", kMaven}}, ""},
    };
    for (const Case& c : cases) {
        json document = {{"libraries", {c.library}}};
        Status done = loaders::download_loader_libraries(document, root, *core->web_client);
        if (c.artifact.is_string()) {
            ASSERT_FALSE(done) << c.name;
            if (!c.artifact.get<std::string>().empty()) {
                EXPECT_EQ(done.error().message, c.artifact.get<std::string>()) << c.name;
            }
            continue;
        }
        ASSERT_TRUE(done) << c.name << ": " << done.error().message;
        EXPECT_EQ(document["libraries"][0]["downloads"]["artifact"], c.artifact) << c.name;
    }
    // The stated sizes and the local file cost nothing; the rest exactly one request each.
    EXPECT_EQ(fake.request_count(kMaven + files[0].path), 1u);  // HEAD
    EXPECT_EQ(fake.request_count(kMaven + files[1].path), 2u);  // HEAD, then GET
    EXPECT_EQ(fake.request_count(kMaven + files[2].path), 0u);
    EXPECT_EQ(fake.request_count(kMaven + "a/../1/..-1.jar.sha1"), 0u);

    json no_list = {{"libraries", json::object()}};
    EXPECT_EQ(loaders::download_loader_libraries(no_list, root, *core->web_client).error().message, "로더 라이브러리 누락");
    // Nothing was written outside the data root.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"root"});
}

TEST(LoaderLibraries, ContentLength) {
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"123", 123},   {"+7", 7},   {"0", 0},  {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
        {"-1", std::nullopt}, {"1 2", std::nullopt}, {"", std::nullopt}, {"++1", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        std::vector<platform::HttpHeader> headers = {{"X", "1"}, {"content-LENGTH", value}};
        EXPECT_EQ(loaders::parse_content_length(headers), expected) << value;
    }
    EXPECT_EQ(loaders::parse_content_length({}), std::nullopt);
}

// --- the installation step

TEST_F(LoaderTest, FreshInstallStoresACompactCompletedProfileAndASecondRunReusesIt) {
    serve_fabric();
    auto events = core->downloads->subscribe();
    Run first = install();
    ASSERT_TRUE(first.outcome) << first.failure();

    const std::string text = read_file(stored_path());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    const json stored = json::parse(text);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const json& artifact = stored["libraries"][i]["downloads"]["artifact"];
        EXPECT_EQ(artifact["path"], files[i].path);
        EXPECT_EQ(artifact["url"], kMaven + files[i].path);
        EXPECT_EQ(artifact["sha1"], fixture_sha1(files[i].body));
        EXPECT_EQ(artifact["size"], files[i].body.size());
        EXPECT_EQ(read_file(root / "libraries" / files[i].path), files[i].body);
        total += files[i].body.size();
    }
    EXPECT_EQ(stored["inheritsFrom"], fx.id);
    ASSERT_TRUE(first.job);
    EXPECT_EQ(first.job->phase, "downloads");
    EXPECT_EQ(first.job->message, "로더 라이브러리 확인 중");
    EXPECT_EQ(first.job->completed, total);
    EXPECT_EQ(first.job->total, total);
    // The job went through the metadata phase and counted the files one by one.
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    for (auto r = events.try_recv(); r.status == base::RecvStatus::value; r = events.try_recv())
        seen.emplace_back(r.value->message, r.value->completed);
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {"Fabric 실행 정보 확인 중", 0},
        {"로더 라이브러리 설치 및 무결성 확인 중", 0},
        {"로더 라이브러리 준비 중", 0},
        {"로더 라이브러리 확인 중", files[0].body.size()},
        {"로더 라이브러리 확인 중", files[0].body.size() + files[1].body.size()},
        {"로더 라이브러리 확인 중", total},
    };
    ASSERT_GE(seen.size(), expected.size());
    seen.resize(expected.size());  // then the end of the job
    EXPECT_EQ(seen, expected);

    const std::size_t before = requests();
    Run second = install();
    ASSERT_TRUE(second.outcome) << second.failure();
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(read_file(stored_path()), text);
    EXPECT_EQ(second.job->message, "로더 라이브러리 확인 중");
    EXPECT_EQ(second.job->completed, total);
}

TEST_F(LoaderTest, StoredProfilesAreReusedReplacedOrRefused) {
    serve_fabric();
    ASSERT_TRUE(install().outcome);
    const std::string good = read_file(stored_path());
    const std::string official = "로더 라이브러리 설치 실패: ";
    struct Case {
        std::string name;
        std::function<std::string(json)> stored;  // the stored text
        bool fetched_again;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"a zero size is invalid", [](json p) { p["libraries"][1]["downloads"]["artifact"]["size"] = 0; return p.dump(); },
         true, ""},
        {"a missing size is invalid", [](json p) { p["libraries"][0]["downloads"]["artifact"].erase("size"); return p.dump(); },
         true, ""},
        {"the JSON text null counts as absent", [](json) { return std::string("null"); }, true, ""},
        {"a locally derived file that is gone is invalid",
         [](json p) {
             p["libraries"].push_back({{"name", "com.gen:gone:1"},
                                       {"downloads", {{"artifact", {{"path", "com/gen/gone/1/gone-1.jar"},
                                                                    {"url", kOfficial + "com/gen/gone/1/gone-1.jar"},
                                                                    {"sha1", std::string(40, 'a')}, {"size", 5}, {"local", true}}}}}});
             return p.dump();
         },
         true, ""},
        {"a generated file that is gone is invalid",
         [](json p) {
             p["libraries"].push_back({{"name", "com.gen:gone:1"},
                                       {"downloads", {{"artifact", {{"path", "com/gen/gone/1/gone-1.jar"}, {"url", ""},
                                                                    {"sha1", std::string(40, 'a')}, {"size", 5}}}}}});
             return p.dump();
         },
         true, ""},
        {"not JSON", [](json) { return std::string("{\"libraries\": ["); }, false, "?"},
        {"libraries of another shape", [](json p) { p["libraries"] = json::object(); return p.dump(); }, false,
         "로더 정보 형식 오류"},
        {"a generated file without a path",
         [](json p) { p["libraries"][0]["downloads"]["artifact"] = {{"url", ""}, {"size", 1}}; return p.dump(); }, false,
         "라이브러리 경로 누락"},
        {"a generated path that leaves the data root",
         [](json p) {
             p["libraries"][0]["downloads"]["artifact"] = {
                 {"path", "../../../outside.jar"}, {"url", ""}, {"sha1", std::string(40, 'a')}, {"size", 1}};
             return p.dump();
         },
         false, "저장 경로를 벗어날 수 없습니다."},
    };
    for (const Case& c : cases) {
        const std::string text = c.stored(json::parse(good));
        write_file(stored_path(), text);
        const std::size_t profiles = fake.request_count(profile_url());
        Run run = install();
        EXPECT_EQ(fake.request_count(profile_url()), profiles + (c.fetched_again ? 1 : 0)) << c.name;
        if (c.failure.empty()) {
            EXPECT_TRUE(run.outcome) << c.name << ": " << run.failure();
            EXPECT_EQ(read_file(stored_path()), good) << c.name;
        } else {
            EXPECT_FALSE(run.outcome) << c.name;
            if (c.failure != "?") {
                EXPECT_EQ(run.failure(), c.failure) << c.name;
            }
            EXPECT_FALSE(run.failure().empty()) << c.name;
            EXPECT_EQ(read_file(stored_path()), text) << c.name;
        }
    }
    // Only the stored profile lies in its folder: no temporary file stays after a replacement.
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(stored_path().parent_path())) entries += e.path() != stored_path();
    EXPECT_EQ(entries, 0u);
}

// A pipe where the stored profile lies is read without waiting for a writer, and it is no
// profile: the installation fails and nothing replaces it.
TEST_F(LoaderTest, AStoredProfileThatIsNoRegularFileIsAReadFailure) {
    serve_fabric();
    fs::create_directories(stored_path().parent_path());
    ASSERT_EQ(::mkfifo(stored_path().c_str(), 0600), 0);
    auto running = std::async(std::launch::async, [this] { return install(); });
    const bool ended =
        running.wait_for(varuno::testing::kCancelledWaitBound) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the read waited for a writer of the pipe";
    // A writer that comes and goes lets a waiting read end.
    if (!ended) platform::UniqueFd writer(::open(stored_path().c_str(), O_WRONLY | O_NONBLOCK));
    Run run = running.get();
    EXPECT_EQ(run.failure(), "저장된 로더 정보가 일반 파일이 아닙니다.");
    EXPECT_EQ(fake.request_count(profile_url()), 0u);
    EXPECT_EQ(fs::symlink_status(stored_path()).type(), fs::file_type::fifo);

    // The launch's read: the loader is not installed yet, with the read failure as its cause.
    const std::string not_file = "저장된 로더 정보가 일반 파일이 아닙니다.";
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] {}, not_file},
        {[&] { fs::remove(stored_path()); }, os_error_text(ENOENT)},
        {[&] { fs::create_directory(stored_path()); }, not_file},
    };
    for (const auto& [place, cause] : cases) {
        place();
        auto read = loaders::read_installed_profile(stored_path());
        ASSERT_FALSE(read) << cause;
        EXPECT_EQ(read.error().failure.message,
                  "로더가 아직 설치되지 않았습니다. 게임 파일 설치를 먼저 실행해 주세요.");
        EXPECT_EQ(read.error().causes, std::vector<std::string>{cause});
    }
    fs::remove(stored_path());
    write_file(stored_path(), profile().dump());
    EXPECT_EQ(loaders::read_installed_profile(stored_path()).value_or(nullptr), profile());
}

TEST_F(LoaderTest, RefusalsBeforeAndAfterTheFetch) {
    serve_fabric();
    struct Case {
        std::string name;
        json loader;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"no loader version", {{"loader", "fabric"}}, "로더 버전을 선택해 주세요."},
        {"bad loader version", {{"loader", "fabric"}, {"loader_version", "0.1/2"}}, "로더 버전 형식이 올바르지 않습니다."},
        {"a dot run is no version", {{"loader", "fabric"}, {"loader_version", ".."}}, "로더 버전 형식이 올바르지 않습니다."},
        {"unknown loader", {{"loader", "quilt"}, {"loader_version", "1"}}, "지원하지 않는 로더입니다."},
        {"not on the list", {{"loader", "fabric"}, {"loader_version", "0.15.9"}}, "선택한 Minecraft 버전에 해당 로더 버전이 없습니다."},
    };
    for (const Case& c : cases) {
        Run run = install(instance(c.loader));
        EXPECT_EQ(run.failure(), c.failure) << c.name;
    }
    EXPECT_EQ(fake.request_count(profile_url()), 0u);

    // Vanilla and imported versions return at once, even while another installation holds the lock.
    {
        auto held = core->install_lock->try_acquire();
        ASSERT_TRUE(held);
        EXPECT_EQ(install(instance({{"loader", "vanilla"}})).failure(), "");
        instances::Instance imported = instance();
        imported.imported_version = "x";
        EXPECT_EQ(install(imported).failure(), "");
    }
    EXPECT_FALSE(fs::exists(root / "versions/launcher-profiles"));

    // A cancelled job ends at the first checkpoint.
    EXPECT_EQ(install(instance(), [](downloads::JobControl& c) { c.cancelled = true; }).failure(), "작업이 취소되었습니다.");

    // A profile for another game version leaves the stored one as it was.
    ASSERT_TRUE(install().outcome);
    const std::string good = read_file(stored_path());
    json other = profile();
    other["inheritsFrom"] = "1.19";
    write_file(stored_path(), "null");
    serve_fabric(other);
    EXPECT_EQ(install().failure(), "로더 실행 정보의 Minecraft 버전이 일치하지 않습니다.");
    EXPECT_EQ(read_file(stored_path()), "null");

    // An over-size profile and an off-list library host, each with its sentence.
    fake.serve(profile_url(), std::string(loaders::kFabricProfileLimit + 1, ' '));
    EXPECT_EQ(install().failure(), "Fabric 실행 정보가 너무 큽니다.");
    json off_list = profile();
    off_list["libraries"][0]["url"] = "https://maven.example.org/";
    serve_fabric(off_list);
    EXPECT_EQ(install().failure(), "허용되지 않은 다운로드 주소입니다.");
    EXPECT_EQ(read_file(stored_path()), "null");

    // A loader's launch arguments pass the rule of every file's: no proxy, no token elsewhere.
    json proxied = profile();
    proxied["arguments"]["jvm"].push_back("-Dhttp.proxyHost=proxy.example");
    serve_fabric(proxied);
    EXPECT_EQ(install().failure(), "자동 서버 접속·프록시 인자는 가져오지 않습니다.");
    json token = profile();
    // The session word by position leads only a whole document's words, never a list the
    // line adds after the base's flags.
    for (const json& game : {json{"--versionType", "${auth_access_token}"}, json{"${auth_session}"}}) {
        token["arguments"]["game"] = game;
        serve_fabric(token);
        EXPECT_EQ(install().failure(), "계정·저장 경로를 덮어쓰는 실행 구성은 가져오지 않습니다.") << game;
    }
    EXPECT_EQ(read_file(stored_path()), "null");
}

TEST_F(LoaderTest, TheLibraryStepNamesTheFileThatFailedAndKeepsTheProfile) {
    json served = profile();
    // The third library's host publishes other bytes than its stated checksum.
    served["libraries"][2]["sha1"] = fixture_sha1("something else");
    serve_fabric(served);
    Run run = install();
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(run.failure(), "로더 라이브러리 설치 실패: " + (root / "libraries" / files[2].path).string());
    EXPECT_FALSE(run.outcome.error().causes.empty());
    EXPECT_EQ(run.job->completed, files[0].body.size() + files[1].body.size());
    EXPECT_TRUE(fs::exists(stored_path()));
}

TEST_F(LoaderTest, InstallationsOfOneProfileWaitForEachOther) {
    serve_fabric();
    std::future<Run> waiting;
    {
        auto held = core->install_lock->try_acquire();
        ASSERT_TRUE(held);
        waiting = std::async(std::launch::async, [this] { return install(); });
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        EXPECT_EQ(requests(), 0u);
    }
    EXPECT_TRUE(waiting.get().outcome);

    // Two at once, with nothing stored yet: the second finds the first one's profile.
    fs::remove(stored_path());
    auto a = std::async(std::launch::async, [this] { return install(); });
    auto b = std::async(std::launch::async, [this] { return install(); });
    EXPECT_TRUE(a.get().outcome);
    EXPECT_TRUE(b.get().outcome);
    EXPECT_EQ(fake.request_count(profile_url()), 2u);
}

TEST_F(LoaderTest, ACancelEndsTheWaitForTheLockAndForEveryRequest) {
    serve_fabric();
    const auto install_with = [this](const std::function<void(downloads::JobControl&)>& hook) {
        return install(instance(), hook);
    };
    {
        // Queued behind another installation that never ends.
        std::optional<base::Permit> held = core->install_lock->try_acquire();
        ASSERT_TRUE(held);
        Run run = varuno::testing::cancel_while_waiting<Run>(
            install_with, [] { return true; }, [&] { held.reset(); });
        EXPECT_EQ(run.failure(), "작업이 취소되었습니다.");
    }
    // The loader list, the profile, a library's checksum file and its HEAD: each host goes quiet.
    for (const std::string& url :
         {list_url(), profile_url(), kMaven + files[0].path + ".sha1", kMaven + files[0].path}) {
        serve_fabric();
        Run run = varuno::testing::cancel_while_silent<Run>(fake, url, install_with);
        EXPECT_EQ(run.failure(), "작업이 취소되었습니다.") << url;
    }
    EXPECT_FALSE(fs::exists(stored_path()));
}

// Each loader host that goes quiet is told to the job after a few silent seconds, as the version
// manifest's silence is (the job then shows its waiting line), and again when the request ends.
TEST_F(LoaderTest, EveryQuietLoaderHostIsToldToTheJob) {
    varuno::testing::release_and_wait(core);
    auto clock = std::make_shared<base::FakeClock>();
    {
        app::CoreOptions options;
        options.http = fake.client_options();
        options.http.clock = clock;
        core = app::Core::create(root, std::move(options)).value();
    }
    for (const std::string& url : {list_url(), profile_url(), kMaven + files[0].path + ".sha1",
                                   kMaven + files[0].path, kMaven + files[1].path}) {
        serve_fabric();
        std::mutex mutex;
        std::vector<bool> told;
        const auto install_with = [&](const std::function<void(downloads::JobControl&)>& hook) {
            return install(instance(), [&](downloads::JobControl& control) {
                control.on_quiet_host = [&](bool quiet) {
                    std::lock_guard lock(mutex);
                    told.push_back(quiet);
                };
                hook(control);
            });
        };
        const auto told_quiet = [&] {
            if (!fake.wait_stalled(1)) return false;
            clock->advance(downloads::kQuietHostAfter + std::chrono::seconds(1));
            for (int i = 0; i < 2000; ++i) {
                {
                    std::lock_guard lock(mutex);
                    if (!told.empty()) return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        };
        fake.silence(url);
        Run run = varuno::testing::cancel_while_waiting<Run>(install_with, told_quiet, [&] {
            fake.release_stalls();
            fake.wait_unstalled();
        });
        EXPECT_EQ(run.failure(), "작업이 취소되었습니다.") << url;
        std::lock_guard lock(mutex);
        EXPECT_EQ(told, (std::vector<bool>{true, false})) << url;
    }
}

// --- the whole road

TEST_F(LoaderTest, AFabricInstancePreparesThroughTheDispatcher) {
    fx.serve(fake);
    serve_fabric();
    instances::Instance i = instance();
    i.id = platform::new_uuid_v4();
    auto job = varuno::testing::prepare_through_dispatcher(core, i);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, "completed") << job->message;
    for (const MavenFile& f : files) EXPECT_EQ(read_file(root / "libraries" / f.path), f.body) << f.path;

    // What a launch builds its command line from: the stored profile merged onto the base.
    const json base = json::parse(read_file(root / "versions" / fx.id / (fx.id + ".json")));
    auto merged = loaders::merge_version_json(base, json::parse(read_file(stored_path())));
    ASSERT_TRUE(merged) << merged.error().message;
    EXPECT_EQ((*merged)["mainClass"], "net.fabricmc.loader.impl.launch.knot.KnotClient");
    auto resolved = minecraft::resolve_libraries(root, *merged);
    ASSERT_TRUE(resolved) << resolved.error().message;
    std::vector<fs::path> tail(resolved->classpath.end() - 3, resolved->classpath.end());
    std::vector<fs::path> expected;
    for (const MavenFile& f : files) expected.push_back(root / "libraries" / f.path);
    EXPECT_EQ(tail, expected);
    for (const fs::path& p : resolved->classpath) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ((*merged)["arguments"]["jvm"].back(), "-DFabricMcEmu= net.minecraft.client.main.Main ");
}

// The stand-in game is the loader's own library and the profile names its class: it starts only
// from the merged document, with the loader's libraries before the client jar on its class path.
TEST_F(LoaderTest, AFabricInstanceStartsTheGameWithTheMergedClasspath) {
    varuno::testing::TempDir build;
    fs::create_directories(build / "classes");
    ASSERT_TRUE(varuno::testing::compile_java_stand_in("game/FakeGame.java", build / "classes"));
    ASSERT_TRUE(varuno::testing::pack_java_stand_in(build / "classes", build / "game.jar"));
    files[0].body = read_file(build / "game.jar");
    json served = profile();
    served["mainClass"] = "FakeGame";
    fx.serve(fake);
    serve_fabric(served);
    auto account = accounts::make_offline_account("Steve", true);
    ASSERT_TRUE(account);
    ASSERT_TRUE(storage::upsert_account(core->storage, *account));
    ASSERT_TRUE(storage::put_setting(core->storage, "active_account_id", account->id));

    instances::Instance i = instance();
    i.id = platform::new_uuid_v4();
    i.memory_mb = 512;
    auto job = varuno::testing::prepare_through_dispatcher(core, i, true);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, "completed") << job->message;
    EXPECT_EQ(job->phase, "game_exited");

    const fs::path game = root / "instances" / i.id / "minecraft";
    std::string expected;
    for (const MavenFile& f : files) expected += (root / "libraries" / f.path).string() + ":";
    expected += (root / "versions" / fx.id / (fx.id + ".jar")).string();
    const std::string classpath = read_file(game / "fakegame-classpath.txt");
    EXPECT_TRUE(classpath.ends_with(expected)) << classpath;
    const std::string record = read_file(game / "fakegame-record.txt");
    // The loader's JVM argument after the base's, the base's game arguments.
    EXPECT_NE(record.find("jvm\t-DFabricMcEmu= net.minecraft.client.main.Main \n"), std::string::npos) << record;
    EXPECT_NE(record.find("arg\t--version\n"), std::string::npos) << record;
}

}  // namespace
