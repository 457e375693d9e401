// Runs one protective change, snapshot, restore or resource add and kills itself the `nth` time it reaches
// `step`: the kill tests of backups and graphics run it as a fresh program, since a child forked
// from a test that already started a Core would inherit the shared pools' locks mid-use.
#include <string>

#include "app/backup_work.hpp"
#include "app/commands/backup_commands.hpp"
#include "app/commands/optimization_commands.hpp"
#include "backups/backup_fixture.hpp"
#include "backups/mod_update_change.hpp"
#include "backups/mod_update_plan.hpp"
#include "instances/instance_store.hpp"
#include "optimization/graphics_change.hpp"
#include "platform/random.hpp"
#include "resources/resource_install.hpp"
#include "resources/resource_planning.hpp"
#include "storage/quiet_core.hpp"

using namespace varuno;
namespace vt = varuno::testing;

namespace {

void no_progress(std::uint64_t, std::uint64_t, std::string_view) {}

// What the killed program does once its Core started; its exit status when it returns.
int work(app::Core& core, std::string_view what, char** args, int count) {
    vt::QuietApp app;
    if (what == "start" && count == 0) return 0;
    if (what == "restore" && count == 2) {
        (void)app::restore_backup_body(core, app, "instance", args[0], args[1], true, false);
        return 0;
    }
    if (what == "snapshot" && count == 1) {
        (void)app::create_backup_body(core, app, "instance", args[0], "");
        return 0;
    }
    if (what == "graphics-change" && count == 2) {
        (void)optimization::protect_before_graphics_change(
            app::backup_context(core), args[0], optimization::kGraphicsProtectionLabel, no_progress,
            args[1], {{"renderDistance", "8"}});
        return 0;
    }
    if (what == "mod-update" && count == 2) {
        vt::ModUpdateGround ground;
        ground.instance = args[0];
        (void)backups::protect_before_mod_update(app::backup_context(core), args[0],
                                                 "모드 업데이트 전 자동 보호", no_progress,
                                                 ground.plan(), args[1]);
        return 0;
    }
    if (what == "graphics-apply" && count == 1) {
        auto revision = instances::load_instance(core.storage, args[0])->updated_at;
        auto plan = app::preview_graphics_plan(core, args[0], revision, {{"renderDistance", "8"}});
        if (!plan) return 4;
        (void)app::apply_graphics_plan(core, app, plan->id, true);
        return 0;
    }
    if (what == "resource-add" && count == 2) {
        // A local pack's reviewed plan, added as "pack.zip" to the instance's resource packs.
        resources::ResourceItem item;
        item.id = platform::new_uuid_v4();
        item.kind = resources::kResourcePacks;
        item.file_name = "pack.zip";
        item.instance_id = args[0];
        item.instance_json = resources::instance_snapshot(core.storage, args[0]).value();
        item.local_source = args[1];
        item.bytes = std::filesystem::file_size(args[1]);
        (void)resources::apply_resource_file(
            core.storage, item, args[1],
            [&core](std::string_view step, const std::filesystem::path& subject) {
                core.at_step(step, subject);
            });
        return 0;
    }
    return 2;
}

}  // namespace

// protective_kill_driver <root> <step> <nth> <work> <work's arguments...>
int main(int argc, char** argv) {
    if (argc < 5) return 2;
    auto core = vt::start_killed_core(
        argv[1], vt::backup_options(std::make_shared<std::atomic<std::uint64_t>>(1ull << 40)),
        argv[2], std::stoi(argv[3]));
    if (!core) return 3;
    return work(*core, argv[4], argv + 5, argc - 5);
}
