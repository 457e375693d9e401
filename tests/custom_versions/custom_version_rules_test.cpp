// The custom version document rules and the reduction of full documents, as tables of cases:
// each input gives either its normalised document or the sentence it is refused with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "custom_versions/custom_version_review.hpp"
#include "custom_versions/custom_version_rules.hpp"
#include "platform/files.hpp"
#include "support/testing.hpp"

using namespace varuno;
using nlohmann::json;
namespace cv = varuno::custom_versions;

namespace {

struct Case {
    std::string name;
    json input;
    std::string expect;  // the normalised document as compact JSON, or the refusal sentence
};

json doc(json extra = json::object()) {
    json d = {{"id", "My pack"}, {"inheritsFrom", "1.20.1"}};
    d.update(extra);
    return d;
}
json game(json list) { return doc({{"arguments", {{"game", std::move(list)}}}}); }
json jvm(json list) { return doc({{"arguments", {{"jvm", std::move(list)}}}}); }
json library_list(std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i) list.push_back({{"name", "org.x:l" + std::to_string(i) + ":1"}});
    return list;
}
json libraries(std::size_t n) { return doc({{"libraries", library_list(n)}}); }
std::string normalised(json extra = json::object()) {
    json d = {{"id", "My pack"}, {"inheritsFrom", "1.20.1"}, {"libraries", json::array()}};
    d.update(extra);
    return d.dump();
}
std::string korean(std::size_t characters) {
    std::string s;
    for (std::size_t i = 0; i < characters; ++i) s += "가";
    return s;
}

std::string outcome(const Result<json>& result) {
    return result ? result->dump() : result.error().message;
}

