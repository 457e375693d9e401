// The Forge and NeoForge server installer against the fake Maven hosts, with a Java stand-in for
// the official installer that writes what the real one writes in the mode each test picks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/core.hpp"
#include "downloads/job.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/java_stand_in.hpp"
#include "loaders/installer_runner.hpp"
#include "minecraft/zip_maker.hpp"
#include "platform/capped_log.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "servers/loader_install/install_server.hpp"
#include "servers/loader_install/receipt.hpp"
#include "servers/loader_install/work_folder.hpp"
#include "servers/software/server_software.hpp"
#include "support/process_gone.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::servers::loader_install;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

constexpr auto kId = "5d3f1a2b-8c4e-4d6f-9a1b-2c3d4e5f6a7b";
constexpr auto kGame = "1.19.4";
constexpr auto kPin = "1.19.4-45.1.0";
const std::string kMaven = "https://maven.minecraftforge.net/net/minecraftforge/forge";
const std::string kInstallerUrl = kMaven + "/" + kPin + "/forge-" + kPin + "-installer.jar";
const std::string kArgsFile = "libraries/net/minecraftforge/forge/1.19.4-45.1.0/unix_args.txt";
const std::string kShim = "forge-1.19.4-45.1.0-shim.jar";
constexpr auto kBootArgs =
    "-p libraries/cpw/boot.jar\\ncpw.mods.bootstraplauncher.BootstrapLauncher --launchTarget "
    "forgeserver --fml.mcVersion 1.19.4\\n";

using Plan = std::vector<std::pair<std::string, std::string>>;

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

struct ServerInstall : ::testing::Test {
    static void SetUpTestSuite() {
        classes_ = new vt::TempDir();
        compiled_ = vt::compile_java_stand_in("installer/FakeInstaller.java", classes_->path());
    }
    static void TearDownTestSuite() {
        delete classes_;
        classes_ = nullptr;
    }
    void SetUp() override {
        if (!compiled_) GTEST_SKIP() << "stand-in did not compile";
        fs::create_directories(folder);
    }
    ~ServerInstall() override { vt::release_and_wait(core); }

    static inline vt::TempDir* classes_ = nullptr;
    static inline bool compiled_ = false;

    fakes::FakeHttps fake;
    vt::TempDir dir;
    std::shared_ptr<app::Core> core = [this] {
        fs::create_directories(dir / "root");
        app::CoreOptions options;
        options.http = fake.client_options();
        return app::Core::create(dir / "root", std::move(options)).value();
    }();
    fs::path root = core->data_root();
    fs::path folder = root / "servers" / kId;
    fs::path run_record = dir / "installer-run.txt";
    std::vector<std::string> console;
    std::chrono::milliseconds time_limit = kServerInstallerTimeLimit;

    servers::LocalServer server() const {
        servers::LocalServer s;
        s.id = kId;
        s.software = "forge";
        s.version = kGame;
        s.software_version = kPin;
        return s;
    }
    // The official installer with its plan: a stand-in JAR and the two metadata documents.
    std::string installer_jar(const Plan& plan, const std::string& game = kGame) const {
        std::string properties = "record=" + run_record.string() + "\n";
        for (const auto& [key, value] : plan) properties += key + "=" + value + "\n";
        return vt::make_zip(
            {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: FakeInstaller\n"},
             {"FakeInstaller.class", vt::read_file(classes_->path() / "FakeInstaller.class")},
             {"fake-installer.properties", properties},
             {"install_profile.json", json{{"minecraft", game}}.dump()},
             {"version.json", json{{"inheritsFrom", game}}.dump()}});
    }
    // What a modern installer writes: its arguments file and a library.
    static Plan good_plan(const std::string& args = kBootArgs) {
        return {{"write.0", kArgsFile},
                {"text.0", args},
                {"write.1", "libraries/cpw/boot.jar"},
                {"text.1", "boot classes"}};
    }
    void serve(const std::string& jar, std::string sha1 = "") {
        fake.serve("https://maven.minecraftforge.net/net/minecraftforge/forge/maven-metadata.xml",
                   std::string("<metadata><versioning><versions><version>") + kPin +
                       "</version></versions></versioning></metadata>");
        fake.serve(kInstallerUrl, jar);
        fake.serve(kInstallerUrl + ".sha1",
                   sha1.empty() ? platform::digest_hex(platform::HashKind::sha1, jar) : sha1);
    }

