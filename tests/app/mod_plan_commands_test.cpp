// The mod plan commands through the dispatcher against the fake catalog, with the catalog's
// pauses on a fake clock: the plans they answer and store, and their refusals.
#include "app/commands/mod_plan_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/mod_planning.hpp"
#include "app/mod_plans.hpp"
#include "base/clock.hpp"
#include "catalog/request_limiter.hpp"
#include "fakes/fake_catalog.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mods_folder.hpp"
#include "mods/update_checks.hpp"
#include "support/catalog_mods_fixture.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using json = nlohmann::ordered_json;

namespace {

// File names and version numbers are derived from the id: "a1" gives a1.jar and "n-a1". The tests
// below rely on both patterns.
fakes::WorldVersion release(std::string id, std::string project, std::string date,
                            std::vector<fakes::WorldDependency> deps = {},
                            std::string type = "release") {
    return {.id = id,
            .project_id = project,
            .version_number = "n-" + id,
            .version_type = type,
            .files = {{.filename = id + ".jar"}},
            .dependencies = std::move(deps),
            .date_published = std::move(date)};
}

fakes::CatalogWorld world() {
    fakes::CatalogWorld w;
    // The lines below address these projects by position, so a new id belongs at the end of the
    // list.
    for (std::string id : {"AAAA", "BBBB", "CCCC", "AANobbMI", "gvQqBUqZ", "uXXizFIs"})
        w.projects.push_back({.id = id, .title = "T-" + id});
    w.projects[0].categories = {"fabric", "optimization"};
    w.projects[0].downloads = 10;
    w.projects[1].categories = {"fabric", "utility", "library"};
    w.projects[2].categories = {"fabric", "utility"};
    w.projects[2].downloads = 5;
    w.projects[3].categories = {"fabric", "optimization"};
    // The one project that is not a mod, used for the refusal of unusable project types.
    w.projects.push_back({.id = "PACK", .title = "T-PACK", .project_type = "resourcepack"});
    // The order matters. c1 stands before c2 although c2 is a day newer, so a test can tell
    // listing order from date order.
    w.versions = {
        release("a2", "AAAA", "2024-02-01T00:00:00Z", {{.project_id = "BBBB"}}),
        release("a1", "AAAA", "2024-01-01T00:00:00Z"),
        release("b1", "BBBB", "2024-01-01T00:00:00Z"),
        release("c1", "CCCC", "2024-01-01T00:00:00Z", {}, "beta"),
        release("c2", "CCCC", "2024-01-02T00:00:00Z", {}, "beta"),
        release("s1", "AANobbMI", "2024-01-01T00:00:00Z"),
        release("l1", "gvQqBUqZ", "2024-01-01T00:00:00Z", {}, "beta"),
        release("f1", "uXXizFIs", "2024-01-01T00:00:00Z"),
        release("p1", "PACK", "2024-01-01T00:00:00Z"),
    };
    // Positions 3 and 4 are c1 and c2. Sharing one version number makes a hint of "same"
    // ambiguous; these indexes must move along if the list changes.
    w.versions[3].version_number = "same";
    w.versions[4].version_number = "same";
    return w;
}

struct ModPlanCommands : ::testing::Test {
    vt::TempDir dir;
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, world()};
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    // options() runs during this initialisation and reads https and the clock, so both have to be
    // declared above the core.
    std::shared_ptr<app::Core> core = *app::Core::create(dir / "root", options());
    app::Dispatcher dispatcher;
    instances::Instance instance;
    fs::path folder;
    std::vector<mods::Installed> journal;

    app::CoreOptions options() {
        app::CoreOptions out;
        out.http = https.client_options();
        // The limiter runs on the fake clock, so its pauses cost the tests no real time.
        out.catalog_limiter =
            std::make_shared<catalog::RequestLimiter>(300, std::chrono::seconds(60), clock);
        return out;
    }
    // The instance must be complete and stored before its mods folder is resolved, and the folder
    // must exist before a test writes into it.
    void SetUp() override {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        instance.id = "00000000-0000-4000-8000-000000000001";
        instance.name = "I";
        instance.version = "1.20.1";
        instance.loader = "fabric";
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
        folder = mods::resolve_mods_folder(core->storage, instance).value();
        fs::create_directories(folder);
    }
    // The dispatcher gives up its share of the core first; only then can the fixture let go of the
    // core and wait for it.
    void TearDown() override {
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }
    void install(const std::string& version, const std::string& project, bool pinned = false) {
        vt::install_catalog_mod(catalog, folder, journal, version, project, true, pinned);
    }
    // Adds the instance id to the arguments. The round trip through text turns ordered JSON into
    // the plain type the call helper takes.
    app::Reply call(const std::string& name, json args) {
        args["id"] = instance.id;
        return vt::call_command(dispatcher, name, nlohmann::json::parse(args.dump()));
    }
    // Parses into ordered JSON, which keeps the keys as the command wrote them; the key order
    // check depends on it.
    json plan(const std::string& name, json args) {
        auto reply = call(name, std::move(args));
        EXPECT_TRUE(reply.ok) << reply.json;
        return reply.ok ? json::parse(reply.json) : json();
    }
    std::string refusal(const std::string& name, json args) {
        auto reply = call(name, std::move(args));
        EXPECT_FALSE(reply.ok);
        return reply.ok ? std::string() : json::parse(reply.json).get<std::string>();
    }
    static std::vector<std::string> files(const json& plan) {
        std::vector<std::string> out;
        for (const auto& m : plan["mods"]) out.push_back(m["file_name"]);
        return out;
    }
    // Counts the registered plans, so a refusal test can show that nothing was left behind.
    std::size_t stored() const { return core->mod_plans.copy().size(); }
};

