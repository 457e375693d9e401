// The installer roads of the loader installation against the fake Forge Maven host, with Java
// stand-ins for the official installer and for an imported OptiFine installer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/commands/loader_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "downloads/job.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/java_stand_in.hpp"
#include "java/fake_java.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "loaders/cancel_while_waiting.hpp"
#include "loaders/forge_road.hpp"
#include "loaders/install_loader.hpp"
#include "loaders/loader_installer.hpp"
#include "loaders/optifine_road.hpp"
#include "loaders/prepare_through_dispatcher.hpp"
#include "minecraft/version_fixture.hpp"
#include "minecraft/zip_maker.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "skins/skin_fixture.hpp"
#include "support/process_gone.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;
namespace vt = varuno::testing;
using vt::fixture_sha1;
using vt::read_file;
using vt::write_file;

namespace {

// The origin has no trailing slash because the joins below put one in front of each path.
const std::string kForgeMaven = "https://maven.minecraftforge.net";
const std::string kRunRecord = "fake-installer-run.txt";

// The machine's Java, by its real path: the installers run with the Java selection.
std::string java_on_path() {
    // Building a std::string from a null pointer is undefined, so an unset PATH becomes an empty
    // stream. The loop then has no turn and the plain name "java" is returned.
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::error_code ec;
        // The error_code overload does not throw for a folder without a java. Resolving links
        // matters because a test compares this string with the binary path the running Java
        // reports.
        const fs::path java = fs::canonical(fs::path(dir) / "java", ec);
        if (!ec) return java.string();
    }
    return "java";
}

std::string file_bytes(const fs::path& p) { return read_file(p); }

// The plan a stand-in installer carries: property lines.
std::string properties(const std::vector<std::pair<std::string, std::string>>& plan) {
    // Values are written without escaping, so each must fit on one line and hold no backslash,
    // which starts an escape in the properties format. JSON goes in through dump() without
    // indentation, which keeps it on one line.
    std::string text;
    for (const auto& [key, value] : plan) text += key + "=" + value + "\n";
    return text;
}

// A test describes the installer's behaviour as a plan, serves it from the fake host, calls
// install(), and then checks the returned Run and the files below root. Member order matters here:
// core is built from fake and dir, and root and the names after it are built from core and fx.
struct InstallerTest : ::testing::Test {
    // This runs once for InstallerTest and again for OptifineTest, which inherits it. Compiling
    // Java is slow, so the classes are shared by the tests of a suite and their folder lives as
    // long as the suite does.
    static void SetUpTestSuite() {
        classes_ = new vt::TempDir();
        compiled_ = vt::compile_java_stand_in("installer/FakeInstaller.java", classes_->path()) &&
                    vt::compile_java_stand_in("optifine/Installer.java", classes_->path());
    }
    static void TearDownTestSuite() {
        delete classes_;
        // The pointer is shared with the derived suite, so it is cleared here and set anew by that
        // suite's own set-up.
        classes_ = nullptr;
    }
    void SetUp() override {
        if (!compiled_) GTEST_SKIP() << "stand-ins did not compile";
        fx.serve(fake);
    }
    // A destructor body runs before the members are destroyed, so the core is let go while the
    // fake host and the temporary folder it was built on still exist.
    ~InstallerTest() override { vt::release_and_wait(core); }

    fakes::FakeHttps fake;
    vt::TempDir dir;
    vt::VersionFixture fx = vt::make_version_fixture();
    // make_core() runs during member initialisation and reads fake and dir, so this line must stay
    // below both of them.
    std::shared_ptr<app::Core> core = make_core();
    // After a failed creation core is null, and the empty path avoids dereferencing it before the
    // test has even started.
    fs::path root = core ? core->data_root() : fs::path();
    // The loader version repeats the game version in front. With an fx.id of 1.20.1 it would be
    // 1.20.1-47.1.0, while profile_id would be 1.20.1-forge-47.1.0.
    std::string forge_version = fx.id + "-47.1.0";
    std::string profile_id = fx.id + "-forge-47.1.0";
    // This path and the body below are used twice, as what the plan writes and as what the version
    // document expects. A change to one side alone would make the library check fail.
    std::string generated_path = "net/minecraftforge/forge/" + forge_version + "/forge-" + forge_version + "-client.jar";
    std::string generated_body = "patched client of " + forge_version;
    std::string fmlcore_path = "net/minecraftforge/fmlcore/1.0/fmlcore-1.0.jar";
    std::string fmlcore_body = "fml core classes";
    // install() copies this value when it is called, so a test that wants a shorter limit sets it
    // first.
    std::chrono::milliseconds time_limit = loaders::kInstallerTimeLimit;

    // The function returns a value, so it uses EXPECT and not ASSERT, which needs a void function.
    // A failure is reported and a null core is handed back.
    std::shared_ptr<app::Core> make_core() {
        fs::create_directories(dir / "root");
        app::CoreOptions options;
        options.http = fake.client_options();
        auto made = app::Core::create(dir / "root", std::move(options));
        EXPECT_TRUE(made) << made.error().message;
        return made.value_or(nullptr);
    }