    Result<LoaderLaunch> install(const servers::LocalServer& s) {
        auto job = core->downloads->create_job(platform::new_uuid_v4()).value();
        LoaderJob loader_job{*core->downloads,
                             job.id,
                             *job.control,
                             core->java_probes,
                             [this](std::string line) { console.push_back(std::move(line)); },
                             time_limit};
        auto launched = install_server_loader(*core->web_client, core->storage, loader_job, s,
                                              json{{"javaVersion", {{"majorVersion", 17}}}});
        core->downloads->finish_job(job.id, launched
                                                ? downloads::TaskOutcome{}
                                                : downloads::TaskOutcome(fail(launched.error())));
        return launched;
    }
    Result<LoaderLaunch> install() { return install(server()); }
    std::string refusal() {
        auto launched = install();
        EXPECT_FALSE(launched);
        return launched ? std::string() : launched.error().message;
    }

    std::vector<std::string> work_folders() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(kWorkFolderPrefix))
                found.push_back(entry.path().filename().string());
        return found;
    }
    std::string kept_log() const {
        for (const auto& entry : fs::directory_iterator(root / "logs"))
            if (entry.path().filename().string().starts_with(std::string("server-loader-") + kId))
                return vt::read_file(entry.path());
        return "";
    }
    bool console_has(std::string_view line) const {
        return std::find(console.begin(), console.end(), line) != console.end();
    }
};

TEST_F(ServerInstall, InstallsOnceWithAVerifiedRecordThenOnlyVerifies) {
    // The published checksum in upper case: digests are compared without regard to case.
    std::string jar = installer_jar(good_plan());
    std::string upper = platform::digest_hex(platform::HashKind::sha1, jar);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    serve(jar, upper + "  forge-installer.jar\n");
    auto launched = install();
    ASSERT_TRUE(launched) << launched.error().message;
    const std::vector<std::string> args = {"-p",
                                           "libraries/cpw/boot.jar",
                                           "cpw.mods.bootstraplauncher.BootstrapLauncher",
                                           "--launchTarget",
                                           "forgeserver",
                                           "--fml.mcVersion",
                                           kGame,
                                           "nogui"};
    EXPECT_EQ(launched->arguments, args);
    EXPECT_EQ(launched->java_major, 17u);

    // The installer ran in server mode in a working folder of its own, which is gone now.
    const std::string record = vt::read_file(run_record);
    const fs::path installer =
        root / "downloads/server-installers" / (std::string("forge-") + kPin + ".jar");
    for (const std::string& arg :
         std::vector<std::string>{"-Xmx1536M", "-Djava.awt.headless=true", "-jar",
                                  installer.string(), "--installServer", "."})
        EXPECT_NE(record.find("arg=" + arg + "\n"), std::string::npos) << arg << "\n" << record;
    EXPECT_NE(record.find("cwd=" + folder.string() + "/" + std::string(kWorkFolderPrefix)),
              std::string::npos);
    EXPECT_TRUE(work_folders().empty());
    EXPECT_TRUE(console_has("[설치] stand-in installer warning"))
        << ::testing::PrintToString(console);
    EXPECT_TRUE(console_has("[설치] done"));

    auto receipt = read_receipt(folder);
    ASSERT_TRUE(receipt && *receipt);
    EXPECT_EQ((*receipt)->args, args);
    ASSERT_EQ((*receipt)->files.size(), 2u);
    EXPECT_TRUE(verify_server_loader(**receipt, server(), folder));
    EXPECT_EQ(vt::read_file(folder / "libraries/cpw/boot.jar"), "boot classes");

    // Never installed again: the record is proved and its arguments returned.
    const std::size_t fetched = fake.request_count(kInstallerUrl);
    auto again = install();
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->arguments, args);
    EXPECT_EQ(fake.request_count(kInstallerUrl), fetched);
    // A damaged file stops the start with the verification sentence.
    vt::write_file(folder / "libraries/cpw/boot.jar", "boot classez");
    EXPECT_EQ(refusal(), std::string(servers::loader_install::sentence::file_changed) +
                             "libraries/cpw/boot.jar");
}

