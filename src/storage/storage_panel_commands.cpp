/*
 * Connects the storage panel's commands to the functions that measure, list, clean and move the
 * data root. Each handler reads its arguments by name, stops at the first step that fails, and
 * replies with JSON, or null when there is nothing to report.
 */
#include "storage/storage_panel_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "storage/data_move.hpp"
#include "storage/storage_cleanup.hpp"
#include "storage/storage_usage.hpp"

namespace varuno::storage {

namespace {

// Passed for handlers that may take long, such as those walking whole folder trees, to keep them
// off the main thread.
constexpr bool kBlocking = true;

}  // namespace

void register_storage_panel_commands(app::Dispatcher& d) {
    d.add(
        "storage_usage",
        [](app::CommandContext& c) -> app::CommandResult {
            VARUNO_TRY(core, c.core());
            // No failure check: entries that cannot be measured are counted in the reply's
            // `skipped`.
            return app::to_json_text(storage_usage(*core));
        },
        kBlocking);
    d.add(
        "storage_details",
        [](app::CommandContext& c) -> app::CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            // A folder of 250 entries replies with 100 and `truncated` set; a missing folder gives
            // an empty list, an unknown kind an error.
            VARUNO_TRY(details, storage_details(core->storage, kind));
            return app::to_json_text(details);
        },
        kBlocking);
    // Main thread: it only hands a path to the desktop's opener.
    d.add("open_storage_folder", [](app::CommandContext& c) -> app::CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(kind, c.args.text("kind"));
        VARUNO_CHECK(open_storage_folder(*core, kind));
        return app::null_json();
    });
    d.add(
        "storage_cleanup_preview",
        [](app::CommandContext& c) -> app::CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            VARUNO_TRY(preview, storage_cleanup_preview(core->storage, kind));
            return app::to_json_text(preview);
        },
        kBlocking);
    d.add(
        "clean_storage",
        [](app::CommandContext& c) -> app::CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            // Items go back as the preview gave them, since name, bytes and fingerprint must all
            // still match. Leaving the list out selects everything a fresh preview finds.
            VARUNO_TRY(selected, c.args.optional_list<CleanupItem>("selected"));
            VARUNO_TRY(freed, clean_storage(*core, kind, confirmed, selected));
            return app::to_json_text(freed);
        },
        kBlocking);
    d.add(
        "choose_storage_directory",
        [](app::CommandContext& c) -> app::CommandResult {
            // Asks for no core, so the picker does not depend on one being available.
            VARUNO_TRY(picked, choose_storage_directory(c.app()));
            return app::to_json_text(picked);
        },
        kBlocking);
    d.add(
        "migrate_storage",
        [](app::CommandContext& c) -> app::CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(target, c.args.text("target"));
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            VARUNO_CHECK(migrate_storage(*core, c.app(), target, confirmed));
            return app::null_json();
        },
        kBlocking);
}

}  // namespace varuno::storage