TEST_F(ModPlanCommands, PlanModsPlansTheReleaseWithItsDependencyAndStoresIt) {
    // A null version leaves the choice to the planner. It takes a2, whose dependency on BBBB
    // brings in b1 as a second file.
    const json p = plan("plan_mods", {{"projectId", "AAAA"}, {"versionId", nullptr}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : p.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "action", "id", "instance_id", "mods", "dependency_ids", "warnings",
                        "shared", "replacements", "configuration", "revision", "created"}));
    EXPECT_EQ(p["action"], "install");
    EXPECT_EQ(files(p), (std::vector<std::string>{"a2.jar", "b1.jar"}));
    EXPECT_EQ(p["dependency_ids"], json::array({"BBBB"}));
    EXPECT_EQ(p["mods"][0]["sha1"], catalog.file("a2", "a2.jar").sha1);
    EXPECT_EQ(p["mods"][0]["license"], "MIT");
    // The plan must be found in the core under the id it answered, not just sent back.
    EXPECT_TRUE(app::find_mod_plan(*core, p["id"].get<std::string>()));

    // The older release has no dependencies, so naming it yields a plan with one file.
    EXPECT_EQ(files(plan("plan_mods", {{"projectId", "AAAA"}, {"versionId", "a1"}})),
              std::vector<std::string>{"a1.jar"});
    // Only betas for the instance: the first listed is taken.
    EXPECT_EQ(files(plan("plan_mods", {{"projectId", "CCCC"}})),
              std::vector<std::string>{"c1.jar"});
}

TEST_F(ModPlanCommands, PlanModsRefusals) {
    // b1 exists but belongs to BBBB, so a version has to match the project it is requested for.
    EXPECT_EQ(refusal("plan_mods", {{"projectId", "AAAA"}, {"versionId", "b1"}}),
              app::sentence::release_mismatch);
    EXPECT_EQ(refusal("plan_mods", {{"projectId", "A/A"}, {"versionId", "a1"}}),
              catalog::kBadCatalogId);
    EXPECT_EQ(refusal("plan_mods", {{"projectId", "PACK"}}),
              "T-PACK은 클라이언트에서 사용할 수 없는 프로젝트입니다.");
    instance.loader = "vanilla";
    // The command is given only the id, so the changed loader has to be stored before it can take
    // effect.
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    EXPECT_EQ(refusal("plan_mods", {{"projectId", "AAAA"}}), mods::message::mod_loader_required);
    EXPECT_EQ(stored(), 0u);
}

TEST_F(ModPlanCommands, AChangeOfTheModsDuringPlanningRefusesTheRegistration) {
    mods::CatalogReads reads = app::core_catalog_reads(*core);
    // The original reader is copied out first. Calling reads.project inside its own replacement
    // would recurse without end.
    auto project = reads.project;
    reads.project = [&, project](std::string_view id) {
        // Puts a new file into the mods folder in the middle of planning, after the planner has
        // started and before it registers the plan.
        vt::write_file(folder / "added.jar", "x");
        return project(id);
    };
    auto fetched = reads.version("a1");
    ASSERT_TRUE(fetched);
    auto planned = app::plan_mod_changes(*core, reads, instance.id, std::span(&*fetched, 1),
                                         mods::ModAction::install);
    ASSERT_FALSE(planned);
    // The folder's revision at registration no longer matches the one planning began with, so the
    // plan is dropped rather than stored.
    EXPECT_EQ(planned.error().message, mods::message::revision_changed);
    EXPECT_EQ(stored(), 0u);
}