TEST_F(ServerInstall, ANeoForgeServerInstallsFromItsOwnRepository) {
    const std::string pin = "20.4.237";
    const std::string base = "https://maven.neoforged.net/releases/net/neoforged/neoforge";
    const std::string url = base + "/" + pin + "/neoforge-" + pin + "-installer.jar";
    const std::string jar = installer_jar(
        {{"write.0", "libraries/net/neoforged/neoforge/" + pin + "/unix_args.txt"},
         {"text.0",
          "cpw.mods.bootstraplauncher.BootstrapLauncher --launchTarget neoforgeserver "
          "--fml.mcVersion 1.20.4\\n"},
         {"write.1", "libraries/cpw/boot.jar"},
         {"text.1", "boot"}},
        "1.20.4");
    fake.serve(base + "/maven-metadata.xml", "<metadata><versioning><versions><version>" + pin +
                                                 "</version></versions></versioning></metadata>");
    fake.serve(url, jar);
    fake.serve(url + ".sha1", platform::digest_hex(platform::HashKind::sha1, jar));
    servers::LocalServer neo = server();
    neo.software = "neoforge";
    neo.version = "1.20.4";
    neo.software_version = pin;
    auto launched = install(neo);
    ASSERT_TRUE(launched) << launched.error().message;
    EXPECT_EQ(
        launched->arguments,
        (std::vector<std::string>{"cpw.mods.bootstraplauncher.BootstrapLauncher", "--launchTarget",
                                  "neoforgeserver", "--fml.mcVersion", "1.20.4", "nogui"}));
    EXPECT_TRUE(fs::exists(root / ("downloads/server-installers/neoforge-" + pin + ".jar")));
}

TEST_F(ServerInstall, AForgeShimInstallMovesTheShimBesideTheLibraries) {
    Plan plan = good_plan(std::string("-jar ") + kShim + "\\n");
    plan.push_back({"write.2", kShim});
    plan.push_back({"text.2", "shim"});
    serve(installer_jar(plan));
    auto launched = install();
    ASSERT_TRUE(launched) << launched.error().message;
    EXPECT_EQ(launched->arguments, (std::vector<std::string>{"-jar", kShim, "nogui"}));
    EXPECT_EQ(vt::read_file(folder / kShim), "shim");
    EXPECT_TRUE(fs::exists(folder / kReceiptFile));
}