    std::string installer_url() const {
        return kForgeMaven + "/net/minecraftforge/forge/" + forge_version + "/forge-" + forge_version + "-installer.jar";
    }
    fs::path installer_path() const { return root / "downloads" / ("forge-" + forge_version + "-installer.jar"); }
    // The game version appears twice in the name. With an fx.id of 1.20.1 the file would be
    // forge-1.20.1-1.20.1-47.1.0.json.
    fs::path stored_path() const {
        return root / "versions/launcher-profiles" / ("forge-" + fx.id + "-" + forge_version + ".json");
    }

    // The version document the installer carries: a library it generates and one from the host.
    json carried_document() const {
        // The first library has an empty url, so it can come only from the installer's run, and
        // its sha1 and size describe what that run must leave. The second can be downloaded.
        // nlohmann turns a list of pairs that start with a string into an object and other lists
        // into arrays, so the nesting of the braces decides the shape of the document.
        return {{"id", profile_id},
                {"inheritsFrom", fx.id},
                {"type", "release"},
                {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
                {"libraries",
                 {{{"name", "net.minecraftforge:forge:" + forge_version + ":client"},
                   {"downloads",
                    {{"artifact",
                      {{"path", generated_path}, {"url", ""}, {"sha1", fixture_sha1(generated_body)},
                       {"size", generated_body.size()}}}}}},
                  {{"name", "net.minecraftforge:fmlcore:1.0"},
                   {"downloads",
                    {{"artifact",
                      {{"path", fmlcore_path}, {"url", kForgeMaven + "/" + fmlcore_path},
                       {"sha1", fixture_sha1(fmlcore_body)}, {"size", fmlcore_body.size()}}}}}}}}};
    }
    // What a real installer writes: its version folder and the generated library.
    std::vector<std::pair<std::string, std::string>> writes() const {
        // A write.N key gives a path relative to the data root and the text.N with the same number
        // gives its content, so a test that drops a file has to drop both keys.
        return {{"write.0", "versions/" + profile_id + "/" + profile_id + ".json"},
                {"text.0", carried_document().dump()},
                {"write.1", "libraries/" + generated_path},
                {"text.1", generated_body}};
    }
    std::string installer_jar(const std::vector<std::pair<std::string, std::string>>& plan,
                              const json& document) const {
        // The manifest names the class that java -jar starts, and the class finds its plan in the
        // same jar. The version document is passed separately from the plan, which holds its own
        // copy of it as text.0.
        return vt::make_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: FakeInstaller\n"},
                             {"FakeInstaller.class", file_bytes(classes_->path() / "FakeInstaller.class")},
                             {"fake-installer.properties", properties(plan)},
                             {"version.json", document.dump()}});
    }
    // The Forge host: the version list, the installer with its checksum file, the host's library.
    void serve_forge(const std::string& jar, const std::string& sha1_text = "") {
        // The list offers exactly two versions, the one under test and 47.0.9. A test that needs a
        // version which is not offered has to avoid both.
        fake.serve(kForgeMaven + std::string(loaders::kForgeMetadataPath),
                   "<metadata><versioning><versions><version>" + forge_version + "</version><version>" + fx.id +
                       "-47.0.9</version></versions></versioning></metadata>");
        fake.serve(installer_url(), jar);
        // The default text is the digest followed by a file name, as sha1 tools print it, so the
        // reader has to cope with more than the bare digest. A blank checksum file is asked for
        // with whitespace, since an empty argument selects this default.
        fake.serve(installer_url() + ".sha1", sha1_text.empty() ? fixture_sha1(jar) + "  installer.jar\n" : sha1_text);
        fake.serve(kForgeMaven + "/" + fmlcore_path, fmlcore_body);
    }
    void serve_plan(const std::vector<std::pair<std::string, std::string>>& plan) {
        serve_forge(installer_jar(plan, carried_document()));
    }

    // The id is fixed because log_of() spells out the same one to find the log. A test that
    // changes the id must build the log's name itself.
    instances::Instance instance(const std::string& loader, const std::string& version) const {
        instances::Instance i;
        i.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
        i.version = fx.id;
        i.loader = loader;
        i.loader_version = version;
        i.java_path = java_on_path();
        return i;
    }

    // The result of one installation. The job is a snapshot from before the job was finished, so
    // its phase is the last one the installation set, and events holds the job states published
    // while it ran.
    struct Run {
        downloads::TaskOutcome outcome;
        std::optional<downloads::Job> job;
        std::string job_id;
        std::vector<downloads::Job> events;
        // A success gives an empty string, so comparing this with an expected sentence also fails
        // when the installation wrongly succeeds.
        std::string failure() const { return outcome ? "" : outcome.error().failure.message; }
        bool saw(std::string_view message) const {
            for (const auto& e : events)
                if (e.message == message) return true;
            return false;
        }
    };
    // `during` runs beside the installation with the job's control.
    Run install(const instances::Instance& i, const std::function<void(downloads::JobControl&)>& during = {}) {
        auto job = core->downloads->create_job(platform::new_uuid_v4()).value();
        // Subscribing before the installation starts keeps its first messages from being missed.
        auto events = core->downloads->subscribe();
        loaders::LoaderInstallation installation{*core->web_client, root,
                                                 *core->downloads,  *core->install_lock,
                                                 core->java_probes, &core->storage};
        installation.installer_time_limit = time_limit;
        std::jthread beside;
        // The thread holds references to during and job, so it has to end before this function
        // returns. Nothing asks it to stop, which means a hook must end by itself.
        if (during) beside = std::jthread([&] { during(*job.control); });
        // The installation runs on this thread and has ended when run exists. The job and the
        // events are filled in afterwards.
        Run run{loaders::install_loader(installation, loaders::loader_roads(), i, job.id, *job.control), {}, job.id, {}};
        if (beside.joinable()) beside.join();
        // The order is deliberate: the job is read before finish_job() changes its state, and the
        // events are drained after it, so the closing event can be among them.
        run.job = core->downloads->find_job(job.id);
        core->downloads->finish_job(job.id, run.outcome);
        // try_recv() does not wait, so the loop ends at the first answer that carries no value.
        for (auto r = events.try_recv(); r.status == base::RecvStatus::value; r = events.try_recv())
            run.events.push_back(*r.value);
        return run;
    }
    Run install_forge() { return install(instance("forge", forge_version)); }

    std::vector<std::string> record() const {
        std::vector<std::string> lines;
        std::istringstream text(read_file(root / kRunRecord));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    // The job id is a new UUID for each install() call, so repeated installations in one test have
    // separate logs.
    fs::path log_of(const Run& run) const {
        return root / "logs" / ("loader-0f8fad5b-d9cb-469f-a165-70867728950e-" + run.job_id + ".log");
    }

    static inline vt::TempDir* classes_ = nullptr;
    static inline bool compiled_ = false;
};

