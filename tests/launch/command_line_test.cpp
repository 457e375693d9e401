// The game's command line from a version document, an instance and an account.
#include "launch/command_line.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using nlohmann::json;

namespace {

constexpr const char* kToken = "secret-access-token-7f3a";

nlohmann::json library(const std::string& name, const std::string& path) {
    return {{"name", name},
            {"downloads",
             {{"artifact",
               {{"path", path},
                {"url", "https://libraries.minecraft.net/" + path},
                {"sha1", "ab"},
                {"size", 1}}}}}};
}

// What one call is given; copied and changed by each case.
struct Inputs {
    fs::path dir;
    fs::path root = dir / "root";
    fs::path game = dir / "root/instances/i/minecraft";
    std::optional<fs::path> natives = dir / "root/instances/i/natives/job";
    instances::Instance instance;
    storage::Account account{"microsoft:abc", "Steve", "microsoft", "0123abcd", false};
    std::string token = kToken;
    nlohmann::json doc;

    explicit Inputs(fs::path folder) : dir(std::move(folder)) {
        instance.id = "i";
        instance.version = "1.20.1";
        instance.loader = "vanilla";
        instance.memory_mb = 2048;
        nlohmann::json mac_only = library("x:mac:1", "x/mac/1/mac-1.jar");
        mac_only["rules"] = {{{"action", "allow"}, {"os", {{"name", "osx"}}}}};
        doc = {
            {"id", "1.20.1"},
            {"type", "release"},
            {"mainClass", "net.minecraft.client.main.Main"},
            {"assetIndex", {{"id", "5"}}},
            {"libraries",
             {library("com.a:a:1", "com/a/a/1/a-1.jar"), mac_only,
              library("org.lwjgl:lwjgl:3.3.1:natives-linux", "org/lwjgl/n.jar"),
              library("com.b:b:1", "com/b/b/1/b-1.jar"),
              // The same library again in another version: one class-path entry per library.
              library("com.a:a:2", "com/a/a/2/a-2.jar")}},
            {"arguments",
             {{"jvm", {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}},
              {"game",
               {"--username", "${auth_player_name}", "--accessToken", "${auth_access_token}"}}}}};
    }

