// The four build lists through the dispatcher against the loopback services, and the checks of
// the Paper and Purpur documents as tables of answers.
#include "servers/software_builds.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_https.hpp"
#include "servers/service_answers.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

const std::string kPaperList = "https://fill.papermc.io/v3/projects/paper/versions/";
const std::string kPurpurList = "https://api.purpurmc.org/v2/purpur/";
const std::string kFabricList = "https://meta.fabricmc.net/v2/versions/loader/";
const std::string kNeoForgeMetadata =
    "https://maven.neoforged.net/releases/net/neoforged/neoforge/maven-metadata.xml";
const std::string kDigest(64, 'a');

json paper_build(std::uint64_t id, const std::string& version = "1.20.1",
                 std::string channel = "STABLE") {
    return vt::paper_build_answer(id, version, channel, kDigest, 1000 + id);
}

json purpur_document(json all, const std::string& version = "1.20.1") {
    return {{"project", "purpur"}, {"version", version}, {"builds", {{"all", std::move(all)}}}};
}

json fabric_entry(const std::string& loader, bool stable, const std::string& game = "1.20.1") {
    return {{"loader",
             {{"version", loader},
              {"stable", stable},
              {"maven", "net.fabricmc:fabric-loader:" + loader}}},
            {"intermediary", {{"version", game}}}};
}

// The answer as JSON, or {"error": sentence}.
template <class T>
json answer(const Result<T>& result) {
    if (!result) return json{{"error", result.error().message}};
    std::string text;
    record::write(*result, text);
    return json::parse(text);
}

json ids(const json& list) {
    json out = json::array();
    for (const auto& element : list) out.push_back(element["id"]);
    return out;
}

struct BuildLists : ::testing::Test {
    fakes::FakeHttps fake;
    vt::TempDir dir;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;