TEST_F(InstallerTest, AModernInstallerIsVerifiedRunAsTheOfficialOneAndItsOutputReachesLogAndJob) {
    std::vector<std::pair<std::string, std::string>> plan = writes();
    // The fifty lines give the throttling something to drop. The checks below count on the same
    // number, with steps 0 to 49.
    plan.insert(plan.end(), {{"lines", "50"}, {"sleep", "400"}});
    serve_plan(plan);
    const auto game_dir = instances::resolve_game_directory(core->storage, instance("forge", forge_version));
    ASSERT_TRUE(game_dir) << game_dir.error().message;
    // The game's folder exists before the run, so a working folder equal to the data root shows a
    // choice and not a fallback for a missing folder.
    fs::create_directories(*game_dir);
    Run run = install_forge();
    ASSERT_TRUE(run.outcome) << run.failure();

    // The exact command, the data root as working folder, and the stub there.
    std::vector<std::string> seen = record();
    std::vector<std::string> args;
    std::string cwd, stub;
    for (const std::string& line : seen) {
        // The number passed to substr is the length of the prefix, 4 for "arg=" and 5 for "stub=".
        // Arguments are collected in the order the process received them.
        if (line.starts_with("arg=")) args.push_back(line.substr(4));
        if (line.starts_with("cwd=")) cwd = line.substr(4);
        if (line.starts_with("stub=")) stub = line.substr(5);
    }
    // Comparing whole vectors checks order and count too. Java takes options placed before -jar
    // for itself and hands what follows the jar's path to the program, so the two JVM options have
    // to come first.
    const std::vector<std::string> expected = {"-Xmx1536M", "-Djava.awt.headless=true", "-jar",
                                               installer_path().string(), "--installClient", root.string()};
    EXPECT_EQ(args, expected);
    EXPECT_EQ(fs::path(cwd), root);
    EXPECT_EQ(stub, "{\"profiles\":{}}");
    EXPECT_EQ(read_file(root / "launcher_profiles.json"), "{\"profiles\":{}}");

    // Both streams in the run's log; throttled lines as the job's message.
    const std::string log = read_file(log_of(run));
    // The newline is part of the search text, since "installing step 1" alone would also be found
    // in "installing step 10".
    for (int i = 0; i < 50; ++i) EXPECT_NE(log.find("installing step " + std::to_string(i) + "\n"), std::string::npos);
    EXPECT_NE(log.find("stand-in installer warning\n"), std::string::npos);
    EXPECT_NE(log.find("done\n"), std::string::npos);
    EXPECT_TRUE(run.saw("공식 로더 설치 파일 다운로드 중"));
    EXPECT_TRUE(run.saw("공식 로더 설치 프로그램 처리 중. 취소는 현재 처리 후 적용됩니다."));
    EXPECT_TRUE(run.saw("done"));
    std::size_t line_messages = 0;
    // Each comparison adds 0 or 1. A sum below 50 shows that some lines were held back from the
    // job although the log has them all.
    for (const auto& e : run.events) line_messages += e.message.starts_with("installing step ");
    EXPECT_LT(line_messages, 50u);
    // One download event must carry the jar's full size as its total, which is what a progress
    // display divides by.
    bool counted = false;
    for (const auto& e : run.events)
        counted = counted || (e.message == "공식 로더 설치 파일 다운로드 중" && e.total == file_bytes(installer_path()).size());
    EXPECT_TRUE(counted);

    // The carried document became the stored profile; the library step placed both libraries.
    const json stored = json::parse(read_file(stored_path()));
    EXPECT_EQ(stored["id"], profile_id);
    EXPECT_EQ(read_file(root / "libraries" / fmlcore_path), fmlcore_body);
    EXPECT_EQ(run.job->phase, "downloads");

    // A second installation reuses the profile: the installer is neither fetched nor run.
    fs::remove(root / kRunRecord);
    // The count is taken after the first installation and compared after the second, so the
    // requests the first one made do not matter.
    const std::size_t fetched = fake.request_count(installer_url());
    ASSERT_TRUE(install_forge().outcome);
    EXPECT_FALSE(fs::exists(root / kRunRecord));
    EXPECT_EQ(fake.request_count(installer_url()), fetched);
}

