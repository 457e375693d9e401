/*
 * Runs the catalog's project commands through a dispatcher and a core whose HTTP options come from
 * a fake server, so the checks fall on the JSON that a caller would receive. The fixture fills the
 * fake catalog from one fixed world, creates the core in a temporary folder, stores two instances,
 * registers the commands and gives the core to the dispatcher. Tests go through call(), or through
 * start() when they must act while a command is still running. Requests land in the catalog's log,
 * which is read back to see what was asked for and that some refusals sent nothing. Pages to open
 * go to a mutex-guarded list instead of a browser.
 */
#include "app/commands/catalog_project_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_catalog.hpp"
#include "instances/instance_store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

using namespace varuno;
using fakes::FakeCatalog;
using fakes::kCatalogApi;
using nlohmann::json;

namespace {

// Serves both as the project's body and as the changelog of tieB, so one constant shows that both
// fields pass through unescaped, with the Korean text intact.
constexpr std::string_view kMarkup =
    "<script>alert(1)</script> **굵게** <img src=x onerror=alert(2)>";

// The releases are laid out around an instance on 1.20.1. Members left out take the defaults of
// the fake's structs; the reply text expected for tieA shows them: number 1.0.0, channel release,
// game version 1.20.1 and loader fabric.
fakes::CatalogWorld world() {
    fakes::CatalogWorld w;
    // The first gallery image lies on a foreign host and must be dropped; the second must survive
    // although its scheme and host are in capitals and it names the default port. ServerOnly is a
    // mod that clients cannot use, which the file and pair tests rely on.
    w.projects = {
        {.id = "AANobbMI",
         .slug = "sodium",
         .title = "Sodium",
         .body = std::string(kMarkup),
         .gallery = {"https://example.com/data/elsewhere.png",
                     "HTTPS://CDN.MODRINTH.COM:443/data/AANobbMI/a.png"}},
        {.id = "ServerOnly", .title = "Server", .client_side = "unsupported"},
        {.id = "PackP", .title = "Pack", .project_type = "modpack"},
        {.id = "ShadeP", .title = "Shade", .project_type = "shader", .categories = {}},
        {.id = "PluginP", .title = "Plugin", .project_type = "plugin"},
    };
    // The order within equal dates is deliberate. tieB stands before tieA, so sorting by id gives
    // a different result from keeping the list's order; shadeZ stands before shadeA for the
    // opposite check in the resource test.
    w.versions = {
        {.id = "old",
         .project_id = "AANobbMI",
         .files = {{.filename = "sodium-old.jar"}},
         .date_published = "2024-01-01T00:00:00Z"},
        {.id = "tieB",
         .project_id = "AANobbMI",
         .version_type = "beta",
         .files = {{.filename = "sodium-b.jar"}},
         .dependencies = {{.project_id = "P7", .type = "required"}, {.type = "incompatible"}},
         .date_published = "2024-02-01T00:00:00Z",
         .changelog = std::string(kMarkup)},
        {.id = "tieA",
         .project_id = "AANobbMI",
         .files = {{.filename = "sodium-a.zip"}},
         .date_published = "2024-02-01T00:00:00Z"},
        {.id = "forge1",
         .project_id = "AANobbMI",
         .loaders = {"forge"},
         .files = {{.filename = "f.jar"}}},
        {.id = "odd",
         .project_id = "AANobbMI",
         .version_type = "snapshot",
         .files = {{.filename = "o.jar"}}},
        {.id = "srv", .project_id = "ServerOnly", .files = {{.filename = "server.jar"}}},
        {.id = "pack1", .project_id = "PackP", .files = {{.filename = "pack.mrpack"}}},
        {.id = "shadeOld",
         .project_id = "ShadeP",
         .loaders = {"iris"},
         .files = {{.filename = "one.zip"}},
         .date_published = "2024-01-01"},
        {.id = "shadeZ",
         .project_id = "ShadeP",
         .loaders = {"optifine"},
         .files = {{.filename = "z.zip", .primary = false}, {.filename = "main.zip"}},
         .date_published = "2024-05-01"},
        {.id = "shadeA",
         .project_id = "ShadeP",
         .loaders = {"iris"},
         .files = {{.filename = "a.zip.disabled"}},
         .date_published = "2024-05-01"},
    };
    return w;
}

// Held by shared pointer, because the opener inside the core keeps its own reference and may
// therefore outlive the fixture's member.
struct Recorded {
    std::mutex m;
    std::vector<std::string> urls;
};

// Member order matters, since the initialisers use one another: the catalog needs https,
// make_core() reads https, dir and opened, and add_instance() writes to the storage of core.
// Moving one of them up would use a member before it is constructed.
struct CatalogCommands : ::testing::Test {
    fakes::FakeHttps https;
    FakeCatalog catalog{https, world()};
    varuno::testing::TempDir dir;
    std::shared_ptr<Recorded> opened = std::make_shared<Recorded>();
    std::shared_ptr<app::Core> core = make_core();
    app::Dispatcher dispatcher;
    std::string fabric = add_instance("fabric");
    std::string vanilla = add_instance("vanilla");