    void SetUp() override {
        app::CoreOptions options;
        options.http = fake.client_options();
        auto created = app::Core::create(dir / "root", std::move(options));
        ASSERT_TRUE(created) << created.error().message;
        core = *created;
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    void TearDown() override {
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }

    json call(const std::string& name, const std::string& version,
              const std::string& software = "paper") {
        app::Reply reply =
            vt::call_command(dispatcher, name, {{"version", version}, {"software", software}});
        return reply.ok ? json::parse(reply.json) : json{{"error", json::parse(reply.json)}};
    }
};

TEST(PaperBuilds, AnswerChecks) {
    json bad_digest = paper_build(7);
    bad_digest["downloads"]["server:default"]["checksums"]["sha256"] = std::string(64, 'A');
    json short_digest = paper_build(7);
    short_digest["downloads"]["server:default"]["checksums"]["sha256"] = std::string(63, 'a');
    json no_checksums = paper_build(7);
    no_checksums["downloads"]["server:default"].erase("checksums");
    json other_name = paper_build(7, "1.20.2");
    json other_host = paper_build(7);
    other_host["downloads"]["server:default"]["url"] =
        "https://example.net/v1/objects/" + kDigest + "/paper-1.20.1-7.jar";
    json empty_file = paper_build(7);
    empty_file["downloads"]["server:default"]["size"] = 0;
    json huge_file = paper_build(7);
    huge_file["downloads"]["server:default"]["size"] = servers::kPaperFileLimit + 1;
    json largest_file = paper_build(7);
    largest_file["downloads"]["server:default"]["size"] = servers::kPaperFileLimit;
    json float_id = paper_build(7);
    float_id["id"] = 7.0;
    json zero_id = paper_build(7);
    zero_id["id"] = 0;
    // Elements of other channels are never looked at.
    json broken_beta = {{"channel", "BETA"}, {"id", "x"}};

    struct Case {
        json answer;
        json expected;
    };
    const std::vector<Case> cases = {
        {json::array({paper_build(120), paper_build(7), paper_build(45)}), {120, 45, 7}},
        {json::array({broken_beta, paper_build(5, "1.20.1", "ALPHA")}), json::array()},
        {json::array({largest_file, broken_beta}), {7}},
        {json::object(), {{"error", "Paper 빌드 목록 형식을 확인할 수 없습니다."}}},
        {json::array({bad_digest}), {{"error", "Paper SHA-256 형식 오류"}}},
        {json::array({short_digest}), {{"error", "Paper SHA-256 형식 오류"}}},
        {json::array({no_checksums}), {{"error", "Paper SHA-256 누락"}}},
        {json::array({other_name}),
         {{"error", "공식 Paper 파일 주소와 빌드가 일치하지 않습니다."}}},
        {json::array({other_host}),
         {{"error", "공식 Paper 파일 주소와 빌드가 일치하지 않습니다."}}},
        {json::array({paper_build(3), empty_file}), {{"error", "Paper 파일 크기 오류"}}},
        {json::array({huge_file}), {{"error", "Paper 파일 크기 오류"}}},
        {json::array({float_id}), {{"error", "Paper 빌드 번호 오류"}}},
        {json::array({zero_id}), {{"error", "Paper 빌드 번호 오류"}}},
        {json::array({paper_build(7), paper_build(6), paper_build(7)}),
         {{"error", "중복된 Paper 빌드 번호입니다."}}},
    };
    for (const Case& c : cases) {
        json got = answer(servers::paper_builds(c.answer, "1.20.1"));
        EXPECT_EQ(got.is_array() ? ids(got) : got, c.expected) << c.answer.dump();
    }
    EXPECT_EQ(answer(servers::paper_builds(json::array(), "1.20 1")),
              json({{"error", "Minecraft 버전을 확인해 주세요."}}));
}

TEST(PurpurBuilds, DocumentChecks) {
    struct Case {
        json document;
        json expected;
    };
    std::vector<std::string> most(servers::kPurpurBuildsLimit);
    for (std::size_t i = 0; i < most.size(); ++i) most[i] = std::to_string(i + 1);
    std::vector<std::string> too_many = most;
    too_many.push_back("2001");
    const json number_error = {{"error", "Purpur 빌드 번호 오류"}};
    const std::vector<Case> cases = {
        {purpur_document({"1", "3", "2"}), {3, 2, 1}},
        {purpur_document(json::array()), json::array()},
        {purpur_document(most), {{"size", servers::kPurpurBuildsLimit}}},
        {purpur_document(too_many), {{"error", "Purpur 빌드 목록이 너무 큽니다."}}},
        {purpur_document({"1"}, "1.20.2"), {{"error", "Purpur 버전 응답이 일치하지 않습니다."}}},
        {{{"project", "paper"}, {"version", "1.20.1"}, {"builds", {{"all", {"1"}}}}},
         {{"error", "Purpur 버전 응답이 일치하지 않습니다."}}},
        {{{"project", "purpur"}, {"version", "1.20.1"}, {"builds", {{"all", "1"}}}},
         {{"error", "Purpur 빌드 목록 오류"}}},
        {purpur_document({7}), number_error},
        {purpur_document({"007"}), number_error},
        {purpur_document({"+7"}), number_error},
        {purpur_document({"0"}), number_error},
        {purpur_document({"7", "7"}), number_error},
        {purpur_document({"4294967296"}), {{"error", "number too large to fit in target type"}}},
        {purpur_document({"7x"}), {{"error", "invalid digit found in string"}}},
    };
    for (const Case& c : cases) {
        json got = answer(servers::purpur_builds(c.document, "1.20.1"));
        if (c.expected.contains("size")) {
            EXPECT_EQ(got.size(), c.expected["size"]);
            continue;
        }
        EXPECT_EQ(got.is_array() ? ids(got) : got, c.expected) << c.document.dump();
    }
    EXPECT_EQ(answer(servers::purpur_builds(purpur_document({"9"}), "1.20.1")),
              json::parse(R"([{"id":9,"file_name":"purpur-1.20.1-9.jar","bytes":0}])"));
}

TEST(PurpurBuilds, OneBuildsDocument) {
    const auto document = [](json md5, std::string result = "SUCCESS", std::string build = "12") {
        json d = {
            {"project", "purpur"}, {"version", "1.20.1"}, {"build", build}, {"result", result}};
        if (!md5.is_null()) d["md5"] = std::move(md5);
        return d;
    };
    EXPECT_EQ(*servers::check_purpur_build(document(std::string(32, 'F')), "1.20.1", 12),
              std::string(32, 'f'));
    struct Case {
        json document;
        std::string error;
    };
    const std::vector<Case> cases = {
        {document(std::string(31, 'a')), "Purpur 체크섬 형식 오류"},
        {document(std::string(33, 'a')), "Purpur 체크섬 형식 오류"},
        {document(std::string(31, 'a') + "g"), "Purpur 체크섬 형식 오류"},
        {document(json()), "Purpur MD5 누락"},
        {document(5), "Purpur MD5 누락"},
        {document(std::string(32, 'a'), "FAILURE"),
         "선택한 Purpur 빌드를 공식 응답에서 확인할 수 없습니다."},
        {document(std::string(32, 'a'), "SUCCESS", "012"),
         "선택한 Purpur 빌드를 공식 응답에서 확인할 수 없습니다."},
    };
    for (const Case& c : cases) {
        auto checked = servers::check_purpur_build(c.document, "1.20.1", 12);
        ASSERT_FALSE(checked) << c.document.dump();
        EXPECT_EQ(checked.error().message, c.error);
    }
}

TEST_F(BuildLists, VersionsAreRefusedBeforeAnyRequest) {
    struct Case {
        std::string version;
        std::string paper_and_purpur;
        std::string fabric;
    };
    const std::string text = "Minecraft 버전을 확인해 주세요.";
    const std::string java =
        "이 Paper 버전의 Java 요구사항은 아직 지원하지 않습니다. 1.16.5~1.21.11 또는 26.1 "
        "이후의 확인된 버전을 선택해 주세요.";
    const std::vector<Case> cases = {
        {"", text, "Fabric 게임 버전 오류"},
        {std::string(81, '1'), text, "Fabric 게임 버전 오류"},
        {"1.20 1", text, "Fabric 게임 버전 오류"},
        {"1.20/1", text, "Fabric 게임 버전 오류"},
        {"1.20.\xED\x95\x9C", text, "Fabric 게임 버전 오류"},
        {"1.16.4", java, ""},
        {"1.21.12", java, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call("paper_server_builds", c.version), json({{"error", c.paper_and_purpur}}))
            << c.version;
        EXPECT_EQ(call("purpur_server_builds", c.version), json({{"error", c.paper_and_purpur}}))
            << c.version;
        if (!c.fabric.empty()) {
            EXPECT_EQ(call("fabric_server_builds", c.version), json({{"error", c.fabric}}))
                << c.version;
        }
    }
    EXPECT_TRUE(fake.all_requests().empty());
}

TEST_F(BuildLists, PaperListFromTheService) {
    fake.serve(kPaperList + "1.16.5/builds",
               json::array({paper_build(2, "1.16.5"), paper_build(9, "1.16.5")}).dump());
    const json listed = call("paper_server_builds", "1.16.5");
    ASSERT_TRUE(listed.is_array()) << listed.dump();
    EXPECT_EQ(ids(listed), json({9, 2}));
    // The keys in their order, as the page reads them.
    EXPECT_EQ(listed[0].dump(),
              json::parse(R"({"id":9,"file_name":"paper-1.16.5-9.jar","bytes":1009,"sha256":")" +
                          kDigest + R"(","url":"https://fill-data.papermc.io/v1/objects/)" +
                          kDigest + R"(/paper-1.16.5-9.jar"})")
                  .dump());

    fake.serve(kPaperList + "1.21.11/builds", "[]", {.status = 404});
    EXPECT_EQ(call("paper_server_builds", "1.21.11"),
              json({{"error", "이 Minecraft 버전의 공식 Paper 빌드를 찾을 수 없습니다."}}));
    fake.serve(kPaperList + "1.21.11/builds", "[]", {.status = 500});
    const json failed = call("paper_server_builds", "1.21.11");
    ASSERT_TRUE(failed.contains("error"));
    EXPECT_EQ(failed["error"], platform::http_status_failure(500).message);
    fake.serve(kPaperList + "1.21.11/builds", "[not json");
    EXPECT_TRUE(call("paper_server_builds", "1.21.11").contains("error"));

    // Exactly the limit is read; one byte more is refused from the declared length unread.
    fake.serve(kPaperList + "1.21.11/builds",
               "[]" + std::string(servers::kPaperListLimit - 2, ' '));
    EXPECT_EQ(call("paper_server_builds", "1.21.11"), json::array());
    fake.serve(kPaperList + "1.21.11/builds", "[]" + std::string(servers::kPaperListLimit - 1, ' '),
               {.cut_after = 0});
    EXPECT_EQ(call("paper_server_builds", "1.21.11"),
              json({{"error", "Paper 목록이 너무 큽니다."}}));
    // Without a declared length the running total stops it.
    fake.handle(kPaperList + "1.21.11/builds", [](const fakes::FakeRequest&) {
        return fakes::FakeReply{.body = "[]" + std::string(servers::kPaperListLimit, ' '),
                                .chunked = true,
                                .pieces = {64 * 1024}};
    });
    EXPECT_EQ(call("paper_server_builds", "1.21.11"),
              json({{"error", "Paper 목록이 너무 큽니다."}}));
}