// A version manager's shim as the instance's Java: the game's folder pins the machine's Java,
// the launcher's own setting a stand-in that runs nothing. The installer runs with the Java the
// game's folder chose, as that Java's own binary, from the data root, so the log an official
// installer writes into its working folder by a relative name lands there and the game's folder
// gains nothing.
TEST_F(InstallerTest, TheGameFoldersJavaRunsTheInstallerFromTheDataRoot) {
    serve_plan(writes());
    const fs::path versions = dir / "versions";
    const fs::path setting = dir / "setting";
    fs::create_directories(versions / "machine" / "bin");
    fs::create_symlink(java_on_path(), versions / "machine" / "bin" / "java");
    // Answers as a Java 17 but runs nothing else.
    vt::write_file(setting, java::test::write_fake_java(versions / "setting" / "bin" / "java",
                                                        java::test::properties("17.0.1"))
                                    .string() +
                                "\n");
    const fs::path shims = dir / "shims";
    // Three kinds of shim share one setting and one versions folder, and the loop below puts each
    // through the same checks.
    ASSERT_TRUE(vt::compile_java_shim(shims / "relay" / "java", setting, {true, versions}));
    ASSERT_TRUE(vt::compile_java_shim(shims / "shim" / "java", setting, {false, versions}));
    const fs::path script = vt::write_script_shim(shims / "script" / "java", setting, versions);

    const auto game_dir = instances::resolve_game_directory(core->storage, instance("forge", forge_version));
    ASSERT_TRUE(game_dir) << game_dir.error().message;
    fs::create_directories(*game_dir);
    // The pin names the "machine" folder below versions. It is written before the folder's names
    // are collected, so it belongs to the expected state.
    write_file(*game_dir / ".java-version", "machine\n");
    // A set of relative paths makes the comparison independent of the order in which the folder is
    // walked. It shows added or removed entries, not changed contents.
    const auto names_in = [](const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.insert(entry.path().lexically_relative(folder).string());
        return names;
    };
    const auto game_before = names_in(*game_dir);
    const fs::path own_log = root / (installer_path().filename().string() + ".log");
    for (const fs::path& shim : {shims / "relay" / "java", shims / "shim" / "java", script}) {
        SCOPED_TRACE(shim.string());
        // Without this removal the second shim would find the stored profile, and the installer
        // would not run again. The log goes too, because one left from the previous turn would
        // pass the check.
        fs::remove(stored_path());
        fs::remove(own_log);
        instances::Instance pinned = instance("forge", forge_version);
        pinned.java_path = shim.string();
        Run run = install(pinned);
        ASSERT_TRUE(run.outcome) << run.failure();
        std::string command, cwd;
        for (const std::string& line : record()) {
            if (line.starts_with("command=")) command = line.substr(8);
            if (line.starts_with("cwd=")) cwd = line.substr(4);
        }
        // The expected value is the resolved path, so a process started through the shim or
        // through the link's own name would not match.
        EXPECT_EQ(command, java_on_path());
        EXPECT_EQ(fs::path(cwd), root);
        EXPECT_EQ(read_file(own_log), "installer's own log\n");
        EXPECT_EQ(names_in(*game_dir), game_before);
    }
}