// Every way the installer's run can fail leaves the server folder as it was and no working folder;
// the installer's log is kept under the data root's logs.
TEST_F(ServerInstall, FailedRunsLeaveNothingInTheServerFolder) {
    struct Case {
        std::string name;
        Plan plan;
        std::string expected;
    };
    Plan token = good_plan();
    token.push_back({"print.0", hex("access_token=abc123secret")});
    token.push_back({"exit", "1"});
    Plan empty = good_plan();
    empty.push_back({"write.2", "libraries/empty.jar"});
    Plan link = good_plan();
    link.push_back({"link.0", "libraries/outside"});
    link.push_back({"linkto.0", "/etc"});
    const std::vector<Case> cases = {
        {"exit", token,
         "공식 서버 로더 설치에 실패했습니다. 콘솔과 임시 설치 로그를 확인해 주세요. 종료 코드 1"},
        {"empty library", empty, std::string(servers::loader_install::sentence::result_size)},
        {"link", link, std::string(platform::kLinkPathMessage)},
        {"agent", good_plan("-javaagent:x.jar\\n"),
         std::string(servers::loader_install::sentence::args_token)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console.clear();
        serve(installer_jar(c.plan));
        const std::string got = refusal();
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(work_folders().empty());
        EXPECT_FALSE(fs::exists(folder / "libraries"));
        EXPECT_FALSE(fs::exists(folder / kReceiptFile));
    }
    // The secret the installer printed is masked in the console and in the kept log.
    const std::string all_logs = [&] {
        std::string text;
        for (const auto& entry : fs::directory_iterator(root / "logs"))
            text += vt::read_file(entry.path());
        return text;
    }();
    EXPECT_EQ(all_logs.find("abc123secret"), std::string::npos);
    EXPECT_NE(all_logs.find("access_token=[가림]"), std::string::npos);
}

TEST_F(ServerInstall, OutputLinesAreCutAndTheLogIsCapped) {
    Plan plan = good_plan();
    // Invalid UTF-8, then a line of 70 KiB of a three-byte character, then over 8 MiB of lines.
    plan.push_back({"print.0", hex("bad\xff end")});
    std::string wide;
    while (wide.size() < 70 * 1024) wide += "\xea\xb0\x80";
    plan.push_back({"print.1", hex(wide)});
    plan.push_back({"flood", std::to_string(9 * 1024 * 1024)});
    serve(installer_jar(plan));
    auto launched = install();
    ASSERT_TRUE(launched) << launched.error().message;
    EXPECT_TRUE(console_has("[설치] bad\xEF\xBF\xBD end"));
    std::size_t wide_lines = 0;
    for (const std::string& line : console) {
        EXPECT_LE(line.size(), loaders::kInstallerLineLimit + kConsolePrefix.size());
        if (line.find("\xea\xb0\x80") != std::string::npos) {
            ++wide_lines;
            // Cut between characters: nothing was replaced.
            EXPECT_EQ(line.find("\xEF\xBF\xBD"), std::string::npos);
        }
    }
    EXPECT_EQ(wide_lines, 2u);
    EXPECT_TRUE(console_has("[설치] done"));
    const std::string log = kept_log();
    EXPECT_LE(log.size(), kServerInstallerLogLimit + platform::kLogCutMarker.size());
    EXPECT_GT(log.size(), 8u * 1024 * 1024 - 2048);
}

TEST_F(ServerInstall, AHungInstallerIsStoppedWithItsGroupAtTheLimit) {
    time_limit = std::chrono::seconds(3);
    Plan plan = good_plan();
    plan.push_back({"end", "hang"});
    serve(installer_jar(plan));
    EXPECT_EQ(refusal(), servers::loader_install::sentence::timed_out);
    std::istringstream record(vt::read_file(run_record));
    std::string first;
    std::getline(record, first);
    ASSERT_TRUE(first.starts_with("pid="));
    EXPECT_TRUE(vt::process_gone(std::stoi(first.substr(4))));
    EXPECT_TRUE(work_folders().empty());
}

TEST_F(ServerInstall, RefusalsBeforeTheInstallerRuns) {
    // A folder with libraries but no record is blocked, and nothing is asked for.
    fs::create_directories(folder / "libraries");
    vt::write_file(folder / "libraries/mine.jar", "mine");
    EXPECT_EQ(refusal(), servers::loader_install::sentence::libraries_blocked);
    EXPECT_TRUE(fake.all_requests().empty());
    fs::remove_all(folder / "libraries");

    const std::string jar = installer_jar(good_plan());
    const std::string sha1 = platform::digest_hex(platform::HashKind::sha1, jar);
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"checksum 1024 bytes", [&] { serve(jar, sha1 + std::string(1024 - sha1.size(), ' ')); },
         ""},
        {"checksum 1025 bytes", [&] { serve(jar, sha1 + std::string(1025 - sha1.size(), ' ')); },
         std::string(servers::loader_install::sentence::checksum_size)},
        {"checksum 39", [&] { serve(jar, sha1.substr(1)); },
         std::string(servers::loader_install::sentence::checksum_format)},
        {"checksum 41", [&] { serve(jar, sha1 + "a"); },
         std::string(servers::loader_install::sentence::checksum_format)},
        {"checksum not hex", [&] { serve(jar, "g" + sha1.substr(1)); },
         std::string(servers::loader_install::sentence::checksum_format)},
        {"size 0",
         [&] {
             serve(jar);
             fake.handle(kInstallerUrl, [](const fakes::FakeRequest&) {
                 return fakes::FakeReply{.headers = {{"Content-Length", "0"}}};
             });
         },
         std::string(servers::loader_install::sentence::size_range)},
        {"size 64 MiB + 1",
         [&] {
             serve(jar);
             fake.handle(kInstallerUrl, [](const fakes::FakeRequest&) {
                 return fakes::FakeReply{.headers = {{"Content-Length", "67108865"}}};
             });
         },
         std::string(servers::loader_install::sentence::size_range)},
        {"size missing",
         [&] {
             serve(jar);
             fake.handle(kInstallerUrl, [](const fakes::FakeRequest&) {
                 return fakes::FakeReply{.chunked = true};
             });
         },
         std::string(servers::loader_install::sentence::size_missing)},
        {"other game", [&] { serve(installer_jar(good_plan(), "1.19.3")); },
         std::string(servers::loader_install::sentence::game_mismatch)},
        {"not offered",
         [&] {
             serve(jar);
             fake.serve(
                 "https://maven.minecraftforge.net/net/minecraftforge/forge/maven-metadata.xml",
                 "<metadata><versioning><versions><version>1.19.4-45.0.1</version></versions></"
                 "versioning></metadata>");
         },
         std::string(servers::loader_install::sentence::not_offered)},
        {"checksum 404",
         [&] {
             serve(jar);
             fake.serve(kInstallerUrl + ".sha1", "", {.status = 404});
         },
         platform::http_status_failure(404).message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "downloads/server-installers");
        fs::remove(run_record);
        c.arrange();
        auto launched = install();
        if (c.expected.empty()) {
            EXPECT_TRUE(launched) << launched.error().message;
            fs::remove_all(folder);
            fs::create_directories(folder);
            continue;
        }
        ASSERT_FALSE(launched);
        EXPECT_EQ(launched.error().message, c.expected);
        EXPECT_FALSE(fs::exists(run_record)) << "the installer ran";
        EXPECT_TRUE(work_folders().empty());
    }
}