    CatalogCommands() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    // The dispatcher gives up the core before the fixture waits for its end. The temporary folder
    // is a member, so it is destroyed only after this body has finished.
    ~CatalogCommands() override {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }

    // Runs while the fixture is still being initialised, so it may touch only members declared
    // above core.
    std::shared_ptr<app::Core> make_core() {
        app::CoreOptions options;
        options.http = https.client_options();
        options.url_opener = [opened = opened](const std::string& url) -> Status {
            // The same mutex is taken where the test reads the list, so the opener may run on
            // another thread.
            std::lock_guard lock(opened->m);
            opened->urls.push_back(url);
            return {};
        };
        return *app::Core::create(dir.path(), std::move(options));
    }

    std::string add_instance(std::string loader) {
        instances::Instance record;
        // Id and name copy the loader before the move below takes it: "fabric" gives the id
        // "inst-fabric". Reordering these lines would build them from a moved-from string.
        record.id = "inst-" + loader;
        record.name = loader;
        record.version = "1.20.1";
        record.loader = std::move(loader);
        EXPECT_TRUE(instances::upsert_instance(core->storage, record));
        return record.id;
    }

    // The answer as JSON, or the refusal's sentence as a JSON string.
    json call(const std::string& name, json args) {
        const app::Reply reply = varuno::testing::call_command(dispatcher, name, std::move(args));
        json value = json::parse(reply.json);
        // A refusal becomes an object with the single key "refused", so a test can tell it from an
        // answer with contains(). A command that answers nothing yields plain null and compares
        // equal to nullptr.
        return reply.ok ? value : json{{"refused", value}};
    }

    // Starts a call and hands back its coming answer.
    std::future<app::Reply> start(const std::string& name, json args) {
        // A promise cannot be copied, but a shared pointer to one can. It also keeps the promise
        // alive after start() has returned, until the reply arrives.
        auto promise = std::make_shared<std::promise<app::Reply>>();
        auto answer = promise->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), nullptr, [promise](app::Reply r) {
            promise->set_value(std::move(r));
        }));
        return answer;
    }

    // The question mark is added even when the query is empty, so a bare project request reads
    // "/v2/project/AANobbMI?". Expected paths have to be written in that form.
    std::vector<std::string> requested_paths() const {
        std::vector<std::string> out;
        for (const auto& r : catalog.log())
            out.push_back(r.url.substr(kCatalogApi.size()) + "?" + r.query);
        return out;
    }
};

// Builds the same shape as call() does for a refusal, so a whole value can be compared and a
// mismatch prints what came instead.
json refused(std::string_view sentence) {
    return json{{"refused", sentence}};
}

