// Runs one backup or storage command on a Core of `root` and prints its answer and the notices
// it left, as JSON: the tests run it as a user other than root, whom no permission bits stop.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "app/backup_scheduler.hpp"
#include "app/backup_work.hpp"
#include "app/commands/backup_commands.hpp"
#include "app/commands/storage_panel_commands.hpp"
#include "backups/backup_fixture.hpp"
#include "optimization/graphics_change.hpp"
#include "platform/files.hpp"
#include "storage/quiet_core.hpp"

using namespace varuno;
namespace vt = varuno::testing;

namespace {

void no_progress(std::uint64_t, std::uint64_t, std::string_view) {}

template <class T>
std::string answer(const Result<T>& result) {
    if (!result) return result.error().message;
    if constexpr (std::is_same_v<T, std::uint64_t>) return std::to_string(*result);
    return "ok";
}

// The answer of one command; start-up's own work runs as the Core is made.
std::string work(app::Core& core, std::string_view what, char** args, int count) {
    vt::QuietApp app;
    if (what == "start" && count == 0) return "ok";
    if (what == "snapshot" && count == 2)
        return answer(app::create_backup_body(core, app, args[0], args[1], ""));
    if (what == "restore" && count == 3)
        return answer(app::restore_backup_body(core, app, args[0], args[1], args[2], true, true));
    if ((what == "clean" || what == "preview") && count % 2 == 1) {
        // Each further pair (from, to) is a tree moved in once the start-up sweep is over, as a
        // removal that failed while the launcher ran leaves one.
        for (int i = 1; i + 1 < count; i += 2)
            if (!platform::rename_no_replace(args[i], args[i + 1])) return "could not move";
        if (what == "clean")
            return answer(app::clean_storage_body(core, args[0], true, std::nullopt));
        auto preview = storage::storage_cleanup_preview(core.storage, args[0], {},
                                                        app::cleanup_leftovers(core, false));
        return preview ? record::write(*preview) : preview.error().message;
    }
    if (what == "automatic" && count == 1) {
        auto pass = app::run_scheduled_backups(core, std::stoll(args[0]));
        if (!pass) return pass.error().message;
        std::string messages;
        for (const auto& entry : *pass) messages += (messages.empty() ? "" : "\n") + entry.message;
        return messages;
    }
    if (what == "graphics" && count == 2)
        return answer(optimization::protect_before_graphics_change(
            app::backup_context(core), args[0], optimization::kGraphicsProtectionLabel, no_progress,
            args[1], {{"renderDistance", "8"}}));
    return "unknown work";
}

}  // namespace

// normal_user_driver <root> <work> <work's arguments...>: start | snapshot <kind> <id> |
// restore <kind> <id> <backup> | clean|preview <kind> [<from> <to>]... | automatic <now> |
// graphics <instance> <hash>
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    auto core = app::Core::create(
        argv[1], vt::backup_options(std::make_shared<std::atomic<std::uint64_t>>(1ull << 40)));
    if (!core) {
        std::fprintf(stderr, "%s\n", core.error().message.c_str());
        return 3;
    }
    nlohmann::json out;
    out["answer"] = work(**core, argv[2], argv + 3, argc - 3);
    {
        std::lock_guard lock((*core)->recovery_notices.mutex);
        out["notices"] = (*core)->recovery_notices.value;
    }
    std::printf("%s\n", out.dump().c_str());
    vt::release_and_wait(*core);
    return 0;
}
