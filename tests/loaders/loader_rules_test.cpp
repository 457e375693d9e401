/*
 * These tests call the loader functions directly with values built in memory and compare the
 * result, or the Korean failure text, with what is expected. They run from names to whole
 * documents: version texts and Maven names turned into paths, a loader profile merged over a base
 * version, then Fabric's loader list, a single loader entry and a server profile. Most tests are
 * tables in which an empty string stands for failure or for success, depending on the table, so
 * read the loop below a table before adding a row. Small builders such as lib and fabric_entry
 * supply the JSON, and nothing is fetched or written to disk.
 */
#include <gtest/gtest.h>

#include "instances/instance_record.hpp"
#include "loaders/fabric_checks.hpp"
#include "loaders/loader_versions.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/merge_profile.hpp"
#include "support/testing.hpp"

using namespace varuno;
using nlohmann::json;

namespace {

const std::string kBadVersion = "로더 버전 형식이 올바르지 않습니다.";
const std::string kBadMaven = "Maven 라이브러리 이름 형식 오류";

// Folds a Status into one string, empty for success, so that a table can hold the expected outcome
// in a single column. A failure whose message was empty would look like success here.
std::string failure_of(const Status& s) { return s ? std::string() : s.error().message; }

TEST(LoaderNames, VersionTextsAndPathSegments) {
    struct Case {
        std::string text;
        bool valid;
        std::string segment;  // when valid and usable in a path
    };
    // The limit is 140 characters: 140 pass and 141 fail. A space and a plus are valid but get
    // percent-escaped in the segment, so 1.14 Pre-Release 1 becomes 1.14%20Pre-Release%201. One
    // dot and two dots pass the text check yet give no segment, because as path parts they would
    // mean the current and the parent folder; three dots are an ordinary name.
    const std::vector<Case> cases = {
        {"1.20.1", true, "1.20.1"},
        {"1.14 Pre-Release 1", true, "1.14%20Pre-Release%201"},
        {"0.14.21+build.3", true, "0.14.21%2Bbuild.3"},
        {"a_b-c", true, "a_b-c"},
        {std::string(140, 'a'), true, std::string(140, 'a')},
        {std::string(141, 'a'), false, ""},
        {"", false, ""},
        {"1.20/1", false, ""},
        {"1:2", false, ""},
        {"1.20\n", false, ""},
        {"버전", false, ""},
        {".", true, ""},
        {"..", true, ""},
        {"...", true, "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loaders::check_version_text(c.text).has_value(), c.valid) << c.text;
        auto segment = loaders::version_path_segment(c.text);
        // An empty segment covers both the invalid texts and the two dot names, so this branch
        // depends on the segment column and not on valid. ASSERT leaves the test before error()
        // could be read from a result that holds a value.
        if (c.segment.empty()) {
            ASSERT_FALSE(segment) << c.text;
            EXPECT_EQ(segment.error().message, kBadVersion);
        } else {
            // The fallback "?" is no expected segment in the table, so an unexpected failure shows
            // up as a mismatch without reading a value that is not there.
            EXPECT_EQ(segment.value_or("?"), c.segment);
        }
    }
}

TEST(LoaderNames, MavenPaths) {
    // Three or four non-empty parts are accepted. Dots in the group become folders, and a fourth
    // part goes after the version in the file name alone: g:a:1.0:natives gives folder g/a/1.0 and
    // file a-1.0-natives.jar. An empty path marks a name that must be refused, among them a
    // trailing colon, an @ suffix and a letter outside ASCII.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar"},
        {"org.lwjgl:lwjgl:3.3.1:natives-linux", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"},
        {"g:a:1.0:natives", "g/a/1.0/a-1.0-natives.jar"},
        {"a:b", ""},
        {"a:b:c:d:e", ""},
        {"a::c", ""},
        {"g:a:1.0@zip", ""},
        {"g:ä:1.0", ""},
        {"g:a:1.0:", ""},
    };
    for (const auto& [name, path] : cases) {
        auto got = loaders::maven_path(name);
        if (path.empty()) {
            ASSERT_FALSE(got) << name;
            EXPECT_EQ(got.error().message, kBadMaven);
        } else {
            EXPECT_EQ(got.value_or("?"), path);
        }
    }
}

TEST(LoaderNames, StoredProfilePaths) {
    const std::filesystem::path root = "/data";
    auto instance = [](json loader, std::string version = "1.20.1") {
        instances::Instance i;
        i.id = "i";
        i.version = std::move(version);
        i.loader = loader.at("loader").get<std::string>();
        // The field stays unset when the key is absent, which differs from an empty text: unset
        // asks the user to choose a loader version, while empty is reported as a malformed one.
        if (loader.contains("loader_version")) i.loader_version = loader["loader_version"].get<std::string>();
        return i;
    };
    // Gives the path or the failure text as one string. The two cannot be confused, since a path
    // here begins with /data.
    auto path = [&](const instances::Instance& i) {
        auto p = loaders::loader_profile_path(root, i);
        return p ? p->string() : p.error().message;
    };
    EXPECT_EQ(path(instance({{"loader", "fabric"}, {"loader_version", "0.15.11"}})),
              "/data/versions/launcher-profiles/fabric-1.20.1-0.15.11.json");
    EXPECT_EQ(path(instance({{"loader", "fabric"}})), "로더 버전을 선택해 주세요.");
    EXPECT_EQ(path(instance({{"loader", "fabric"}, {"loader_version", ""}})), kBadVersion);
    // The game version becomes part of the file name as well, so a slash in it is refused with the
    // same text as a bad loader version.
    EXPECT_EQ(path(instance({{"loader", "fabric"}, {"loader_version", "1"}}, "1.20/1")), kBadVersion);
    // For optifine the version is a 64-digit hash, of which the file name takes the first 16
    // characters. The shorter text below shares those 16 and differs after them, so both lead to
    // the same path.
    const std::string sha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    EXPECT_EQ(path(instance({{"loader", "optifine"}, {"loader_version", sha}})),
              "/data/versions/launcher-profiles/optifine-1.20.1-0123456789abcdef.json");
    EXPECT_EQ(path(instance({{"loader", "optifine"}, {"loader_version", "0123456789abcdefXX"}})),
              path(instance({{"loader", "optifine"}, {"loader_version", sha}})));
}

json lib(const std::string& name) { return {{"name", name}}; }

TEST(LoaderMerge, Cases) {
    // The last library has no name on purpose: it lets the cases show what happens to nameless
    // entries on both sides of a merge.
    const json newer_base = {{"id", "1.20.1"},
                             {"mainClass", "net.minecraft.client.main.Main"},
                             {"type", "release"},
                             {"assetIndex", {{"id", "5"}}},
                             {"libraries", {lib("org.ow2.asm:asm:9.3"), lib("org.lwjgl:lwjgl:3.3.1"),
                                            lib("org.lwjgl:lwjgl:3.3.1:natives-linux"), json::object()}},
                             {"arguments", {{"game", {"--username", "${auth_player_name}"}},
                                            {"jvm", {"-cp", "${classpath}"}}}}};
    // The old form keeps the game arguments in one string. The double space and the tab check that
    // splitting runs on stretches of whitespace and yields no empty arguments.
    const json older_base = {{"id", "1.12.2"},
                             {"mainClass", "net.minecraft.client.main.Main"},
                             {"libraries", json::array()},
                             {"minecraftArguments", "--username  ${auth_player_name}\t--version x"}};
    struct Case {
        std::string name;
        json base;
        json loader;
        json expected;  // the members compared, or a failure text
    };
    // Base libraries keep their order and the loader's follow them. The base's asm 9.3 is gone
    // because asm 9.6 has the same key once the version is left out.
    const json libs_after_fabric = {lib("org.lwjgl:lwjgl:3.3.1"), lib("org.lwjgl:lwjgl:3.3.1:natives-linux"),
                                    json::object(), lib("org.ow2.asm:asm:9.6"), lib("net.fabricmc:fabric-loader:0.15.11")};
    // A string in the last column is a failure text, an object lists just the members to compare.
    // In the second case the loader's nameless entry removes the base's, and lwjgl 3.3.2 replaces
    // lwjgl 3.3.1 but leaves its natives-linux entry, whose key differs. The inheritsFrom rows
    // show that the two ids must match as text: number 1 does not equal "1", while both being
    // absent counts as a match.
    const std::vector<Case> cases = {
        {"loader library shadows an older base one and comes last",
         newer_base,
         {{"inheritsFrom", "1.20.1"}, {"id", "fabric-loader"}, {"mainClass", "Knot"}, {"javaVersion", 99},
          {"libraries", {lib("org.ow2.asm:asm:9.6"), lib("net.fabricmc:fabric-loader:0.15.11")}}},
         {{"id", "fabric-loader"}, {"mainClass", "Knot"}, {"type", "release"}, {"libraries", libs_after_fabric},
          {"assetIndex", {{"id", "5"}}}}},
        {"nameless loader library removes nameless base ones; classifier keys differ",
         newer_base,
         {{"inheritsFrom", "1.20.1"}, {"libraries", {json::object(), lib("org.lwjgl:lwjgl:3.3.2")}}},
         {{"libraries", {lib("org.ow2.asm:asm:9.3"), lib("org.lwjgl:lwjgl:3.3.1:natives-linux"),
                         json::object(), lib("org.lwjgl:lwjgl:3.3.2")}}}},
        {"empty loader libraries and a null main class keep the base's",
         newer_base,
         {{"inheritsFrom", "1.20.1"}, {"mainClass", nullptr}, {"libraries", json::array()}},
         {{"mainClass", "net.minecraft.client.main.Main"}, {"libraries", newer_base["libraries"]}}},
        {"older base gets the default jvm list and its split game arguments",
         older_base,
         {{"inheritsFrom", "1.12.2"}, {"libraries", json::array()},
          {"arguments", {{"jvm", {"-Dx=1"}}, {"game", {"--tweak", {{"rules", json::array()}}}}}}},
         {{"minecraftArguments", "--username  ${auth_player_name}\t--version x"},
          {"arguments",
           {{"jvm", {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}", "-Dx=1"}},
            {"game", {"--username", "${auth_player_name}", "--version", "x", "--tweak", {{"rules", json::array()}}}}}}}},
        {"loader minecraftArguments drops the base game array, keeps jvm",
         newer_base,
         {{"inheritsFrom", "1.20.1"}, {"libraries", json::array()}, {"minecraftArguments", "--tweakClass x"}},
         {{"minecraftArguments", "--tweakClass x"}, {"arguments", {{"jvm", {"-cp", "${classpath}"}}}}}},
        {"loader jvm arguments are appended to the base's",
         newer_base,
         {{"inheritsFrom", "1.20.1"}, {"libraries", json::array()}, {"arguments", {{"jvm", {"-Dfabric=1"}}}}},
         {{"arguments", {{"game", {"--username", "${auth_player_name}"}}, {"jvm", {"-cp", "${classpath}", "-Dfabric=1"}}}}}},
        {"other game version", newer_base, {{"inheritsFrom", "1.19"}, {"libraries", json::array()}},
         "로더가 선택한 Minecraft 버전과 일치하지 않습니다."},
        {"no inheritsFrom against a base with an id", newer_base, {{"libraries", json::array()}},
         "로더가 선택한 Minecraft 버전과 일치하지 않습니다."},
        {"no inheritsFrom against a base without id", {{"libraries", json::array()}},
         {{"libraries", json::array()}, {"mainClass", "M"}}, {{"mainClass", "M"}}},
        {"number inheritsFrom is not the text id", {{"id", "1"}, {"libraries", json::array()}},
         {{"inheritsFrom", 1}, {"libraries", json::array()}}, "로더가 선택한 Minecraft 버전과 일치하지 않습니다."},
        {"loader without libraries", newer_base, {{"inheritsFrom", "1.20.1"}}, "로더 라이브러리 누락"},
        {"base without libraries", {{"id", "1.20.1"}}, {{"inheritsFrom", "1.20.1"}, {"libraries", json::array()}},
         "기본 라이브러리 누락"},
        {"base arguments of another shape", {{"id", "1"}, {"libraries", json::array()}, {"arguments", "x"}},
         {{"inheritsFrom", "1"}, {"libraries", json::array()}, {"arguments", {{"jvm", json::array()}}}},
         "기본 버전의 실행 인자 형식 오류"},
    };
    for (const Case& c : cases) {
        auto merged = loaders::merge_version_json(c.base, c.loader);
        if (c.expected.is_string()) {
            ASSERT_FALSE(merged) << c.name;
            EXPECT_EQ(merged.error().message, c.expected.get<std::string>()) << c.name;
            continue;
        }
        ASSERT_TRUE(merged) << c.name << ": " << merged.error().message;
        // The merged object is not const, so looking up an absent key yields null and the
        // comparison fails with a readable message. Members of the result that the case does not
        // list go unchecked.
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ((*merged)[key], value) << c.name << " " << key;
        EXPECT_FALSE(merged->contains("inheritsFrom")) << c.name;
        // The first case's loader carries javaVersion 99 and no base has one, so this proves that
        // the loader's value is not copied over.
        EXPECT_FALSE(merged->contains("javaVersion")) << c.name;
    }
}

TEST(LoaderMerge, LibraryKeys) {
    // The key is group, artifact and classifier with the version left out, which lets a loader
    // library replace another version of the same one. A name that is absent or not a string gives
    // "::", so such entries match one another during a merge.
    EXPECT_EQ(loaders::library_key(lib("org.ow2.asm:asm:9.6")), "org.ow2.asm:asm:");
    EXPECT_EQ(loaders::library_key(lib("org.lwjgl:lwjgl:3.3.1:natives-linux")), "org.lwjgl:lwjgl:natives-linux");
    EXPECT_EQ(loaders::library_key(lib("solo")), "solo::");
    EXPECT_EQ(loaders::library_key({{"name", 5}}), "::");
    EXPECT_EQ(loaders::library_key(json::object()), "::");
}

TEST(FabricChecks, LoaderVersions) {
    const std::string kRelease = "Fabric Loader 0.12.0 이후의 정식 버전을 선택해 주세요.";
    const std::string kGame = "Fabric 게임 버전 오류";
    // A release is exactly three plain numbers, at least 0.12.0, with no sign, leading zero or
    // suffix; 4294967296 is one more than 32 unsigned bits can hold. The game version may have 80
    // characters but not 81, and a space is refused here although check_version_text accepts it.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"1.20.1", "0.12.0", ""},         {"1.20.1", "1.0.0", ""},
        {"1.20.1", "0.11.7", kRelease},   {"1.20.1", "0.12", kRelease},
        {"1.20.1", "0.12.0.1", kRelease}, {"1.20.1", "00.12.0", kRelease},
        {"1.20.1", "0.12.0-beta", kRelease}, {"1.20.1", "0.14.21+build.3", kRelease},
        {"1.20.1", "0.4294967296.0", kRelease}, {"1.20.1", "+0.12.0", kRelease},
        {"1.20.1 pre", "0.12.0", kGame},  {std::string(81, '1'), "0.12.0", kGame},
        {std::string(80, '1'), "0.12.0", ""},
    };
    for (const auto& [game, loader, expected] : cases)
        EXPECT_EQ(failure_of(loaders::check_fabric_loader_version(game, loader)), expected) << game << " " << loader;
}

// stable is taken as JSON so that a caller can pass a value of another type. The game parameter
// fills the intermediary version, which is what the list check compares with the requested game.
json fabric_entry(const std::string& version, json stable, const std::string& game = "1.20.1") {
    return {{"loader", {{"version", version}, {"stable", stable}, {"maven", "net.fabricmc:fabric-loader:" + version}}},
            {"intermediary", {{"version", game}}}};
}

TEST(FabricChecks, ServerLoaderLists) {
    // Success becomes an array and failure a string, so one comparison covers both and neither can
    // pass for the other.
    auto listed = [](const json& list) {
        auto got = loaders::list_fabric_server_loaders(list, "1.20.1");
        return got ? json(*got) : json(got.error().message);
    };
    json unstable_bad = fabric_entry("x", false);
    json stable_nameless = {{"loader", {{"stable", true}}}};
    // Unstable entries, versions below 0.12.0 and versions with a build suffix are skipped without
    // an error, and the rest stay in the order given. The entry with version x does no harm
    // because it is unstable.
    EXPECT_EQ(listed({fabric_entry("0.15.11", true), unstable_bad, fabric_entry("0.11.0", true),
                      fabric_entry("0.14.21+build.3", true), fabric_entry("0.15.10", true)}),
              json({"0.15.11", "0.15.10"}));
    // A stable entry must have a version, or the whole list is refused. This one lacks the
    // intermediary part too, and it is the version that gets reported. json::array keeps a lone
    // entry wrapped in a list, since braces round a single json value may yield that value itself.
    EXPECT_EQ(listed(json::array({stable_nameless})), "Fabric Loader 버전 누락");
    EXPECT_EQ(listed(json::array({fabric_entry("0.15.11", true, "1.19")})), "Fabric 목록의 버전이 일치하지 않습니다.");
    EXPECT_EQ(listed({fabric_entry("0.15.11", true), fabric_entry("0.15.11", true)}), "중복 Fabric Loader 버전");
    EXPECT_EQ(listed(json::object()), "Fabric 목록 형식 오류");
    json many = json::array();
    // 2000 entries are accepted and one more is refused. The count covers entries that would be
    // skipped, as these are: the full list yields an empty result, not an error.
    for (int i = 0; i < 2000; ++i) many.push_back(fabric_entry("x", false));
    EXPECT_EQ(listed(many), json::array());
    many.push_back(fabric_entry("x", false));
    EXPECT_EQ(listed(many), "Fabric 목록 크기 초과");
}

TEST(FabricChecks, LoaderEntriesAndServerProfiles) {
    // The entry is marked unstable and is still accepted below: reading a single chosen entry
    // needs the stable member to be there, not to be true.
    json entry = fabric_entry("0.15.11", false);
    entry["launcherMeta"] = {{"mainClass", {{"server", loaders::kFabricServerMainClass}}}, {"min_java_version", 17}};
    auto java = [](const json& e) {
        auto got = loaders::read_fabric_loader_entry(e, "1.20.1", "0.15.11");
        return got ? json(*got) : json(got.error().message);
    };
    EXPECT_EQ(java(entry), 17);
    // 7 and 100 lie outside the accepted range of Java versions, and they are reported with the
    // same text as a requirement that is absent.
    for (int bad : {7, 100}) {
        json e = entry;
        e["launcherMeta"]["min_java_version"] = bad;
        EXPECT_EQ(java(e), "Fabric Java 요구사항 누락");
    }
    json other_main = entry;
    other_main["launcherMeta"]["mainClass"]["server"] = "Main";
    EXPECT_EQ(java(other_main), "Fabric 서버 실행 메타데이터가 일치하지 않습니다.");
    json no_stable = entry;
    no_stable["loader"].erase("stable");
    EXPECT_EQ(java(no_stable), "Fabric 서버 실행 메타데이터가 일치하지 않습니다.");

    const std::string maven(loaders::kFabricMavenBase);
    const json good = {{"id", "fabric-loader-0.15.11-1.20.1"},
                       {"inheritsFrom", "1.20.1"},
                       {"mainClass", loaders::kFabricServerMainClass},
                       {"libraries", {{{"name", "net.fabricmc:fabric-loader:0.15.11"}, {"url", maven}},
                                      {{"name", "net.fabricmc:intermediary:1.20.1"}, {"url", maven}}}}};
    auto check = [](const json& p) { return failure_of(loaders::check_fabric_server_profile(p, "1.20.1", "0.15.11")); };
    EXPECT_EQ(check(good), "");
    // Changes a fresh copy of the good profile, so a failure comes from that one change and the
    // cases do not affect each other.
    auto with = [&](const std::function<void(json&)>& change) {
        json p = good;
        change(p);
        return check(p);
    };
    const std::string kSource = "지원하지 않는 Fabric 서버 라이브러리 형식/출처";
    // The id must name the loader version first and the game version second; here the two are
    // swapped.
    EXPECT_EQ(with([](json& p) { p["id"] = "fabric-loader-1.20.1-0.15.11"; }),
              "Fabric 서버 프로필이 선택한 버전과 일치하지 않습니다.");
    EXPECT_EQ(with([](json& p) { p["libraries"] = json::object(); }), "Fabric 라이브러리 누락");
    EXPECT_EQ(with([](json& p) { p["libraries"] = json::array(); }), "Fabric 라이브러리 개수 오류");
    // 63 more on top of the 2 in the good profile make 65, which is too many. The added names are
    // distinct and use the accepted address, so the count alone is at fault.
    EXPECT_EQ(with([&](json& p) {
                  for (int i = 0; i < 63; ++i) p["libraries"].push_back({{"name", "g:a" + std::to_string(i) + ":1"}, {"url", maven}});
              }),
              "Fabric 라이브러리 개수 오류");
    EXPECT_EQ(with([](json& p) { p["libraries"][0].erase("name"); }), "Fabric 라이브러리 이름 오류");
    EXPECT_EQ(with([](json& p) { p["libraries"][0]["url"] = "https://maven.fabricmc.net"; }), kSource);
    // The mere presence of a downloads member is enough for refusal, even when it is empty.
    EXPECT_EQ(with([](json& p) { p["libraries"][0]["downloads"] = json::object(); }), kSource);
    // A repeated library is refused with the same text as one from a foreign source.
    EXPECT_EQ(with([](json& p) { p["libraries"].push_back(p["libraries"][0]); }), kSource);
    EXPECT_EQ(with([&](json& p) { p["libraries"][1]["name"] = "net.fabricmc:intermediary:1.19"; }),
              "Fabric Loader/매핑 버전이 일치하지 않습니다.");
}

}  // namespace