TEST_F(InstallerTest, TheInstallerDownloadIsCheckedBeforeAnythingRuns) {
    // The jar is valid in every case, so a refusal comes from what is served around it.
    const std::string jar = installer_jar(writes(), carried_document());
    // The serve functions capture the jar by reference and run inside the loop, just before their
    // own installation.
    struct Case {
        std::string name;
        std::function<void()> serve;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"an empty checksum file", [&] { serve_forge(jar, " \n"); }, "공식 로더 설치 파일의 체크섬 또는 크기 확인 실패"},
        {"a short checksum", [&] { serve_forge(jar, std::string(39, 'a')); }, "공식 로더 설치 파일의 체크섬 또는 크기 확인 실패"},
        {"a checksum with a non-hex digit",
         [&] { serve_forge(jar, std::string(39, 'a') + "z"); }, "공식 로더 설치 파일의 체크섬 또는 크기 확인 실패"},
        {"no length on HEAD",
         [&] {
             // The handler is set after serve_forge() so that it replaces the answer for the jar
             // alone, while the version list and the checksum stay valid.
             serve_forge(jar);
             // A chunked reply carries no Content-Length, so the size is unknown before the
             // download.
             fake.handle(installer_url(), [](const fakes::FakeRequest&) {
                 return fakes::FakeReply{.body = "", .chunked = true};
             });
         },
         "공식 로더 설치 파일 크기를 확인하지 못했습니다."},
        {"a size above the limit",
         [&] {
             serve_forge(jar);
             fake.handle(installer_url(), [](const fakes::FakeRequest&) {
                 // 64 MiB is 67108864 bytes, so the header claims one byte more than that. The
                 // size is refused from the header, and no body of that length has to be sent.
                 return fakes::FakeReply{.headers = {{"Content-Length", "67108865"}}};
             });
         },
         "공식 로더 설치 파일의 체크섬 또는 크기 확인 실패"},
        {"a published checksum the file does not have", [&] { serve_forge(jar, fixture_sha1("other") + "\n"); }, "?"},
    };
    for (const Case& c : cases) {
        c.serve();
        Run run = install_forge();
        ASSERT_FALSE(run.outcome) << c.name;
        // The question mark stands for a failure whose sentence is not compared. The case still
        // has to fail, run nothing and store nothing.
        if (c.failure != "?") {
            EXPECT_EQ(run.failure(), c.failure) << c.name;
        }
        EXPECT_FALSE(fs::exists(root / kRunRecord)) << c.name;
        EXPECT_FALSE(fs::exists(stored_path())) << c.name;
    }
    // A version the list does not offer fails before the installer is asked for.
    serve_forge(jar);
    // The earlier cases already asked for the checksum, so the count is compared with its value
    // from before this attempt and not with zero.
    const std::size_t asked = fake.request_count(installer_url() + ".sha1");
    EXPECT_EQ(install(instance("forge", fx.id + "-47.0.1")).failure(), "선택한 Minecraft 버전에 해당 로더 버전이 없습니다.");
    EXPECT_EQ(fake.request_count(installer_url() + ".sha1"), asked);
    // The stub is put there for an installer's run, so its absence after all these refusals shows
    // that none got that far.
    EXPECT_FALSE(fs::exists(root / "launcher_profiles.json"));

    EXPECT_EQ(loaders::installer_url("neoforge", "20.1.5").value(),
              "https://maven.neoforged.net/releases/net/neoforged/neoforge/20.1.5/neoforge-20.1.5-installer.jar");
    // A version becomes part of the address, and ".." would climb out of its folder, so it gives
    // an error and no address.
    EXPECT_FALSE(loaders::installer_url("forge", ".."));
}

TEST_F(InstallerTest, ACancelEndsEveryRequestForTheInstaller) {
    const std::string jar = installer_jar(writes(), carried_document());
    // This adapter gives cancel_while_silent() an installation that needs nothing but the hook it
    // wants to run beside it.
    const auto install_with = [this](const std::function<void(downloads::JobControl&)>& hook) {
        return install(instance("forge", forge_version), hook);
    };
    // The version list, the installer's checksum file and its HEAD: each host goes quiet.
    for (const std::string& url : {kForgeMaven + std::string(loaders::kForgeMetadataPath),
                                   installer_url() + ".sha1", installer_url()}) {
        // The whole host is served afresh in each turn, so the address under test is the one that
        // stays silent.
        serve_forge(jar);
        Run run = vt::cancel_while_silent<Run>(fake, url, install_with);
        EXPECT_EQ(run.failure(), "작업이 취소되었습니다.") << url;
    }
    // All three requests come before the jar's download, so a cancel during any of them must leave
    // no file behind.
    EXPECT_FALSE(fs::exists(installer_path()));
}

TEST_F(InstallerTest, FailedRunsEndWithTheirSentenceAndStoreNothing) {
    // The plan is taken by value, so each call works on a copy and calls can be nested to remove
    // several keys.
    auto without = [&](std::vector<std::pair<std::string, std::string>> plan, const std::string& key) {
        std::erase_if(plan, [&](const auto& p) { return p.first == key; });
        return plan;
    };
    std::vector<std::pair<std::string, std::string>> exit_2 = writes(), signal = writes();
    exit_2.push_back({"exit", "2"});
    signal.push_back({"end", "signal"});
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> plan;
        std::string failure;
    };
    // A process ended by a signal has no exit code, hence None where the other case has Some(2).
    // The third installer ends normally but leaves out a library, so it fails later, in the
    // library step. It stays last because the checks after the loop look at its profile and its
    // record.
    const std::vector<Case> cases = {
        {"exit 2", exit_2, "forge 설치에 실패했습니다 (종료 코드 Some(2)). 실행 로그에서 로더 설치 로그를 확인해 주세요."},
        {"a signal", signal, "forge 설치에 실패했습니다 (종료 코드 None). 실행 로그에서 로더 설치 로그를 확인해 주세요."},
        {"a generated library missing", without(without(writes(), "write.1"), "text.1"),
         "로더 라이브러리 설치 실패: " + (root / "libraries" / generated_path).string()},
    };
    write_file(root / "launcher_profiles.json", "{\"mine\": true}");
    for (const Case& c : cases) {
        // The first two plans write the generated library before they fail. If it stayed, the
        // third case would find it and succeed.
        fs::remove_all(root / "libraries");
        fs::remove(stored_path());
        serve_plan(c.plan);
        Run run = install_forge();
        EXPECT_EQ(run.failure(), c.failure) << c.name;
        EXPECT_TRUE(fs::exists(log_of(run))) << c.name;
    }
    // The library step fails after the profile was stored; the failed runs stored nothing.
    EXPECT_TRUE(fs::exists(stored_path()));
    // The user's launcher_profiles.json is what the installers saw, and stays as it was.
    const std::vector<std::string> last_run = record();
    EXPECT_NE(std::ranges::find(last_run, "stub={\"mine\": true}"), last_run.end());
    EXPECT_EQ(read_file(root / "launcher_profiles.json"), "{\"mine\": true}");
}

