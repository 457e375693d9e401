// Every catalog request a command makes is paced by the Core's own limiter: here one on a fake
// clock, so its pauses show as recorded sleeps of that clock and of no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "catalog/request_limiter.hpp"
#include "fakes/fake_catalog.hpp"
#include "instances/instance_store.hpp"
#include "mods/mods_folder.hpp"
#include "support/catalog_mods_fixture.hpp"
#include "support/command_call.hpp"
#include "support/jar_fixture.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

constexpr const char* kMeta = R"({"pack":{"pack_format":15,"description":"test"}})";

fakes::CatalogWorld world() {
    fakes::CatalogWorld w;
    w.projects = {{.id = "PackP", .title = "Pack", .project_type = "resourcepack"}};
    w.versions = {
        {.id = "VP",
         .project_id = "PackP",
         .loaders = {"minecraft"},
         .files = {{.filename = "pack.zip",
                    .bytes = fakes::build_jar({{"pack.mcmeta", kMeta}}).bytes}}},
        {.id = "VM", .project_id = "ModP", .files = {{.filename = "VM.jar"}}},
    };
    return w;
}

struct CatalogPacing : ::testing::Test {
    vt::TempDir dir;
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, world()};
    std::shared_ptr<base::FakeClock> pace = std::make_shared<base::FakeClock>();
    std::shared_ptr<app::Core> core = *app::Core::create(dir / "root", options());
    app::Dispatcher dispatcher;
    instances::Instance instance;

    app::CoreOptions options() {
        app::CoreOptions out;
        out.http = https.client_options();
        out.catalog_limiter =
            std::make_shared<catalog::RequestLimiter>(300, std::chrono::seconds(60), pace);
        return out;
    }
    void SetUp() override {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        instance.id = "00000000-0000-4000-8000-000000000001";
        instance.name = "I";
        instance.version = "1.20.1";
        instance.loader = "fabric";
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    }
    void TearDown() override {
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }
};

}  // namespace

TEST_F(CatalogPacing, PlanningCommandsUseTheCoresLimiter) {
    const fs::path mods = mods::resolve_mods_folder(core->storage, instance).value();
    fs::create_directories(mods);
    std::vector<mods::Installed> journal;
    vt::install_catalog_mod(catalog, mods, journal, "VM", "ModP");

    struct Case {
        const char* command;
        json args;
    } cases[] = {
        {"plan_resource", {{"id", instance.id}, {"kind", "resourcepacks"}, {"projectId", "PackP"}}},
        {"plan_mod_remove", {{"id", instance.id}, {"fileName", "VM.jar"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::size_t before = pace->sleeps().size();
        const std::size_t asked = catalog.log().size();
        vt::command_answer(dispatcher, c.command, c.args);
        EXPECT_GT(catalog.log().size(), asked);
        EXPECT_GT(pace->sleeps().size(), before);
    }
}

TEST_F(CatalogPacing, ALongWaitForTheLimitIsShownOnThePage) {
    auto notices = core->notice_tx.subscribe();
    ASSERT_TRUE(core->catalog_limiter->acquire(nullptr));
    core->catalog_limiter->answered("0", "30");
    core->catalog_limiter->finished();

    vt::command_answer(dispatcher, "plan_resource",
                       {{"id", instance.id}, {"kind", "resourcepacks"}, {"projectId", "PackP"}});
    const auto heard = notices.try_recv();
    ASSERT_EQ(heard.status, base::RecvStatus::value);
    EXPECT_EQ(*heard.value, "notice:요청 한도 때문에 30초 후 다시 요청합니다.");
}