TEST_F(ServerInstall, NoJavaOfTheMajorFailsBeforeAnyWorkingFolder) {
    serve(installer_jar(good_plan()));
    auto job = core->downloads->create_job(platform::new_uuid_v4()).value();
    LoaderJob loader_job{*core->downloads, job.id, *job.control, core->java_probes, {}, time_limit};
    vt::write_file(root / "preferences.json", "");  // keeps whatever the store holds
    auto launched = install_server_loader(*core->web_client, core->storage, loader_job, server(),
                                          json{{"javaVersion", {{"majorVersion", 21}}}});
    core->downloads->finish_job(job.id, downloads::TaskOutcome{});
    ASSERT_FALSE(launched);
    EXPECT_NE(launched.error().message.find("21"), std::string::npos) << launched.error().message;
    EXPECT_TRUE(work_folders().empty());
    EXPECT_FALSE(fs::exists(run_record));
}

// The commit refuses before anything moves, and moves back what moved when the record cannot be
// published.
TEST_F(ServerInstall, CommitNeverReplacesAndRollsBack) {
    // Not named as an install's folder, which the start-up sweep beside this test would take.
    const fs::path work = folder / "work";
    const auto prepare = [&] {
        fs::remove_all(work);
        fs::create_directories(work / "libraries/a");
        vt::write_file(work / "libraries/a/x.jar", "x");
        vt::write_file(work / kShim, "shim");
    };
    const std::vector<std::string> entries = {"libraries", kShim};

    prepare();
    vt::write_file(folder / kShim, "mine");
    auto refused = commit_loader_install(folder, work, entries, "{}");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "기존 서버 설치 파일을 덮어쓰지 않았습니다: " + kShim);
    EXPECT_FALSE(fs::exists(work / "receipt.pending"));
    EXPECT_EQ(vt::read_file(folder / kShim), "mine");
    fs::remove(folder / kShim);

    vt::write_file(folder / kReceiptFile, "old");
    refused = commit_loader_install(folder, work, entries, "{}");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, servers::loader_install::sentence::record_exists);
    EXPECT_FALSE(fs::exists(folder / "libraries"));
    fs::remove(folder / kReceiptFile);

    // A record that appears between the check and the publication.
    static fs::path appearing;
    appearing = folder / kReceiptFile;
    refused = commit_loader_install(folder, work, entries, "{}", [](const char*, const char*) {
        vt::write_file(appearing, "raced");
        errno = EEXIST;
        return -1;
    });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(
        refused.error().message.starts_with("설치 결과 반영 실패. 기존 월드/설정을 보존했습니다: "))
        << refused.error().message;
    EXPECT_EQ(vt::read_file(folder / kReceiptFile), "raced");
    EXPECT_FALSE(fs::exists(folder / "libraries"));
    EXPECT_FALSE(fs::exists(folder / kShim));
    EXPECT_EQ(vt::read_file(work / "libraries/a/x.jar"), "x");
    EXPECT_EQ(vt::read_file(work / kShim), "shim");
    fs::remove(folder / kReceiptFile);

    // Without hard links the record is copied, never replacing one.
    prepare();
    fs::remove(work / "receipt.pending");
    auto copied =
        commit_loader_install(folder, work, entries, "{\"a\":1}", [](const char*, const char*) {
            errno = EPERM;
            return -1;
        });
    ASSERT_TRUE(copied) << copied.error().message;
    EXPECT_EQ(vt::read_file(folder / kReceiptFile), "{\"a\":1}");
    EXPECT_FALSE(fs::exists(work / "receipt.pending"));
}