TEST_F(InstallerTest, ACancelTakesEffectWhenTheInstallerHasEnded) {
    std::vector<std::pair<std::string, std::string>> plan = writes();
    plan.push_back({"sleep", "1500"});
    serve_plan(plan);
    Run run = install(instance("forge", forge_version), [&](downloads::JobControl& control) {
        // The record appears once the installer is running, and the plan's sleep keeps it running.
        // The wait is at most 3000 times 10 ms, about 30 seconds, after which the cancel is sent
        // anyway and the test cannot hang here.
        for (int i = 0; i < 3000 && !fs::exists(root / kRunRecord); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        control.cancelled = true;
    });
    EXPECT_EQ(run.failure(), "작업이 취소되었습니다.");
    // The installer ran to its end and nothing was stored after it.
    EXPECT_NE(read_file(log_of(run)).find("done\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(stored_path()));
}

TEST_F(InstallerTest, AnInstallerThatNeverEndsIsKilledAtTheLimit) {
    std::vector<std::pair<std::string, std::string>> plan = writes();
    plan.push_back({"end", "hang"});
    serve_plan(plan);
    // The limit has to leave Java enough time to start and record its pid, or there would be no
    // process to look for below.
    time_limit = std::chrono::seconds(5);
    Run run = install_forge();
    EXPECT_EQ(run.failure(), loaders::message::installer_timed_out);
    pid_t pid = 0;
    for (const std::string& line : record())
        if (line.starts_with("pid=")) pid = std::stoi(line.substr(4));
    // Zero means that no pid line was recorded. The test stops here, because process_gone() would
    // otherwise be asked about no real process.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(vt::process_gone(pid));
    // The lock is free again.
    EXPECT_TRUE(core->install_lock->try_acquire());
}

TEST_F(InstallerTest, AnOldForgeInstallerIsInstalledWithoutRunningIt) {
    const std::string coordinate = "net.minecraftforge:forge:" + forge_version;
    // The tweaker class in this jar is the one named in the profile's minecraftArguments, and the
    // jar itself is carried inside the installer under the profile's filePath.
    const std::string universal = vt::make_zip(
        {{"net/minecraftforge/fml/common/launcher/FMLTweaker.class", "class"}, {"binpatches.pack.lzma", "patches"}});
    // This is the Maven path of the coordinate used below: net.minecraft:launchwrapper:1.12
    // becomes group folders, name, version and then name-version.jar.
    const std::string wrapper_path = "net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar";
    const std::string wrapper_body = "launch wrapper";
    // Old installers name the old Forge file host over plain HTTP.
    const std::string scala_path = "org/scala-lang/scala-library/2.11.1/scala-library-2.11.1.jar";
    const std::string scala_body = "scala library";
    // The old form keeps the install data and the version document in one file. The first library
    // has no address because the installer carries it, and the other two give a host and a
    // checksum. One host ends in a slash and one does not, so joining has to handle both.
    const json profile = {
        {"install",
         {{"minecraft", fx.id},
          {"path", coordinate},
          {"filePath", "forge-" + forge_version + "-universal.jar"},
          {"target", profile_id}}},
        {"versionInfo",
         {{"id", profile_id},
          {"inheritsFrom", fx.id},
          {"mainClass", "net.minecraft.launchwrapper.Launch"},
          {"minecraftArguments", "--tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker"},
          {"libraries",
           {{{"name", coordinate}},
            {{"name", "net.minecraft:launchwrapper:1.12"},
             {"url", kForgeMaven},
             {"checksums", {fixture_sha1(wrapper_body)}}},
            {{"name", "org.scala-lang:scala-library:2.11.1"},
             {"url", "http://files.minecraftforge.net/maven/"},
             {"checksums", {fixture_sha1(scala_body)}}}}}}}};
    // The class in it would record a run, if anything ran it.
    const std::string jar = vt::make_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: FakeInstaller\n"},
                                          {"FakeInstaller.class", file_bytes(classes_->path() / "FakeInstaller.class")},
                                          {"install_profile.json", profile.dump()},
                                          {"forge-" + forge_version + "-universal.jar", universal}});
    serve_forge(jar);
    fake.serve(kForgeMaven + "/" + wrapper_path, wrapper_body);
    // The profile names the old host, but the file is served under the Maven origin, so the
    // installation has to translate the address to find it.
    fake.serve(kForgeMaven + "/" + scala_path, scala_body);
    Run run = install_forge();
    ASSERT_TRUE(run.outcome) << run.failure();
    EXPECT_TRUE(run.saw("구형 Forge 클라이언트 라이브러리 확인 중"));
    EXPECT_FALSE(run.saw("공식 로더 설치 프로그램 처리 중. 취소는 현재 처리 후 적용됩니다."));
    EXPECT_FALSE(fs::exists(root / kRunRecord));
    EXPECT_FALSE(fs::exists(root / "launcher_profiles.json"));
    // A run would have left a record, a stub and a log. Checking all three rules out a run that
    // failed halfway.
    EXPECT_FALSE(fs::exists(root / "logs" / ("loader-0f8fad5b-d9cb-469f-a165-70867728950e-" + run.job_id + ".log")));
    const json stored = json::parse(read_file(stored_path()));
    // Index 0 is the Forge entry, which came in with a bare name. Its artifact was filled in from
    // the carried jar, so it has a digest and a path but no address.
    const json& artifact = stored["libraries"][0]["downloads"]["artifact"];
    EXPECT_EQ(artifact["url"], "");
    EXPECT_EQ(artifact["sha1"], fixture_sha1(universal));
    EXPECT_EQ(read_file(root / "libraries" / artifact["path"].get<std::string>()), universal);
    EXPECT_EQ(read_file(root / "libraries" / wrapper_path), wrapper_body);
    EXPECT_EQ(read_file(root / "libraries" / scala_path), scala_body);
}

// --- OptiFine

struct OptifineTest : InstallerTest {
    // The game version is a parameter so that a test can build an installer for a different game.
    // The jar has no manifest, so java -jar could not start it, and its class has to be called by
    // the bootstrap.
    std::string optifine_jar(const std::string& minecraft) const {
        return vt::make_zip(
            {{"optifine/Installer.class", file_bytes(classes_->path() / "optifine/Installer.class")},
             {"fake-optifine.properties", "version=OptiFine_" + fx.id + "_HD_U_I6\nminecraft=" + minecraft + "\n"}});
    }
    // The installer chosen in the dialog, imported under its hash.
    std::optional<loaders::LoaderVersion> choose(const std::string& bytes, vt::RecordingDialogs& dialogs) {
        write_file(dir / "OptiFine_HD_U_I6.jar", bytes);
        dialogs.answer = dir / "OptiFine_HD_U_I6.jar";
        auto chosen = app::choose_optifine_body(*core, dialogs);
        EXPECT_TRUE(chosen) << chosen.error().message;
        return chosen.value_or(std::nullopt);
    }
    std::string version_document(const std::string& id, const std::string& library) const {
        return json({{"id", id}, {"inheritsFrom", fx.id}, {"libraries", {{{"name", library}}}}}).dump();
    }
};

TEST_F(OptifineTest, ChoosingAnInstallerImportsItByItsHash) {
    vt::RecordingDialogs dialogs;
    const std::string bytes = optifine_jar(fx.id);
    auto chosen = choose(bytes, dialogs);
    ASSERT_TRUE(chosen);
    // The id is the SHA-256 of the file's bytes, and it serves as file name and as loader version.
    // The name the user saw survives only in the label.
    EXPECT_EQ(chosen->id, platform::digest_hex(platform::HashKind::sha256, bytes));
    EXPECT_EQ(chosen->label, "OptiFine_HD_U_I6.jar");
    EXPECT_EQ(read_file(root / "libraries/optifine/imports" / (chosen->id + ".jar")), bytes);
    EXPECT_EQ(dialogs.opened, std::vector<std::string>{"공식 OptiFine 설치 JAR 선택|OptiFine installer|jar"});

    // While data is protected a choice is refused, a cancel still answers none.
    core->protecting_data.raise();
    auto refused = app::choose_optifine_body(*core, dialogs);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.");
    // With data still protected, a dialog without an answer gives a plain none. The refusal
    // therefore applies only once a file has been picked.
    dialogs.answer.reset();
    auto cancelled = app::choose_optifine_body(*core, dialogs);
    // There are two layers: the outer one says that the call did not fail, the inner one that
    // nothing was chosen.
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);
}