TEST(CustomVersionRules, InheritingDocuments) {
    const json conditional = {{"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}}, {"value", "--username"}};
    const json many_values = [] {
        json list = json::array();
        for (int i = 0; i < 100; ++i) list.push_back({{"rules", json::array()}, {"value", {"a", "b", "c", "d", "e", "f"}}});
        return list;
    }();
    const std::vector<Case> cases = {
        {"two members", doc(), normalised()},
        {"other members dropped", doc({{"type", "release"}, {"time", "x"}, {"assets", "5"}, {"jar", nullptr}}),
         normalised()},
        {"no id", json{{"inheritsFrom", "1.20.1"}}, "버전 이름(id)이 없습니다."},
        {"id of 80 characters", doc({{"id", korean(80)}}), json{{"id", korean(80)}, {"inheritsFrom", "1.20.1"}, {"libraries", json::array()}}.dump()},
        {"id of 81 characters", doc({{"id", korean(81)}}), "버전 이름을 확인해 주세요."},
        {"empty id", doc({{"id", ""}}), "버전 이름을 확인해 주세요."},
        {"id with a tab", doc({{"id", "My\tpack"}}), "버전 이름을 확인해 주세요."},
        {"id with a C1 control", doc({{"id", "My\u0085pack"}}), "버전 이름을 확인해 주세요."},
        {"no base", json{{"id", "a"}, {"inheritsFrom", 5}}, "공식 Minecraft 버전을 inheritsFrom으로 지정한 JSON을 선택해 주세요."},
        {"custom base", doc({{"inheritsFrom", "custom-1"}}), "공식 기본 버전을 확인해 주세요."},
        {"base with a slash", doc({{"inheritsFrom", "1.20/1"}}), "공식 기본 버전을 확인해 주세요."},
        {"base with spaces", doc({{"inheritsFrom", "1.20 Pre-Release 1"}}),
         json{{"id", "My pack"}, {"inheritsFrom", "1.20 Pre-Release 1"}, {"libraries", json::array()}}.dump()},
        {"javaVersion", doc({{"javaVersion", {{"majorVersion", 21}}}}),
         "이 JSON의 javaVersion 변경은 아직 가져오지 않습니다. 공식 버전 상속형 JSON을 사용해 주세요."},
        {"jar before downloads", doc({{"downloads", json::object()}, {"jar", "1.20.1"}}),
         "이 JSON의 jar 변경은 아직 가져오지 않습니다. 공식 버전 상속형 JSON을 사용해 주세요."},
        {"null libraries", doc({{"libraries", nullptr}}), "추가 라이브러리는 128개 이하만 지원합니다."},
        {"129 libraries", libraries(129), "추가 라이브러리는 128개 이하만 지원합니다."},
        {"128 libraries", libraries(128), normalised({{"libraries", library_list(128)}})},
        {"library without name", doc({{"libraries", {{{"url", "https://maven.fabricmc.net/"}}}}}),
         "라이브러리 이름과 형식을 확인해 주세요."},
        {"library name of 201 bytes", doc({{"libraries", {{{"name", std::string(201, 'a')}}}}}),
         "라이브러리 이름과 형식을 확인해 주세요."},
        {"library downloads not an object", doc({{"libraries", {{{"name", "a:b:1"}, {"downloads", "x"}}}}}),
         "라이브러리 다운로드 형식을 확인해 주세요."},
        {"main class with two dots", doc({{"mainClass", "a..B"}}), "메인 클래스 형식을 확인해 주세요."},
        {"main class with a leading dot", doc({{"mainClass", ".B"}}), "메인 클래스 형식을 확인해 주세요."},
        {"empty main class", doc({{"mainClass", ""}}), "메인 클래스 형식을 확인해 주세요."},
        {"numeric main class dropped", doc({{"mainClass", 5}}), normalised()},
        {"nested main class", doc({{"mainClass", "net.x.Main$Inner"}}), normalised({{"mainClass", "net.x.Main$Inner"}})},
        {"server argument", game({"--server=mc.example.com"}), "계정·저장 경로·자동 서버 접속 인자는 가져오지 않습니다."},
        {"server flag", game({"--server", "mc.example.com"}), "계정·저장 경로·자동 서버 접속 인자는 가져오지 않습니다."},
        {"quick play", game({"--quickPlayMultiplayer"}), "계정·저장 경로·자동 서버 접속 인자는 가져오지 않습니다."},
        {"refused name in a conditional entry", game({conditional}),
         "계정·저장 경로·자동 서버 접속 인자는 가져오지 않습니다."},
        {"names compare with case", game({"--Server"}),
         normalised({{"arguments", {{"game", {"--Server"}}}}})},
        {"allowed game argument, kept as given",
         game({"--demo", {{"rules", json::array()}, {"value", {"--tweakClass", "b"}}}}),
         normalised({{"arguments", {{"game", {"--demo", {{"rules", json::array()}, {"value", {"--tweakClass", "b"}}}}}}}})},
        {"maximum heap", jvm({"-Xmx4G"}), "지원하지 않는 JVM 옵션입니다. 메모리는 RAM 설정을 이용해 주세요."},
        {"java agent", jvm({"-javaagent:x.jar"}), "지원하지 않는 JVM 옵션입니다. 메모리는 RAM 설정을 이용해 주세요."},
        {"allowed JVM argument", jvm({"-Dfoo=bar"}), normalised({{"arguments", {{"jvm", {"-Dfoo=bar"}}}}})},
        {"arguments not an object", doc({{"arguments", "x"}}), normalised()},
        {"list not an array", game("--demo"), "실행 인자는 JSON 배열이어야 합니다."},
        {"129 strings", game(json(std::vector<std::string>(129, "-x"))), "추가 실행 인자가 너무 많습니다."},
        {"600 strings from 100 entries", game(many_values), "추가 실행 인자가 너무 크거나 올바르지 않습니다."},
        {"string of 4097 bytes", game({std::string(4097, 'a')}), "추가 실행 인자가 너무 크거나 올바르지 않습니다."},
        {"line feed", game({"a\nb"}), "추가 실행 인자가 너무 크거나 올바르지 않습니다."},
        {"number entry", game({5}), "조건부 실행 인자 형식을 확인해 주세요."},
        {"entry without rules", game({{{"value", "a"}}}), "조건부 실행 인자 형식을 확인해 주세요."},
        {"number among the values", game({{{"rules", json::array()}, {"value", {"a", 5}}}}), "실행 인자는 문자열이어야 합니다."},
        {"no value", game({{{"rules", json::array()}}}), "실행 인자 값 누락"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(cv::check_custom_version_json(c.input)), c.expect) << c.name;
}

TEST(CustomVersionRules, FullDocumentsKeepOnlyWhatTheyAdd) {
    const json base = {
        {"id", "1.20.1"},
        {"downloads", {{"client", {{"url", "https://piston-data.mojang.com/c.jar"}}}}},
        {"assetIndex", {{"id", "5"}}},
        {"assets", "5"},
        {"javaVersion", {{"majorVersion", 17}}},
        {"logging", {{"client", {{"argument", "-Dlog=${path}"}}}}},
        {"arguments", {{"game", {"--username", "${auth_player_name}"}}, {"jvm", {"-cp", "${classpath}"}}}},
        {"libraries", {{{"name", "org.x:base:1"}}}},
        {"mainClass", "net.minecraft.client.main.Main"},
    };
    json full = base;
    full["id"] = "My pack";
    full["jar"] = "1.20.1";
    full["type"] = "release";
    full["libraries"].push_back({{"name", "org.x:added:1"}});
    full["arguments"]["game"].push_back("--demo");
    auto with = [&](const char* member, json value) {
        json d = full;
        d[member] = std::move(value);
        return d;
    };
    json legacy_base = base;
    legacy_base.erase("arguments");
    legacy_base["minecraftArguments"] = "--username ${auth_player_name}";
    json legacy_full = legacy_base;
    legacy_full["arguments"] = {{"game", {"--demo"}}};
    json no_arguments = full;
    no_arguments.erase("arguments");

    const std::string added = json{{"id", "My pack"},
                                   {"inheritsFrom", "1.20.1"},
                                   {"libraries", {{{"name", "org.x:base:1"}}, {{"name", "org.x:added:1"}}}},
                                   {"mainClass", "net.minecraft.client.main.Main"},
                                   {"arguments", {{"game", {"--demo"}}, {"jvm", json::array()}}}}
                                  .dump();
    struct FullCase {
        std::string name;
        json document;
        json base;
        std::string expect;
    };
    const std::vector<FullCase> cases = {
        {"added library and argument", full, base, added},
        {"not an object", json::array(), base, "전체 버전 JSON 형식 오류"},
        {"base without id", full, json::object(), "전체 버전 JSON 형식 오류"},
        {"other logging", with("logging", json::object()), base, "전체 버전 JSON의 logging는 공식 기본 버전과 같아야 합니다."},
        {"other downloads", with("downloads", nullptr), base, "전체 버전 JSON의 downloads는 공식 기본 버전과 같아야 합니다."},
        {"missing equals null", with("complianceLevel", nullptr), base, added},
        {"changed legacy arguments", with("minecraftArguments", "--demo"), base, "구형 게임 인자 변경은 지원하지 않습니다."},
        {"official argument left out", with("arguments", {{"game", {"--demo"}}, {"jvm", {"-cp", "${classpath}"}}}), base,
         "공식 기본 실행 인자는 유지하고 뒤에 추가 인자를 넣어 주세요."},
        {"no argument lists", no_arguments, base, "전체 버전의 실행 인자가 누락되었습니다."},
        {"arguments on a legacy base", legacy_full, legacy_base, "공식 실행 인자 형식 오류"},
        {"JVM refusal after reduction", with("arguments", {{"game", base["arguments"]["game"]}, {"jvm", {"-cp", "${classpath}", "-Xms1G"}}}),
         base, "지원하지 않는 JVM 옵션입니다. 메모리는 RAM 설정을 이용해 주세요."},
    };
    for (const FullCase& c : cases) EXPECT_EQ(outcome(cv::reduce_full_version_json(c.document, c.base)), c.expect) << c.name;
}

TEST(CustomVersionRules, LibrarySourcesAndDownloadEntries) {
    auto sources = [](json library) {
        json d = {{"libraries", {std::move(library)}}};
        auto checked = cv::check_library_sources(d);
        return checked ? d["libraries"][0]["url"].get<std::string>() : checked.error().message;
    };
    EXPECT_EQ(sources({{"name", "a:b:1"}}), "https://libraries.minecraft.net/");
    EXPECT_EQ(sources({{"name", "a:b:1"}, {"url", nullptr}}), "https://libraries.minecraft.net/");
    EXPECT_EQ(sources({{"name", "a:b:1"}, {"url", "https://maven.fabricmc.net"}}), "https://maven.fabricmc.net");
    EXPECT_EQ(sources({{"name", "a:b:1"}, {"url", 5}}), "라이브러리 출처 오류");
    EXPECT_EQ(sources({{"name", "a:b:1"}, {"url", "https://maven.fabricmc.net/?token=1"}}),
              "인증 정보가 붙은 다운로드 주소는 가져올 수 없습니다.");
    EXPECT_EQ(sources({{"name", "a:b:1"}, {"url", "https://maven.fabricmc.net/#x"}}),
              "인증 정보가 붙은 다운로드 주소는 가져올 수 없습니다.");
    EXPECT_EQ(sources({{"name", "a:b:1"}, {"url", "https://maven.fabricmc.net:8443/"}}), "허용되지 않은 다운로드 주소입니다.");
    EXPECT_EQ(sources({{"name", "a:b:1"}, {"url", "https://example.com/"}}), "허용되지 않은 다운로드 주소입니다.");
    EXPECT_EQ(sources({{"name", "a:b:1"}, {"url", "http://maven.fabricmc.net/"}}), "허용되지 않은 다운로드 주소입니다.");

    varuno::testing::TempDir dir;
    const json good = {{"url", "https://maven.fabricmc.net/a/b/1/b-1.jar"},
                       {"path", "a/b/1/b-1.jar"},
                       {"sha1", std::string(40, 'A')},
                       {"size", 2147483648ull}};
    auto entry = [&](const char* member, json value) {
        json e = good;
        if (value.is_discarded()) e.erase(member); else e[member] = std::move(value);
        return e;
    };
    const json gone(json::value_t::discarded);
    auto downloads = [&](json library_downloads) {
        json d = {{"libraries", {{{"name", "a:b:1"}, {"downloads", std::move(library_downloads)}}}}};
        auto checked = cv::check_library_downloads(dir.path(), d);
        return checked ? std::string("ok") : checked.error().message;
    };
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"artifact", good}}, "ok"},
        {{{"classifiers", {{"natives-linux", good}}}}, "ok"},
        {{{"artifact", good}, {"classifiers", {{"natives-linux", entry("size", 0)}}}}, "파일 크기와 공식 체크섬을 확인해 주세요."},
        {{{"artifact", entry("size", 2147483649ull)}}, "파일 크기와 공식 체크섬을 확인해 주세요."},
        {{{"artifact", entry("size", 1.5)}}, "파일 크기와 공식 체크섬을 확인해 주세요."},
        {{{"artifact", entry("size", gone)}}, "파일 크기와 공식 체크섬을 확인해 주세요."},
        {{{"artifact", entry("sha1", std::string(39, 'a'))}}, "파일 크기와 공식 체크섬을 확인해 주세요."},
        {{{"artifact", entry("sha1", gone)}}, "SHA-1 누락"},
        {{{"artifact", entry("path", "a/../../b.jar")}}, "저장 경로를 벗어날 수 없습니다."},
        {{{"artifact", entry("path", gone)}}, "라이브러리 경로 누락"},
        {{{"artifact", entry("url", gone)}}, "다운로드 주소 누락"},
        {{{"artifact", entry("url", "https://maven.fabricmc.net/b.jar?sig=1")}}, "인증 정보가 붙은 다운로드 주소는 가져올 수 없습니다."},
        {{{"artifact", entry("url", "https://example.com/b.jar")}}, "허용되지 않은 다운로드 주소입니다."},
        {json::object(), "라이브러리 파일 정보가 없습니다."},
        {"x", "라이브러리의 공식 다운로드 정보가 없습니다."},
    };
    for (const auto& [library_downloads, expect] : cases) EXPECT_EQ(downloads(library_downloads), expect) << library_downloads;
    EXPECT_EQ(cv::check_library_downloads(dir.path(), json::object()).error().message, "라이브러리 목록 누락");
}

TEST(CustomVersionRules, VersionFilesUpToFourMebibytes) {
    varuno::testing::TempDir dir;
    std::string text = R"({"id":"a","inheritsFrom":"1.20.1"})";
    text.resize(cv::kVersionFileLimit, ' ');
    const auto file = dir / "v.json";
    ASSERT_TRUE(platform::write_whole_file(file, text));
    auto read = cv::read_version_file(file);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->bytes.size(), cv::kVersionFileLimit);
    EXPECT_EQ(read->value["id"], "a");

    ASSERT_TRUE(platform::write_whole_file(file, text + " "));
    EXPECT_EQ(cv::read_version_file(file).error().message, "버전 JSON은 4 MiB 이하만 가져올 수 있습니다.");
    ASSERT_TRUE(platform::write_whole_file(file, "{\"id\":"));
    EXPECT_EQ(cv::read_version_file(file).error().message, "올바른 버전 JSON 파일을 선택해 주세요.");
    EXPECT_FALSE(cv::read_version_file(dir / "missing.json"));
}

}  // namespace