TEST_F(ServerInstall, StartUpRemovesLeftWorkingFolders) {
    const fs::path left = folder / ".varuno-loader-0f8fad5b-d9cb-469f-a165-70867728950e";
    fs::create_directories(left / "libraries/deep");
    vt::write_file(left / "installer.log", "old");
    vt::write_file(folder / "world.txt", "keep");
    fs::create_directories(folder / "config");
    vt::release_and_wait(core);
    app::CoreOptions options;
    options.http = fake.client_options();
    core = app::Core::create(dir / "root", std::move(options)).value();
    for (int i = 0; i < 500 && fs::exists(left); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(vt::read_file(folder / "world.txt"), "keep");
    EXPECT_TRUE(fs::exists(folder / "config"));
}

TEST_F(ServerInstall, TheModdedPlanCarriesTheInstallersArguments) {
    serve(installer_jar(good_plan()));
    auto job = core->downloads->create_job(platform::new_uuid_v4()).value();
    LoaderJob loader_job{*core->downloads, job.id, *job.control, core->java_probes, {}, time_limit};
    auto plan = servers::prepare_server_software(
        {*core->web_client, core->storage, job.control.get(), &loader_job}, server(),
        json{{"javaVersion", {{"majorVersion", 17}}}});
    core->downloads->finish_job(job.id, downloads::TaskOutcome{});
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_TRUE(plan->files.empty());
    EXPECT_EQ(plan->arguments.back(), "nogui");
    EXPECT_EQ(plan->java_major, 17u);
}

}  // namespace