    std::string r(const std::string& relative) const { return (root / relative).string(); }
    std::string classpath(const std::string& client = "1.20.1") const {
        return r("libraries/com/a/a/1/a-1.jar") + ":" + r("libraries/org/lwjgl/n.jar") + ":" +
               r("libraries/com/b/b/1/b-1.jar") + ":" +
               r("versions/" + client + "/" + client + ".jar");
    }
    Result<Args> build() const {
        return launch::build_launch_command(root, game, instance, doc, account, token, natives);
    }
};

struct CommandLine : ::testing::Test {
    vt::TempDir temp;
    Inputs base{temp.path()};
};

// The lists one after another.
Args cat(std::initializer_list<Args> parts) {
    Args all;
    for (const Args& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::string kMain = "net.minecraft.client.main.Main";
const Args kGameArgs = {"--username", "Steve", "--accessToken", kToken};
const Args kWindow = {"--width", "1280", "--height", "720"};
// What stands in for a missing jvm list.
Args legacy_jvm(const Inputs& f) {
    return {"-Djava.library.path=" + f.natives->string(), "-cp", f.classpath()};
}

}  // namespace

TEST_F(CommandLine, EveryPlaceholderHasItsValue) {
    // The two secrets only after their own flags.
    Args echo;
    for (const char* name :
         {"auth_player_name",  "version_name", "game_directory",      "assets_root",
          "assets_index_name", "auth_uuid",    "user_type",           "version_type",
          "natives_directory", "launcher_name", "launcher_version",   "classpath",
          "classpath_separator", "library_directory", "user_properties", "clientid",
          "auth_xuid",         "game_assets"})
        echo.push_back(std::string(name) + "=${" + name + "}");
    // A game word may be any text; a JVM argument is an option the rule keeps.
    for (const std::string& word : echo) base.doc["arguments"]["game"].push_back(word);
    base.doc["arguments"]["game"].push_back("--session");
    base.doc["arguments"]["game"].push_back("${auth_session}");
    const Inputs& b = base;
    auto args = b.build();
    ASSERT_TRUE(args) << args.error().message;
    // clang-format off
    EXPECT_EQ(*args, cat({{"-Xms1024M", "-Xmx2048M"}, legacy_jvm(b), {kMain}, kGameArgs,
                          {"auth_player_name=Steve", "version_name=1.20.1",
                           "game_directory=" + b.game.string(), "assets_root=" + b.r("assets"),
                           "assets_index_name=5", "auth_uuid=0123abcd",
                           "user_type=msa", "version_type=release",
                           "natives_directory=" + b.natives->string(),
                           "launcher_name=Varuno", "launcher_version=0.3.0",
                           "classpath=" + b.classpath(), "classpath_separator=:",
                           "library_directory=" + b.r("libraries"), "user_properties={}",
                           "clientid=", "auth_xuid=", "game_assets=" + b.r("assets/virtual/5"),
                           "--session", std::string("token:") + kToken + ":0123abcd"},
                          kWindow}));
    // clang-format on

    // Without a folder of the job's own, the version's natives folder; a snapshot document, one
    // without type or id; an offline profile's token; the client jar and libraries of an
    // imported version, whose natives stay the version's.
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        Args expected;
    } cases[] = {
        {"default natives",
         [](Inputs& f) { f.natives.reset(); },
         {"natives_directory=" + b.r("versions/1.20.1/natives")}},
        {"snapshot", [](Inputs& f) { f.doc["type"] = "snapshot"; }, {"version_type=snapshot"}},
        {"no type, no id",
         [](Inputs& f) {
             f.doc.erase("type");
             f.doc["id"] = 7;
         },
         {"version_type=release", "version_name=1.20.1"}},
        {"offline",
         [](Inputs& f) { f.token = "0"; },
         {"--accessToken", "0", "token:0:0123abcd", "user_type=msa"}},
        {"imported",
         [](Inputs& f) {
             f.instance.imported_version = "custom-9";
             f.natives.reset();
         },
         {"classpath=" + b.classpath("custom-9"),
          "library_directory=" + b.r("libraries/imported/custom-9"),
          "natives_directory=" + b.r("versions/1.20.1/natives")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs f = base;
        c.change(f);
        auto changed = f.build();
        ASSERT_TRUE(changed) << changed.error().message;
        for (const std::string& want : c.expected)
            EXPECT_NE(std::find(changed->begin(), changed->end(), want), changed->end()) << want;
    }
}

TEST_F(CommandLine, ArgumentOrderAndForms) {
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        std::function<Args(const Inputs&)> expected;
    } cases[] = {
        {"512 MiB", [](Inputs& f) { f.instance.memory_mb = 512; },
         [](const Inputs& f) {
             return cat({{"-Xms512M", "-Xmx512M"}, legacy_jvm(f), {kMain}, kGameArgs, kWindow});
         }},
        {"1024 MiB, the user's own arguments unexpanded",
         [](Inputs& f) {
             f.instance.memory_mb = 1024;
             f.instance.jvm_args = {"-Dx=${not_a_placeholder}", "-XX:+UseG1GC"};
         },
         [](const Inputs& f) {
             return cat({{"-Xms1024M", "-Xmx1024M", "-Dx=${not_a_placeholder}", "-XX:+UseG1GC"},
                         legacy_jvm(f),
                         {kMain},
                         kGameArgs,
                         kWindow});
         }},
        // Without a jvm list the legacy pair stands in for it; fullscreen keeps the size and
        // comes last.
        {"4096 MiB, no jvm list, fullscreen",
         [](Inputs& f) {
             f.instance.memory_mb = 4096;
             f.doc["arguments"].erase("jvm");
             f.instance.display = {.width = 1920, .height = 1080, .fullscreen = true};
         },
         [](const Inputs& f) {
             return cat({{"-Xms1024M", "-Xmx4096M"},
                         legacy_jvm(f),
                         {kMain},
                         kGameArgs,
                         {"--width", "1920", "--height", "1080", "--fullscreen"}});
         }},
        // The older document: one argument per word, whatever white space separates them.
        {"legacy",
         [](Inputs& f) {
             f.doc.erase("arguments");
             f.doc["minecraftArguments"] =
                 "  --username ${auth_player_name}\t--session ${auth_session}\n\n--gameDir\r\n"
                 "${game_directory}\u3000--assetsDir ${game_assets}  ";
             f.token = "0";
         },
         [](const Inputs& f) {
             return cat({{"-Xms1024M", "-Xmx2048M"},
                         legacy_jvm(f),
                         {kMain},
                         {"--username", "Steve", "--session", "token:0:0123abcd", "--gameDir",
                          f.game.string(), "--assetsDir", f.r("assets/virtual/5")},
                         kWindow});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs f = base;
        c.change(f);
        auto args = f.build();
        ASSERT_TRUE(args) << args.error().message;
        EXPECT_EQ(*args, c.expected(f));
    }
}

TEST_F(CommandLine, RefusalsNameNoSecret) {
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        std::string sentence;
    } cases[] = {
        {"no mainClass", [](Inputs& f) { f.doc.erase("mainClass"); }, "메인 클래스 누락"},
        {"mainClass not text", [](Inputs& f) { f.doc["mainClass"] = 1; }, "메인 클래스 누락"},
        {"no assetIndex", [](Inputs& f) { f.doc.erase("assetIndex"); }, "에셋 ID 누락"},
        {"assetIndex id not text", [](Inputs& f) { f.doc["assetIndex"]["id"] = 5; },
         "에셋 ID 누락"},
        {"no argument form", [](Inputs& f) { f.doc["arguments"].erase("game"); },
         "이 구버전의 실행 인자 형식은 아직 지원하지 않습니다."},
        {"malformed entry",
         [](Inputs& f) {
             f.doc["arguments"]["game"].push_back({{"x", 1}});
         },
         "잘못된 실행 인자 형식"},
        {"unknown placeholder",
         [](Inputs& f) { f.doc["arguments"]["game"].push_back("${quickPlayPath}"); },
         "지원하지 않는 실행 인자가 있습니다."},
        {"no libraries", [](Inputs& f) { f.doc.erase("libraries"); }, "라이브러리 목록 누락"},
        {"':' in the data root", [](Inputs& f) { f.root = f.dir / "a:b"; },
         "게임 데이터 경로에 클래스 경로 구분자(:)를 사용할 수 없습니다."},
        {"'${' in the data root", [](Inputs& f) { f.root = f.dir / "${x}"; },
         "지원하지 않는 실행 인자가 있습니다."},
        // A value is never expanded again, so the token cannot be pulled into a path argument.
        {"a value holding a placeholder",
         [](Inputs& f) {
             f.game = f.dir / "${auth_access_token}";
             f.doc["arguments"]["game"].push_back("${game_directory}");
         },
         "지원하지 않는 실행 인자가 있습니다."},
        {"unsafe client jar", [](Inputs& f) { f.instance.imported_version = "../x"; },
         "저장 경로를 벗어날 수 없습니다."},
        {"unsafe version", [](Inputs& f) { f.instance.version = "a\\b"; },
         "안전하지 않은 파일 경로입니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs f = base;
        c.change(f);
        auto args = f.build();
        ASSERT_FALSE(args);
        EXPECT_EQ(args.error().message, c.sentence);
        EXPECT_EQ(args.error().message.find(kToken), std::string::npos);
    }
}

// Whatever road brought the document (a version and its loader profile, an imported
// installation's plain lists, a custom version stored by an earlier build, the older single
// text), the line refuses what the launch-argument rule refuses, with its sentence inside one
// that names the version and says what to do, and fills the token in only after its own flag.
TEST_F(CommandLine, WhatTheArgumentRuleRefusesNeverRuns) {
    const std::string account = "계정·저장 경로를 덮어쓰는 실행 구성은 가져오지 않습니다.";
    const json windows_only = {{"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}},
                               {"value", "-Dhttp.agent=${auth_access_token}"}};
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        std::string sentence;  // empty: the line is built
    } cases[] = {
        {"the token in a JVM property",
         [](Inputs& f) { f.doc["arguments"]["jvm"].push_back("-Dhttp.agent=${auth_access_token}"); },
         account},
        {"the session in a JVM property",
         [](Inputs& f) { f.doc["arguments"]["jvm"].push_back("-Dx=${auth_session}"); }, account},
        {"the token after another flag",
         [](Inputs& f) {
             for (const char* a : {"--versionType", "${auth_access_token}"})
                 f.doc["arguments"]["game"].push_back(a);
         },
         account},
        {"the session joined to another flag",
         [](Inputs& f) { f.doc["arguments"]["game"].push_back("--version=${auth_session}"); },
         account},
        {"the token in the older single text",
         [](Inputs& f) {
             f.doc["arguments"].erase("game");
             f.doc["minecraftArguments"] =
                 "--username ${auth_player_name} --versionType ${auth_access_token}";
         },
         account},
        {"the session word after a flag",
         [](Inputs& f) {
             f.doc["arguments"].erase("game");
             f.doc["minecraftArguments"] = "--gameDir ${game_directory} ${auth_session}";
         },
         account},
        {"a rule for another system never places its value",
         [&](Inputs& f) { f.doc["arguments"]["jvm"].push_back(windows_only); }, ""},
        {"a log written to a file",
         [](Inputs& f) { f.doc["arguments"]["jvm"].push_back("-Xlog:gc:file=saves/gc.log::filecount=0"); },
         "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        {"a command run on an error",
         [](Inputs& f) { f.doc["arguments"]["jvm"].push_back("-XX:OnOutOfMemoryError=sh"); },
         "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        {"a proxy",
         [](Inputs& f) { f.doc["arguments"]["jvm"].push_back("-Dhttp.proxyHost=proxy.example"); },
         "자동 서버 접속·프록시 인자는 가져오지 않습니다."},
        {"remote management",
         [](Inputs& f) { f.doc["arguments"]["jvm"].push_back("-Dcom.sun.management.jmxremote"); },
         "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        {"an absolute path",
         [](Inputs& f) { f.doc["arguments"]["jvm"].push_back("-Dx=\"/home/u/.bashrc\""); },
         "원본 PC의 절대 경로가 들어간 실행 인자는 가져오지 않습니다."},
        {"a protected flag taken over",
         [](Inputs& f) {
             for (const char* a : {"--gameDir", "saves"}) f.doc["arguments"]["game"].push_back(a);
         },
         account},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs f = base;
        c.change(f);
        auto args = f.build();
        if (c.sentence.empty()) {
            EXPECT_TRUE(args) << args.error().message;
            continue;
        }
        ASSERT_FALSE(args);
        EXPECT_EQ(args.error().message, "버전 '1.20.1'의 실행 인자를 사용할 수 없습니다: " +
                                            c.sentence + " 버전을 삭제하거나 다시 가져와 주세요.");
    }

    // The oldest documents give the session as their second word.
    Inputs oldest = base;
    oldest.doc["arguments"].erase("game");
    oldest.doc["minecraftArguments"] =
        "${auth_player_name} ${auth_session} --gameDir ${game_directory} --assetsDir ${game_assets}";
    auto args = oldest.build();
    ASSERT_TRUE(args) << args.error().message;
    const auto main = std::find(args->begin(), args->end(), kMain);
    ASSERT_NE(main, args->end());
    EXPECT_EQ(*(main + 1), "Steve");
    EXPECT_EQ(*(main + 2), std::string("token:") + kToken + ":0123abcd");
}

TEST(InstanceNativesDir, TakesUuidJobIdsOnly) {
    vt::TempDir dir;
    storage::StoragePaths paths{dir / "root", dir / "home"};
    instances::Instance instance;
    instance.id = "7d1f0c52-4c7e-4a55-9d0e-8f6f4c3b2a10";
    const std::string job = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    for (const std::string& name :
         std::vector<std::string>{job, "3F2504E04F8941D39A0C0305E82C3301", "{" + job + "}"}) {
        auto folder = launch::instance_natives_dir(paths, instance, name);
        ASSERT_TRUE(folder) << name << ": " << folder.error().message;
        EXPECT_EQ(*folder, paths.data_root / "instances" / instance.id / "natives" / name);
    }
    for (const std::string& name : std::vector<std::string>{
             "", "job", "..", "../../x", "3f2504e0-4f89-41d3-9a0c-0305e82c330", job + "/x"}) {
        auto folder = launch::instance_natives_dir(paths, instance, name);
        EXPECT_FALSE(folder) << name;
    }
    // The reader takes the URN form, but a colon is no part of a safe folder name.
    EXPECT_EQ(launch::instance_natives_dir(paths, instance, "urn:uuid:" + job).error().message,
              "안전하지 않은 파일 경로입니다.");
}