TEST_F(CatalogCommands, ModDetailListsFittingReleasesWithTheirFiles) {
    const json detail =
        call("mod_catalog_detail", {{"id", fabric}, {"kind", "mod"}, {"projectId", "AANobbMI"}});
    ASSERT_FALSE(detail.contains("refused")) << detail;
    const auto& v = detail["versions"];
    // AANobbMI has five releases in the world; forge1 fails on its loader and odd on its channel,
    // which leaves three.
    ASSERT_EQ(v.size(), 3u) << detail;
    // newest first, equal dates by id; the forge and snapshot releases do not fit
    EXPECT_EQ(v[0]["id"], "tieA");
    EXPECT_EQ(v[1]["id"], "tieB");
    EXPECT_EQ(v[2]["id"], "old");
    EXPECT_EQ(v[0]["file_name"], nullptr);  // a ZIP is no mod
    EXPECT_EQ(v[0]["bytes"], nullptr);
    EXPECT_EQ(v[1]["file_name"], "sodium-b.jar");
    EXPECT_EQ(v[1]["bytes"], catalog.file("tieB", "sodium-b.jar").bytes.size());
    EXPECT_EQ(v[1]["channel"], "beta");
    // Each dependency is flattened to its type and its project. The second one names no project,
    // so the Korean placeholder takes the place of the id.
    EXPECT_EQ(v[1]["dependencies"], json({"required · P7", "incompatible · 식별자 없음"}));
    // the catalog's text reaches the page unchanged, as a string: never markup of ours
    EXPECT_EQ(v[1]["changelog"], kMarkup);
    EXPECT_EQ(v[2]["changelog"], nullptr);
    EXPECT_EQ(detail["body"], kMarkup);
    // Of the two images one is left, with scheme and host in lower case and the default port
    // removed. No title was given, so it is null rather than missing.
    EXPECT_EQ(
        detail["gallery"],
        json::parse(R"([{"url":"https://cdn.modrinth.com/data/AANobbMI/a.png","title":null}])"));

    std::vector<std::string> keys;
    for (const auto& [key, _] : detail.items()) keys.push_back(key);
    // Parsing into nlohmann::json sorts the keys, so the order of members can be seen only in the
    // raw reply. A second call fetches that text.
    const std::string text =
        varuno::testing::call_command(dispatcher, "mod_catalog_detail",
                                      {{"id", fabric}, {"kind", "mod"}, {"projectId", "AANobbMI"}})
            .json;
    EXPECT_TRUE(
        text.starts_with(R"({"minecraft":"1.20.1","loader":"fabric","title":"Sodium","body":)"))
        << text;
    EXPECT_NE(
        text.find(
            R"({"id":"tieA","number":"1.0.0","channel":"release","published":"2024-02-01T00:00:00Z",)"
            R"("game_versions":["1.20.1"],"loaders":["fabric"],"changelog":null,"dependencies":[],)"
            R"("file_name":null,"bytes":null})"),
        std::string::npos)
        << text;

    const auto paths = requested_paths();
    // Decoded, the two parameters are the JSON arrays ["1.20.1"] and ["fabric"]: the instance's
    // version and loader narrow the list in the request itself.
    EXPECT_NE(std::find(paths.begin(), paths.end(),
                        "/v2/project/AANobbMI/"
                        "version?game_versions=%5B%221.20.1%22%5D&loaders=%5B%22fabric%22%5D"),
              paths.end());
}

TEST_F(CatalogCommands, ModDetailKindsAndRefusals) {
    // Reduces an answer to the array of its file names, with null for a release that has no usable
    // file, and passes a refusal through whole.
    const auto files = [&](const std::string& kind, const std::string& project) {
        const json d =
            call("mod_catalog_detail", {{"id", fabric}, {"kind", kind}, {"projectId", project}});
        if (d.contains("refused")) return d;
        json names = json::array();
        for (const auto& v : d["versions"]) names.push_back(v["file_name"]);
        return names;
    };
    EXPECT_EQ(files("modpack", "PackP"), json({"pack.mrpack"}));
    EXPECT_EQ(files("mod", "ServerOnly"), json({nullptr}));  // listed, never installable
    // The project exists but is a mod, so this refusal comes from its record. The two below come
    // from the arguments: the kind is case-sensitive, and an id may not contain a slash.
    EXPECT_EQ(files("modpack", "AANobbMI"), refused("선택한 종류의 프로젝트가 아닙니다."));
    EXPECT_EQ(files("Mod", "AANobbMI"), refused("모드 또는 모드팩을 선택해 주세요."));
    EXPECT_EQ(files("mod", "a/b"), refused("잘못된 Modrinth 식별자입니다."));
    // The instance's loader is required for modpacks too: PackP does match the kind asked for, yet
    // a vanilla instance is refused.
    EXPECT_EQ(
        call("mod_catalog_detail", {{"id", vanilla}, {"kind", "modpack"}, {"projectId", "PackP"}}),
        refused("모드를 설치하려면 인스턴스 설정에서 Fabric·Forge·NeoForge를 선택해 주세요."));
    // PackP is no mod either, so the answer shows that the instance is looked up before the
    // project's kind is judged.
    EXPECT_EQ(
        call("mod_catalog_detail", {{"id", "nobody"}, {"kind", "mod"}, {"projectId", "PackP"}}),
        refused("인스턴스를 찾을 수 없습니다."));
    // Answers the record reader refuses: the service's name first, the reader's text after.
    const std::pair<std::string, std::string> answers[] = {
        {"/v2/project/AANobbMI", R"({"title":["x"]})"},
        {"/v2/project/AANobbMI/version", "{"},
    };
    for (const auto& [path, body] : answers) {
        catalog.clear_faults();
        // Status 200 makes the failure arise while the body is read, not from the status. The
        // first body has a list where the title's string belongs; the second is JSON cut off after
        // one character.
        catalog.fault(path, FakeCatalog::status(200, body));
        const json d =
            call("mod_catalog_detail", {{"id", fabric}, {"kind", "mod"}, {"projectId", "AANobbMI"}});
        ASSERT_TRUE(d.contains("refused")) << path;
        EXPECT_TRUE(d["refused"].get<std::string>().starts_with(
            "Modrinth 응답의 형식이 올바르지 않습니다: "))
            << d;
    }
    catalog.clear_faults();

    // A run still being recovered bars the mod detail, while resource_detail for the same instance
    // goes on answering.
    core->recovering_runs = 1;
    EXPECT_EQ(files("mod", "AANobbMI"), refused("이전 실행의 추적·복구 중입니다. 기존 게임이 "
                                                "끝나고 복구를 마친 뒤 환경을 변경해 주세요."));
    const json resource =
        call("resource_detail", {{"id", fabric}, {"kind", "shaderpacks"}, {"projectId", "ShadeP"}});
    EXPECT_FALSE(resource.contains("refused")) << resource;
    core->recovering_runs = 0;
}

TEST_F(CatalogCommands, ResourceDetailAsksOnlyForTheGameVersion) {
    const json detail = call("resource_detail",
                             {{"id", vanilla}, {"kind", "shaderpacks"}, {"projectId", "ShadeP"}});
    ASSERT_FALSE(detail.contains("refused")) << detail;
    EXPECT_EQ(detail["loader"], nullptr);
    // shadeZ and shadeA share 2024-05-01 and stay in catalog order, ahead of shadeOld from
    // January. For shadeZ the second file wins, because z.zip is marked as not primary.
    json rows = json::array();
    for (const auto& v : detail["versions"]) rows.push_back({v["id"], v["file_name"]});
    // equal dates keep the catalog's order; the primary file is taken; a disabled name is refused
    EXPECT_EQ(rows,
              json::parse(R"([["shadeZ","main.zip"],["shadeA",null],["shadeOld","one.zip"]])"));
    const auto paths = requested_paths();
    // The whole string is compared, so a loaders parameter after the version would make this fail.
    EXPECT_NE(std::find(paths.begin(), paths.end(),
                        "/v2/project/ShadeP/version?game_versions=%5B%221.20.1%22%5D"),
              paths.end());

    // The singular form is not an accepted kind and fails as an argument. The plural below is
    // accepted, and fails only because ShadeP is a shader.
    EXPECT_EQ(call("resource_detail",
                   {{"id", vanilla}, {"kind", "resourcepack"}, {"projectId", "ShadeP"}}),
              refused("리소스팩 또는 셰이더를 선택해 주세요."));
    EXPECT_EQ(call("resource_detail",
                   {{"id", vanilla}, {"kind", "resourcepacks"}, {"projectId", "ShadeP"}}),
              refused("선택한 종류의 프로젝트가 아닙니다."));
}

TEST_F(CatalogCommands, DetailFailsWithTheFirstFailureAndStopsTheOtherRequest) {
    const std::string versions = kCatalogApi + "/v2/project/AANobbMI/version";
    // The release list never answers by itself, so the command can end only if the project's
    // failure stops this transfer.
    catalog.fault("/v2/project/AANobbMI/version", FakeCatalog::hanging());
    // The project's answer fails only once the release list is being sent.
    https.handle(kCatalogApi + "/v2/project/AANobbMI", [&](const fakes::FakeRequest&) {
        // Holding back the 404 until the other request is seen makes sure there is a transfer to
        // stop. The wait is bounded at 2000 times 5 ms, about ten seconds.
        for (int i = 0; i < 2000 && https.request_count(versions) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return FakeCatalog::status(404, R"({"error":"not_found"})");
    });
    const json answer =
        call("mod_catalog_detail", {{"id", fabric}, {"kind", "mod"}, {"projectId", "AANobbMI"}});
    ASSERT_TRUE(answer.contains("refused")) << answer;
    // Stopping the release list must not hide the cause: the caller gets the project's failure,
    // not the cancel sentence of the request that was stopped.
    EXPECT_NE(answer["refused"], "이전 검색 요청이 취소되었습니다.");
    EXPECT_TRUE(https.wait_hang_ups(1));
}

TEST_F(CatalogCommands, RequestIdsComeFirstAndACancelStopsTheTransfer) {
    const std::string kCancelled = "이전 검색 요청이 취소되었습니다.";
    // the request id is checked before anything else is
    for (const char* name : {"mod_catalog_detail", "resource_detail", "mod_release_pairs"})
        EXPECT_EQ(call(name, {{"requestId", "not-a-uuid"},
                              {"id", "nobody"},
                              {"kind", "x"},
                              {"projectId", "a/b"}}),
                  refused("검색 요청 식별자가 잘못되었습니다."))
            << name;

    const std::string versions = kCatalogApi + "/v2/project/AANobbMI/version";
    catalog.fault("/v2/project/AANobbMI/version", FakeCatalog::hanging());
    const json detail_args = {{"id", fabric}, {"kind", "mod"}, {"projectId", "AANobbMI"}};
    const json pairs_args = {{"id", fabric}, {"projectId", "AANobbMI"}};
    struct Case {
        std::string command;
        json args;
        std::string request_id;
    };
    // The second id is in capitals and braces, so that spelling is covered as well, both for
    // starting and for cancelling.
    const std::vector<Case> cases = {
        {"mod_catalog_detail", detail_args, "5f0c6a52-8a4b-4c1e-9d2f-3b7e1a6c9d01"},
        {"mod_release_pairs", pairs_args, "{5F0C6A52-8A4B-4C1E-9D2F-3B7E1A6C9D02}"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        json args = cases[i].args;
        args["requestId"] = cases[i].request_id;
        auto pending = start(cases[i].command, args);
        // The count adds up over the turns: the first waits for one request, the second for two.
        // Once it is reached, the search is running, and both the duplicate and the cancel below
        // have something to meet.
        while (https.request_count(versions) <= i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // a second call under a running id is refused and leaves the first alone
        EXPECT_EQ(call(cases[i].command, args),
                  refused("진행 중인 검색이 많습니다. 잠시 후 다시 시도해 주세요."));
        EXPECT_EQ(call("cancel_catalog_search", {{"requestId", cases[i].request_id}}), nullptr);
        // Checked with a limit, and fatal on failure, so that get() below cannot block forever on
        // a command that ignored the cancel.
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << cases[i].command;
        EXPECT_EQ(json::parse(pending.get().json), kCancelled) << cases[i].command;
        EXPECT_TRUE(https.wait_hang_ups(i + 1)) << cases[i].command;
    }
    // Both searches have left the register, which is what makes their ids free again for the calls
    // below.
    EXPECT_TRUE(core->catalog_searches.copy().empty());

    // an ended id may be registered again
    catalog.clear_faults();
    json again = detail_args;
    again["requestId"] = cases[0].request_id;
    EXPECT_FALSE(call("mod_catalog_detail", again).contains("refused"));
    json resource = {{"id", vanilla},
                     {"kind", "shaderpacks"},
                     {"projectId", "ShadeP"},
                     {"requestId", cases[1].request_id}};
    EXPECT_FALSE(call("resource_detail", resource).contains("refused"));
}

// The pairs do not depend on the instance's loader: vanilla sees both fabric and forge. Several
// fabric releases for 1.20.1 collapse into one pair.
TEST_F(CatalogCommands, ReleasePairs) {
    EXPECT_EQ(
        call("mod_release_pairs", {{"id", vanilla}, {"projectId", "AANobbMI"}}),
        json::parse(R"([{"game":"1.20.1","loader":"fabric"},{"game":"1.20.1","loader":"forge"}])"));
    const auto paths = requested_paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(),
                        "/v2/project/AANobbMI/version?include_changelog=false"),
              paths.end());

    const std::size_t before = catalog.log().size();
    // ServerOnly does have a release, but clients cannot use the project, so the answer is empty
    // and the release list is not requested.
    EXPECT_EQ(call("mod_release_pairs", {{"id", fabric}, {"projectId", "ServerOnly"}}),
              json::array());
    EXPECT_EQ(catalog.log().size(), before + 1);  // the project only
    EXPECT_EQ(call("mod_release_pairs", {{"id", fabric}, {"projectId", "PackP"}}),
              refused("모드 프로젝트만 비교할 수 있습니다."));
    // Both arguments are wrong, and the project id is the one reported.
    EXPECT_EQ(call("mod_release_pairs", {{"id", "nobody"}, {"projectId", "so dium"}}),
              refused("잘못된 Modrinth 식별자입니다."));
}

TEST_F(CatalogCommands, ResolveLink) {
    const auto resolve = [&](const std::string& raw) {
        return call("resolve_modrinth_link", {{"raw", raw}});
    };
    // Spaces around the link, the closing slash, the query and the fragment are dropped. The slug
    // in the link is answered with the project's real id.
    EXPECT_EQ(
        resolve(" https://modrinth.com/mod/sodium/version/0.5.3/?tab=x#y "),
        json::parse(
            R"({"project_id":"AANobbMI","title":"Sodium","kind":"mod","version_hint":"0.5.3"})"));
    // A link of the form /project/ says nothing about the kind, so it is taken from the project's
    // record. In the next line "shader" comes back as "shaderpacks", the name resource_detail
    // accepts.
    EXPECT_EQ(resolve("https://modrinth.com/project/PackP")["kind"], "modpack");
    EXPECT_EQ(resolve("https://modrinth.com/shader/ShadeP")["kind"], "shaderpacks");
    EXPECT_EQ(resolve("https://modrinth.com/project/PackP")["version_hint"], nullptr);
    EXPECT_EQ(resolve("https://modrinth.com/mod/PackP"),
              refused("링크의 콘텐츠 종류가 Modrinth 기록과 일치하지 않습니다."));
    // The path is acceptable here and the project's type is not, so this refusal needs the record.
    // A /plugin/ link, further down, is refused from its text alone.
    EXPECT_EQ(resolve("https://modrinth.com/project/PluginP"),
              refused("Varuno에서 지원하지 않는 Modrinth 프로젝트입니다."));
    EXPECT_EQ(resolve("https://modrinth.com/mod/unknown")["refused"].get<std::string>().empty(),
              false);

    // The refusals that follow are decided without the catalog, so the log must not grow.
    const std::size_t before = catalog.log().size();
    EXPECT_EQ(resolve("https://modrinth.com/plugin/x"),
              refused("지원하는 콘텐츠 링크가 아닙니다."));
    EXPECT_EQ(resolve("https://modrinth.com:8443/mod/sodium"),
              refused("modrinth.com의 콘텐츠 링크만 열 수 있습니다."));
    EXPECT_EQ(catalog.log().size(), before);
    EXPECT_EQ(catalog.log().front().url, kCatalogApi + "/v2/project/sodium");
}

TEST_F(CatalogCommands, ProjectPagesGoToTheUrlOpener) {
    EXPECT_EQ(call("open_modrinth_project", {{"projectId", "AANobbMI"}}), nullptr);
    EXPECT_EQ(call("open_resource_project", {{"kind", "shaderpacks"}, {"projectId", "ShadeP"}}),
              nullptr);
    // R1 is not in the world, so this succeeds only because the page is opened without looking the
    // project up.
    EXPECT_EQ(call("open_resource_project", {{"kind", "resourcepacks"}, {"projectId", "R1"}}),
              nullptr);
    EXPECT_EQ(call("open_resource_project", {{"kind", "modpack"}, {"projectId", "PackP"}}),
              nullptr);
    EXPECT_EQ(call("open_resource_project", {{"kind", "shader"}, {"projectId", "ShadeP"}}),
              refused("지원되지 않는 프로젝트 종류입니다."));
    // Kind and id are both wrong, and the id is the one reported.
    EXPECT_EQ(call("open_resource_project", {{"kind", "shader"}, {"projectId", "../x"}}),
              refused("잘못된 Modrinth 식별자입니다."));
    EXPECT_EQ(call("open_modrinth_project", {{"projectId", ""}}),
              refused("잘못된 Modrinth 식별자입니다."));
    std::lock_guard lock(opened->m);
    // The exact list shows that the refused calls opened nothing.
    EXPECT_EQ(opened->urls,
              (std::vector<std::string>{
                  "https://modrinth.com/mod/AANobbMI", "https://modrinth.com/shader/ShadeP",
                  "https://modrinth.com/resourcepack/R1", "https://modrinth.com/modpack/PackP"}));
}

}  // namespace