TEST_F(OptifineTest, TheBootstrapRunsTheImportedInstallerAndTheNewestMatchingFolderIsTheProfile) {
    vt::RecordingDialogs dialogs;
    auto chosen = choose(optifine_jar(fx.id), dialogs);
    ASSERT_TRUE(chosen);
    // Folders are matched by this library name inside their document, so a similar folder name
    // alone is not enough.
    const std::string library = "optifine:OptiFine:" + fx.id + "_HD_U_I6";
    // An older folder that also matches, one for another library, a file that is no folder and a
    // folder without a document.
    const std::string older = fx.id + "-OptiFine_HD_U_I5";
    // The decoys carry ids that differ from the expected one, so a wrong pick shows in the stored
    // id below.
    write_file(root / "versions" / older / (older + ".json"), version_document(older, library));
    const std::string other = fx.id + "-OPTIFINE_other";
    write_file(root / "versions" / other / (other + ".json"), version_document("zzz", "optifine:OptiFine:other"));
    write_file(root / "versions/optifine.json", version_document("zzzz", library));
    fs::create_directories(root / "versions/optifine-without-document");

    Run run = install(instance("optifine", chosen->id));
    ASSERT_TRUE(run.outcome) << run.failure();
    // The file name holds the first 16 of the 64 hex digits of the installer's hash.
    const std::string stored_name = "optifine-" + fx.id + "-" + chosen->id.substr(0, 16) + ".json";
    const json stored = json::parse(read_file(root / "versions/launcher-profiles" / stored_name));
    EXPECT_EQ(stored["id"], fx.id + "-OptiFine_HD_U_I6");
    const std::string log = read_file(log_of(run));
    // This line is how the bootstrap tells the launcher which library version it installed.
    // optifine_library_version() reads it back from the log.
    EXPECT_NE(log.find("VARUNO_OPTIFINE_LIBRARY_VERSION=" + fx.id + "_HD_U_I6\n"), std::string::npos);
    // The class written for the run is the embedded one, built for Java 8 (class-file major 52).
    const std::string written = read_file(root / "downloads/tools/OptiFineBootstrap.class");
    EXPECT_EQ(written, loaders::optifine_bootstrap_class());
    // A class file begins with four magic bytes, then two for the minor and two for the major
    // version, high byte first. Index 7 is the low byte of the major version, so eight bytes must
    // be present before it is read.
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(static_cast<unsigned char>(written[7]), 52);
}