TEST_F(ModPlanCommands, UpdatePlans) {
    // a1 is installed while a2 is listed, which gives the checks exactly one update to find.
    install("a1", "AAAA");
    const json check = plan("check_mod_update", {{"fileName", "a1.jar"}});
    EXPECT_EQ(check["version_id"], "a2");
    const json rows = plan("check_mod_updates", json::object());
    ASSERT_EQ(rows.size(), 1u);
    // The check over all mods has to report the same details for a file as the check for that file
    // alone.
    EXPECT_EQ(rows[0]["info"], check);

    const json p = plan("plan_mod_update", {{"fileName", "a1.jar"}, {"versionId", "a2"}});
    EXPECT_EQ(p["action"], "update");
    EXPECT_EQ(files(p), (std::vector<std::string>{"a2.jar", "b1.jar"}));
    EXPECT_EQ(p["replacements"][0]["file_name"], "a1.jar");
    // a1 is the version already installed, not the update on offer, so the choice is treated as
    // out of date.
    EXPECT_EQ(refusal("plan_mod_update", {{"fileName", "a1.jar"}, {"versionId", "a1"}}),
              app::sentence::update_info_changed);

    const json joint =
        plan("plan_mod_updates", {{"choices", {{{"file_name", "a1.jar"}, {"version_id", "a2"}}}}});
    EXPECT_EQ(files(joint), (std::vector<std::string>{"a2.jar", "b1.jar"}));
    EXPECT_EQ(refusal("plan_mod_updates",
                      {{"choices", {{{"file_name", "a1.jar"}, {"version_id", "a1"}}}}}),
              app::sentence::update_candidate_changed);
    // 65 different files, none of them installed. The count message shows that the size of the
    // list is judged before its contents.
    json many = json::array();
    for (int n = 0; n < 65; ++n)
        many.push_back({{"file_name", std::to_string(n) + ".jar"}, {"version_id", "v"}});
    EXPECT_EQ(refusal("plan_mod_updates", {{"choices", many}}), mods::message::update_choice_count);
    // One file with two different versions is a contradiction, and the whole list is refused.
    EXPECT_EQ(refusal("plan_mod_updates", {{"choices",
                                            {{{"file_name", "a1.jar"}, {"version_id", "a2"}},
                                             {{"file_name", "a1.jar"}, {"version_id", "a1"}}}}}),
              mods::message::update_choice_invalid);
}

TEST_F(ModPlanCommands, Cart) {
    // The hint "n-a1" matches a version number and holds AAAA at a1 although a2 is listed first.
    // CCCC has no hint and gets c1.
    const json p =
        plan("plan_mod_cart",
             {{"entries",
               {{{"project_id", "AAAA"}, {"version_hint", "n-a1"}}, {{"project_id", "CCCC"}}}}});
    EXPECT_EQ(p["action"], "install");
    EXPECT_EQ(files(p), (std::vector<std::string>{"c1.jar", "a1.jar"}));
    // A hint may also be a version id: "c2" is no version number here, yet it picks that release.
    EXPECT_EQ(files(plan("plan_mod_cart",
                         {{"entries", {{{"project_id", "CCCC"}, {"version_hint", "c2"}}}}})),
              std::vector<std::string>{"c2.jar"});
    // Both releases of CCCC carry this number, so the hint does not settle on one. The cart
    // refuses instead of choosing, and names the project.
    EXPECT_EQ(refusal("plan_mod_cart",
                      {{"entries", {{{"project_id", "CCCC"}, {"version_hint", "same"}}}}}),
              "장바구니의 CCCC 배포본을 확인하지 못했습니다.");
    // 17 different projects, so the refusal is about the number of entries and not about a repeat.
    json full = json::array();
    for (int n = 0; n < 17; ++n) full.push_back({{"project_id", "P" + std::to_string(n)}});
    EXPECT_EQ(refusal("plan_mod_cart", {{"entries", full}}), mods::message::cart_size);
    // Entries are compared by project alone; a hint on one of them does not make it a different
    // entry.
    EXPECT_EQ(
        refusal("plan_mod_cart",
                {{"entries",
                  {{{"project_id", "AAAA"}}, {{"project_id", "AAAA"}, {"version_hint", "a1"}}}}}),
        mods::message::cart_duplicate);
    // Too long, empty, a tab, and the control character U+0085. The last is two bytes in UTF-8,
    // both above the ASCII range, so a check for low byte values alone would miss it.
    for (const std::string& hint :
         {std::string(129, 'x'), std::string(), std::string("a\tb"), std::string("a\u0085b")}) {
        const json entries = json::array({{{"project_id", "AAAA"}, {"version_hint", hint}}});
        EXPECT_EQ(refusal("plan_mod_cart", {{"entries", entries}}),
                  mods::message::cart_hint_invalid);
    }
}

