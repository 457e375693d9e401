/*
 * Attaches the launcher's update commands to the dispatcher, each as a lambda that takes Core
 * first, then its arguments, and hands any error back at once. What follows is either a call into
 * the update code with the state kept in core->update, or the Windows-only refusal. Package work
 * also receives a context built from Core, with its lock, clock and settings access. Result texts
 * live in the settings store: one command reads them for the notice and another empties them.
 */
#include "app/commands/update_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/release_checks.hpp"
#include "app/startup.hpp"
#include "storage/store.hpp"
#include "updates/package_work.hpp"
#include "updates/update_state.hpp"
#include "updates/verified.hpp"

namespace varuno::app {

namespace {

// A signed manifest must name this program.
static_assert(updates::kManifestAppId == std::string_view(kApplicationId));

// Takes a context it doesn't use so that a command can end with `return refuse(c)`, and the answer
// is the same error wherever it is given.
CommandResult refuse(CommandContext&) { return std::unexpected(updates::windows_only_error()); }

// The braces fill PackageContext by position, so their order must follow that type's members. The
// context holds pointers into Core, including guard_lock itself and not a copy, so Core must
// outlive it; the commands below build it inside the call while they hold `core`.
[[maybe_unused]] updates::PackageContext package_context(Core& core) {
    const storage::StoragePaths* paths = &core.storage;
    const Core* guarded = &core;
    return {core.data_root(),
            core.http_options,
            core.clock,
            std::string(updates::update_signing_key()),
            [guarded] { return data_guard_message(*guarded); },
            &core.guard_lock,
            [paths](std::string_view key, std::string_view value) {
                // Goes through the pointer to Core's storage paths, so package code can store a
                // setting without knowing Core.
                return storage::put_setting(*paths, key, value);
            }};
}

}  // namespace

// `work` is named so that the lock lasts until the return and covers both writes; a temporary
// would release it before the first.
Status dismiss_notice_body(Core& core) {
    // A main-thread command: it never waits for the lock; a held one answers the guard sentence.
    VARUNO_TRY(work, try_change_lock(core));
    (void)work;
    // These are two separate writes. If this one fails, the notice text stays as it was; if the
    // second fails, the failure text is already empty and the caller gets the error.
    VARUNO_CHECK(storage::put_setting(core.storage, updates::kUpdateFailureKey, ""));
    return storage::put_setting(core.storage, updates::kUpdateNoticeKey, "");
}

// A trailing `true` on a registration is the argument the version and world commands pass as
// kBlocking.
void register_update_commands(Dispatcher& d) {
    d.add("launcher_update_status", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(preview, c.args.optional_flag("includePreview"));
        // An absent includePreview counts as false here, while the commands below read it with
        // `flag`.
        auto status = updates::update_status_body(core->update, preview.value_or(false));
        // Having no status to show is a normal answer, sent as JSON null and not as an error.
        if (!status) return null_json();
        return to_json_text(*status);
    });
    d.add("open_launcher_release", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        // The argument is read although the answer is fixed, so a bad argument is reported before
        // the refusal.
        VARUNO_TRY(preview, c.args.flag("includePreview"));
        (void)core, (void)preview;
        return refuse(c);
    });
    d.add("launcher_package_status", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        // The lambda is no template and the next line stands outside the `if constexpr`, so it
        // must compile even where self-update is off.
        if constexpr (!updates::kSelfUpdateEnabled) return refuse(c);
        return to_json_text(updates::package_status(core->update.package));
    });
    d.add("cancel_launcher_package", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        // Only raises a flag, and the old value is dropped, so cancelling twice or with no work
        // under way still answers null. It doesn't wait for the work to stop, nor does it test
        // kSelfUpdateEnabled.
        core->update.package.cancel_requested.exchange(true);
        return null_json();
    });
    d.add("launcher_update_notice", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        const storage::StoragePaths& paths = core->storage;
        // The notice code receives a lookup by key in place of the storage paths, so the choice of
        // keys stays with it.
        VARUNO_TRY(notice,
                   updates::update_notice_body(core->update, [&paths](std::string_view key) {
                       return storage::get_setting(paths, key);
                   }));
        return to_json_text(notice);
    });
    d.add("dismiss_launcher_update_notice", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        // When the change lock is held elsewhere, the guard sentence reaches the page as an error
        // and the stored texts remain.
        VARUNO_CHECK(dismiss_notice_body(*core));
        return null_json();
    });
    // No start-up on this platform holds a hand-off record, so nothing is written here.
    d.add("ack_launcher_update_startup", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_CHECK(updates::ack_startup_body(core->update));
        return null_json();
    });

    // Asynchronous commands of the Windows-only package work: each refuses at its first step.
    d.add("check_launcher_update", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(preview, c.args.flag("includePreview"));
        if constexpr (!updates::kSelfUpdateEnabled) return refuse(c);
        VARUNO_TRY(status, check_launcher_update_body(*core, preview));
        return to_json_text(status);
    });
    d.add("preview_launcher_package", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(preview, c.args.flag("includePreview"));
        // The version may be left out; it is passed on as an optional, so preview_package can tell
        // an absent version from a given one.
        VARUNO_TRY(version, c.args.optional_text("version"));
        if constexpr (!updates::kSelfUpdateEnabled) return refuse(c);
        VARUNO_TRY(info, updates::preview_package(core->update, package_context(*core), preview, version));
        return to_json_text(info);
    }, true);
    d.add("download_launcher_package", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        // Consent isn't decided here: the flag goes to download_package as it came.
        VARUNO_TRY(confirmed, c.args.flag("confirmed"));
        if constexpr (!updates::kSelfUpdateEnabled) return refuse(c);
        VARUNO_TRY(status, updates::download_package(core->update, package_context(*core), id, confirmed));
        return to_json_text(status);
    }, true);
    d.add("preview_launcher_apply", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        (void)core, (void)id;
        // Refuses whatever kSelfUpdateEnabled says, as apply_launcher_update does below.
        return refuse(c);
    });
    d.add("apply_launcher_update", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(package, c.args.text("package"));
        VARUNO_TRY(attempt, c.args.text("attempt"));
        VARUNO_TRY(confirmed, c.args.flag("confirmed"));
        (void)core, (void)package, (void)attempt, (void)confirmed;
        return refuse(c);
    });
    d.add("auto_check_launcher_update", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        // Runs without the kSelfUpdateEnabled test that guards the manual check, so its body is
        // reached on this platform too. An empty status becomes null.
        VARUNO_TRY(status, auto_check_launcher_update_body(*core));
        if (!status) return null_json();
        return to_json_text(*status);
    });
}

}  // namespace varuno::app