TEST_F(OptifineTest, TheBootstrapClassIsNeverWrittenThroughALink) {
    vt::RecordingDialogs dialogs;
    auto chosen = choose(optifine_jar(fx.id), dialogs);
    ASSERT_TRUE(chosen);
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    write_file(elsewhere / "OptiFineBootstrap.class", "someone else's file");
    const fs::path tools = root / "downloads/tools";
    // The tools folder as a link to another folder, then the class file as a link to another file.
    fs::create_directories(tools.parent_path());
    fs::create_directory_symlink(elsewhere, tools);
    EXPECT_EQ(install(instance("optifine", chosen->id)).failure(), platform::kLinkPathMessage);
    // Removing a symbolic link deletes the link and leaves its target alone, so the file in
    // elsewhere is still there for the second half.
    fs::remove(tools);
    fs::create_directories(tools);
    fs::create_symlink(elsewhere / "OptiFineBootstrap.class", tools / "OptiFineBootstrap.class");
    EXPECT_EQ(install(instance("optifine", chosen->id)).failure(), platform::kLinkPathMessage);
    EXPECT_EQ(read_file(elsewhere / "OptiFineBootstrap.class"), "someone else's file");
    // Exactly one entry means that no temporary file was left on the other side of the link
    // either.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

TEST_F(OptifineTest, ImportedInstallersAreCheckedBeforeAndAfterTheirRun) {
    vt::RecordingDialogs dialogs;
    // The installer is built for another game version, so even the correct id fails, though only
    // after the run has begun.
    auto chosen = choose(optifine_jar("other-1.0"), dialogs);
    ASSERT_TRUE(chosen);
    std::string upper = chosen->id;
    // toupper() is undefined for negative values, so the character goes through unsigned char
    // first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The same bytes under the upper-case name: the digest is written in lower case.
    const fs::path imports = root / "libraries/optifine/imports";
    fs::copy_file(imports / (chosen->id + ".jar"), imports / (upper + ".jar"));
    // The first three ids have the wrong form: 63 digits, 65 digits, and 64 characters with a g
    // among them. The upper-case id has the right form and its file exists, so it fails later,
    // when the digest is compared.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {chosen->id.substr(1), "OptiFine 설치 파일을 가져와 주세요."},
        {chosen->id + "0", "OptiFine 설치 파일을 가져와 주세요."},
        {std::string(63, 'a') + "g", "OptiFine 설치 파일을 가져와 주세요."},
        {upper, "OptiFine 가져온 파일이 손상되었습니다. 다시 가져와 주세요."},
        // The installer is for another game version: the bootstrap refuses it.
        {chosen->id, "optifine 설치에 실패했습니다 (종료 코드 Some(1)). 실행 로그에서 로더 설치 로그를 확인해 주세요."},
    };
    for (const auto& [version, failure] : cases) EXPECT_EQ(install(instance("optifine", version)).failure(), failure) << version;
    EXPECT_FALSE(fs::exists(root / "versions/launcher-profiles"));

    // The first log shows that the first match wins and that the line ending is cut off, CR
    // included, while the trailing space stays. A last line without a newline counts. A space
    // before the marker means that the line does not match.
    const std::vector<std::pair<std::string, std::string>> logs = {
        {"a\r\nVARUNO_OPTIFINE_LIBRARY_VERSION=1 x \r\nVARUNO_OPTIFINE_LIBRARY_VERSION=2\n", "1 x "},
        {"VARUNO_OPTIFINE_LIBRARY_VERSION=3", "3"},
        {" VARUNO_OPTIFINE_LIBRARY_VERSION=4\n", ""},
    };
    for (const auto& [log, version] : logs) {
        auto read = loaders::optifine_library_version(log);
        // An empty expected version marks the log that must give an error.
        if (version.empty()) {
            EXPECT_EQ(read.error().message, "OptiFine 버전 확인 실패");
        } else {
            EXPECT_EQ(read.value_or(""), version);
        }
    }
}

// --- the whole road

TEST_F(InstallerTest, AForgeInstancePreparesThroughTheDispatcher) {
    serve_plan(writes());
    instances::Instance i = instance("forge", forge_version);
    // A fresh id replaces the fixed one, so the log's name is put together below and not taken
    // from log_of().
    i.id = platform::new_uuid_v4();
    // Here the job is created and run by the application's own dispatcher, so this covers the
    // wiring that install() bypasses when it calls the loader directly.
    auto job = vt::prepare_through_dispatcher(core, i);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, "completed") << job->message;
    EXPECT_EQ(read_file(root / "libraries" / generated_path), generated_body);
    EXPECT_EQ(read_file(root / "libraries" / fmlcore_path), fmlcore_body);
    EXPECT_TRUE(fs::exists(stored_path()));
    EXPECT_TRUE(fs::exists(root / "logs" / ("loader-" + i.id + "-" + job->id + ".log")));
}

}  // namespace