TEST_F(BuildLists, PurpurListFromTheService) {
    fake.serve(kPurpurList + "1.19.4", purpur_document({"1", "3", "2"}, "1.19.4").dump());
    EXPECT_EQ(ids(call("purpur_server_builds", "1.19.4")), json({3, 2, 1}));

    fake.serve(kPurpurList + "1.19.4", "{}", {.status = 404});
    const json failed = call("purpur_server_builds", "1.19.4");
    ASSERT_TRUE(failed.contains("error"));
    EXPECT_EQ(failed["error"], platform::http_status_failure(404).message);

    const std::string head = purpur_document({"4"}, "1.19.4").dump();
    fake.serve(kPurpurList + "1.19.4",
               head + std::string(servers::kPurpurListLimit - head.size(), ' '));
    EXPECT_EQ(ids(call("purpur_server_builds", "1.19.4")), json({4}));
    fake.handle(kPurpurList + "1.19.4", [head](const fakes::FakeRequest&) {
        return fakes::FakeReply{
            .body = head + std::string(servers::kPurpurListLimit - head.size() + 1, ' '),
            .chunked = true,
            .pieces = {4096}};
    });
    EXPECT_EQ(call("purpur_server_builds", "1.19.4"),
              json({{"error", "Purpur 응답이 너무 큽니다."}}));
}

