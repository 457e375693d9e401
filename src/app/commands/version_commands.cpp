/*
 * Lists the official versions and takes a custom version from a picked file to the store. A custom
 * version needs two commands in order: choosing reviews the file and keeps the review in Core,
 * then importing finds that review by id once the user has consented. The official list has its
 * own shared slot in Core, holding the control of the read under way so that a newer read can
 * cancel it.
 */
#include "app/commands/version_commands.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "custom_versions/custom_version_review.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "minecraft/version_manifest.hpp"

namespace varuno::app {

Result<std::optional<custom_versions::ReviewSummary>> choose_custom_version_body(Core& core, AppHandle& app) {
    const FileFilter filter{std::string(custom_versions::kVersionFilterName),
                            std::string(custom_versions::kVersionFilterExtension)};
    VARUNO_TRY(picked, app.choose_file(custom_versions::kChooseVersionTitle, filter));
    if (!picked) return std::optional<custom_versions::ReviewSummary>{};
    // Asked after the dialog closes, because the data may have become guarded while it was open.
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(review, custom_versions::review_custom_version({core.web_client, core.storage, core.clock}, *picked));
    // The summary must be made before the next line moves the review away.
    auto summary = custom_versions::review_summary(review);
    core.custom_version_reviews.keep(std::move(review));
    return std::optional<custom_versions::ReviewSummary>(std::move(summary));
}

Result<custom_versions::CustomVersionEntry> import_custom_version_body(Core& core, const std::string& id,
                                                                       bool confirmed) {
    // Tested before the lock, so a call without consent is refused without waiting.
    if (!confirmed) return fail(std::string(custom_versions::kImportConsentMessage));
    // A task command on the blocking pool, so waiting for the change lock blocks no window.
    std::lock_guard change(core.guard_lock);
    // Asked only once the lock is held, since the answer could change during the wait. The lock
    // then stays held until the import returns.
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return custom_versions::import_reviewed_version(core.storage, core.custom_version_reviews, id, *core.clock);
}

namespace {

// Starting a read cancels the one before it: the page asks again only when it no longer waits
// for that one's answer (목록 새로고침 over a silent host).
Result<nlohmann::ordered_json> list_versions_body(Core& core) {
    // The mutex covers only the two short visits to the slot. Holding it during the read would
    // keep a newer call from getting in to cancel this one.
    const downloads::JobControlPtr read = core.downloads->new_job_control();
    {
        std::lock_guard lock(core.version_list_read.mutex);
        if (auto& before = core.version_list_read.value) before->cancelled = true;
        core.version_list_read.value = read;
    }
    // Kept as a Result and not unwrapped, so a failed or cancelled read still reaches the clean-up
    // below.
    auto versions = minecraft::list_versions(*core.web_client, core.data_root(), read.get());
    std::lock_guard lock(core.version_list_read.mutex);
    // Clears the slot only if it is still this read's. Say read A runs and B starts: B cancels A
    // and stores itself. When A ends it finds B there and leaves it; clearing it would leave a
    // third read nothing to cancel.
    if (core.version_list_read.value == read) core.version_list_read.value.reset();
    return versions;
}

}  // namespace

void register_version_commands(Dispatcher& dispatcher) {
    constexpr bool kBlocking = true;
    dispatcher.add(
        "list_versions",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(versions, list_versions_body(*core));
            return to_json_text(versions);
        },
        kBlocking);
    // Needs only the storage paths and no web client, and is the one command here registered
    // without kBlocking.
    dispatcher.add("list_custom_versions", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(entries, custom_versions::list_custom_versions(core->storage));
        return to_json_text(entries);
    });
    dispatcher.add(
        "choose_custom_version",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            // A closed dialog arrives here as a success with an empty summary, not as an error.
            VARUNO_TRY(summary, choose_custom_version_body(*core, c.app()));
            return to_json_text(summary);
        },
        kBlocking);
    dispatcher.add(
        "import_custom_version",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            VARUNO_TRY(entry, import_custom_version_body(*core, id, confirmed));
            return to_json_text(entry);
        },
        kBlocking);
}

}  // namespace varuno::app