TEST_F(ModPlanCommands, RecommendedProjects) {
    // A repeated project gets the same sentence as a wrong number of projects.
    EXPECT_EQ(refusal("plan_recommended_mods", {{"projects", {"AAAA", "AAAA"}}}),
              app::sentence::recommended_count);
    // CCCC has only betas. plan_mods accepts one of those, but a recommendation needs a proper
    // release.
    EXPECT_EQ(refusal("plan_recommended_mods", {{"projects", {"CCCC"}}}),
              mods::message::no_policy_release);
    const json p = plan("plan_recommended_mods", {{"projects", {"AAAA"}}});
    EXPECT_EQ(p["action"], "compose");
    EXPECT_EQ(p["warnings"].back(), app::sentence::recommended_warning);
    // The warning has to be in the stored plan as well, not just in the reply.
    EXPECT_EQ(app::find_mod_plan(*core, p["id"].get<std::string>())->warnings.back(),
              app::sentence::recommended_warning);
}

TEST_F(ModPlanCommands, PerformanceMods) {
    install("s1", "AANobbMI");
    // Marks where the log stands after the setup, so the loop at the end looks only at requests
    // made by the command.
    const std::size_t before = catalog.log().size();
    const json cards = plan("recommend_performance_mods", json::object());
    ASSERT_EQ(cards.size(), 3u);
    // The fake catalog calls this project "T-AANobbMI", so the title on the card does not come
    // from there.
    EXPECT_EQ(cards[0]["title"], "Sodium");
    EXPECT_EQ(cards[0]["note"], "이미 설치되어 있습니다. 업데이트는 설치된 모드에서 확인하세요.");
    EXPECT_TRUE(cards[0]["plan"].is_null());
    // gvQqBUqZ has a beta and nothing else, so its card is held back with a reason while the
    // command as a whole still succeeds.
    EXPECT_EQ(cards[1]["note"], "제안 보류: " + std::string(mods::message::no_policy_release));
    EXPECT_TRUE(cards[1]["version"].is_null());
    EXPECT_EQ(cards[2]["version"], "n-f1");
    // The one card with an eligible release carries its complete plan, ready to be used.
    EXPECT_EQ(cards[2]["plan"]["action"], "compose");
    EXPECT_EQ(
        cards[2]["note"],
        "정식 호환 버전·필수 의존성·알려진 충돌 검토 완료 · 변경 목록 1개. 실제 플레이와 성능을 "
        "보장하지 않습니다.");
    // An installed project needs no lookup, so its id must not appear in a requested address.
    for (std::size_t i = before; i < catalog.log().size(); ++i)
        EXPECT_EQ(catalog.log()[i].url.find("AANobbMI"), std::string::npos);
}

TEST_F(ModPlanCommands, Recommendations) {
    // This mod has the optimization category and would otherwise be a candidate; being installed
    // takes it out of the suggestions.
    install("s1", "AANobbMI");
    const json r = plan("recommend_mods", {{"request",
                                            {{"purpose", "balanced"},
                                             {"performance", "low"},
                                             {"count", 3},
                                             {"categories", json::array()}}}});
    // Three were asked for and two fit. A short list is an answer, not an error.
    ASSERT_EQ(r["items"].size(), 2u);
    EXPECT_EQ(r["items"][0]["hit"]["project_id"], "AAAA");
    EXPECT_EQ(r["items"][0]["reasons"],
              json::array({"플레이 목적과 관련된 분류", "성능 개선 분류를 우선 배치"}));
    EXPECT_EQ(r["items"][1]["hit"]["project_id"], "CCCC");
    EXPECT_EQ(r["warnings"].size(), 3u);

    const std::size_t before = catalog.log().size();
    // The count of 0 is not what gets reported: the purpose is judged before the other options.
    EXPECT_EQ(refusal("recommend_mods", {{"request",
                                          {{"purpose", "fun"},
                                           {"performance", "x"},
                                           {"count", 0},
                                           {"categories", json::array()}}}}),
              mods::message::recommend_purpose);
    // The purpose is valid this time, so the refusal falls to the options, here one category given
    // four times.
    EXPECT_EQ(refusal("recommend_mods", {{"request",
                                          {{"purpose", "balanced"},
                                           {"performance", "low"},
                                           {"count", 1},
                                           {"categories", {"magic", "magic", "magic", "magic"}}}}}),
              mods::message::recommend_options);
    // Both requests were turned down before anything was asked of the catalog.
    EXPECT_EQ(catalog.log().size(), before);
}

}  // namespace