TEST_F(BuildLists, FabricListFromTheService) {
    fake.serve(kFabricList + "1.20.1",
               json::array({fabric_entry("0.16.0", false), fabric_entry("0.11.7", true),
                            fabric_entry("0.16.10", true), fabric_entry("0.15.11", true)})
                   .dump());
    EXPECT_EQ(call("fabric_server_builds", "1.20.1"),
              json::parse(R"([{"id":"0.16.10","bytes":0},{"id":"0.15.11","bytes":0}])"));

    fake.serve(kFabricList + "1.20.1",
               json::array({fabric_entry("0.16.10", true, "1.20.2")}).dump());
    EXPECT_EQ(call("fabric_server_builds", "1.20.1"),
              json({{"error", "Fabric 목록의 버전이 일치하지 않습니다."}}));
    fake.serve(kFabricList + "1.20.1", "[]", {.status = 404});
    EXPECT_EQ(call("fabric_server_builds", "1.20.1"),
              json({{"error", platform::http_status_failure(404).message}}));
    fake.serve(kFabricList + "1.20.1",
               "[]" + std::string(servers::kFabricServerListLimit - 1, ' '));
    EXPECT_EQ(call("fabric_server_builds", "1.20.1"), json({{"error", "Fabric 응답 크기 초과"}}));
}

TEST_F(BuildLists, ModdedListKeepsStableVersionsOfTheGameVersion) {
    fake.serve(kNeoForgeMetadata,
               "<metadata><versioning><versions><version>20.6.119</version>"
               "<version>21.0.0-beta</version><version>21.0.167</version>"
               "<version>21.0.2</version></versions></versioning></metadata>");
    EXPECT_EQ(call("modded_server_builds", "1.21", "neoforge"),
              json::parse(R"([{"id":"21.0.167","bytes":0},{"id":"21.0.2","bytes":0}])"));
    EXPECT_EQ(call("modded_server_builds", "1.16.5", "neoforge"), json::array());
    EXPECT_EQ(call("modded_server_builds", "1.21", "quilt"),
              json({{"error", "지원하지 않는 로더입니다."}}));
    fake.serve(kFabricList + "1.21", json::array({fabric_entry("0.16.10", true, "1.21")}).dump());
    EXPECT_EQ(call("modded_server_builds", "1.21", "fabric"), json::array());
    fake.serve(kNeoForgeMetadata, "", {.status = 404});
    EXPECT_TRUE(call("modded_server_builds", "1.21", "neoforge").contains("error"));
}

}  // namespace
