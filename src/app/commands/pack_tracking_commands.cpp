#include "app/commands/pack_tracking_commands.hpp"

#include <algorithm>
#include <mutex>

#include "app/catalog_requests.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/pack_checks.hpp"
#include "app/pack_comparisons.hpp"
#include "app/pack_sources.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/packs/catalog/pack_catalog.hpp"
#include "mods/packs/mrpack.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::app {

namespace packs = mods::packs;

namespace {

Failure tracking_failure(std::string_view text) {
    return Failure(std::string(text));
}

// The instance the link changes of, and its record's path: only an isolated environment that
// shares nothing.
Result<std::filesystem::path> own_link_record(Core& core, std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    VARUNO_TRY(game_dir, instances::resolve_game_directory(core.storage, instance));
    return packs::pack_link_path(game_dir);
}

Result<packs::Link> existing_link(Core& core, std::string_view instance_id,
                                  std::string_view none_sentence) {
    VARUNO_TRY(link, read_instance_pack_link(core, instance_id));
    if (!link) return fail(tracking_failure(none_sentence));
    return std::move(*link);
}

}  // namespace

Result<std::optional<packs::Link>> read_instance_pack_link(Core& core,
                                                           std::string_view instance_id) {
    return packs::read_pack_link(core.storage, instance_id);
}

Result<packs::Link> bind_pack_link(Core& core, std::string_view instance_id,
                                   std::string_view comparison_id, bool accepted) {
    if (!accepted) return fail(tracking_failure(sentence::bind_not_accepted));
    VARUNO_TRY(comparison, load_comparison(core, instance_id, comparison_id));
    if (!std::ranges::all_of(comparison.items, [](const packs::ComparisonItem& item) {
            return item.status == "matched";
        }))
        return fail(tracking_failure(sentence::bind_needs_matched_files));
    std::lock_guard lock(core.guard_lock);
    VARUNO_CHECK(ensure_storage_idle(core));
    VARUNO_CHECK(verify_comparison_snapshot(core, comparison));
    VARUNO_TRY(source, check_pack_selection(core, comparison.source_id, comparison.optional));
    if (!std::ranges::all_of(comparison.configuration, [](const mods::ConfigChange& change) {
            return change.status == "unchanged";
        }))
        return fail(tracking_failure(sentence::bind_needs_matched_settings));
    auto link = packs::build_pack_link(source, comparison.optional,
                                       record::format_time(core.clock->system_now()));
    if (!link) return fail(tracking_failure(sentence::bind_needs_catalog_pack));
    VARUNO_TRY(record, own_link_record(core, instance_id));
    VARUNO_TRY(exists, packs::pack_link_exists(record));
    if (exists) {
        VARUNO_CHECK(read_instance_pack_link(core, instance_id));
        VARUNO_TRY(kept, packs::new_link_backup_path(core.data_root()));
        VARUNO_CHECK(platform::copy_file_exclusive(record, kept));
    }
    VARUNO_CHECK(packs::verify_pack_link_matches(record.parent_path(), std::move(*link)));
    VARUNO_TRY(written, read_instance_pack_link(core, instance_id));
    if (!written) return fail(tracking_failure(sentence::bind_not_read_back));
    return std::move(*written);
}

Status unlink_pack_link(Core& core, std::string_view instance_id, bool accepted) {
    if (!accepted) return fail(tracking_failure(sentence::unlink_not_accepted));
    std::lock_guard lock(core.guard_lock);
    VARUNO_CHECK(ensure_storage_idle(core));
    VARUNO_TRY(record, own_link_record(core, instance_id));
    VARUNO_CHECK(existing_link(core, instance_id, sentence::no_link_record));
    VARUNO_TRY(kept, packs::new_link_backup_path(core.data_root()));
    return platform::move_file_no_replace(record, kept);
}

Result<packs::Link> set_pack_auto_check(Core& core, std::string_view instance_id, bool enabled) {
    std::lock_guard lock(core.guard_lock);
    VARUNO_CHECK(ensure_storage_idle(core));
    VARUNO_TRY(record, own_link_record(core, instance_id));
    VARUNO_TRY(link, existing_link(core, instance_id, sentence::no_link_record));
    link.auto_check = enabled;
    VARUNO_CHECK(platform::write_file_atomic(record, packs::write_pack_link(link)));
    return link;
}

Result<packs::TrackCheck> check_tracked_pack(Core& core, std::string_view instance_id) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(link, existing_link(core, instance_id, sentence::no_tracked_pack));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_TRY(dependencies, packs::check_export_loader(instance));
    if (dependencies != link.dependencies)
        return fail(tracking_failure(sentence::tracked_environment_changed));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    VARUNO_TRY(releases, packs::list_pack_releases(core_catalog_client(core), instance,
                                                   link.origin.project_id));
    VARUNO_TRY(candidate, packs::newer_pack_release(link, releases));
    VARUNO_TRY(game_dir, instances::resolve_game_directory(core.storage, instance));
    VARUNO_TRY(changed, packs::count_changed_pack_files(game_dir, link));
    VARUNO_TRY(revision_now, current_revision(core, instance_id));
    if (revision_now != revision)
        return fail(tracking_failure(sentence::tracked_changed_during_check));
    VARUNO_TRY(link_now, read_instance_pack_link(core, instance_id));
    if (packs::write_optional_pack_link(link_now) != packs::write_pack_link(link))
        return fail(tracking_failure(sentence::tracked_changed_during_check));
    packs::TrackCheck check;
    check.link = std::move(link);
    check.available = candidate.has_value();
    check.candidate = std::move(candidate);
    check.changed_files = changed;
    check.checked_at = record::format_time(core.clock->system_now());
    return check;
}

void register_pack_tracking_commands(Dispatcher& d) {
    d.add(
        "bind_tracked_pack",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(comparison_id, c.args.text("comparisonId"));
            VARUNO_TRY(accepted, c.args.flag("accepted"));
            VARUNO_TRY(link, bind_pack_link(*core, id, comparison_id, accepted));
            return to_json_text(link);
        },
        /*blocking=*/true);
    d.add(
        "tracked_pack",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(link, read_instance_pack_link(*core, id));
            if (!link) return null_json();
            return to_json_text(*link);
        },
        /*blocking=*/true);
    d.add(
        "check_tracked_pack",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(check, check_tracked_pack(*core, id));
            return to_json_text(check);
        },
        /*blocking=*/true);
    d.add(
        "unlink_tracked_pack",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(accepted, c.args.flag("accepted"));
            VARUNO_CHECK(unlink_pack_link(*core, id, accepted));
            return null_json();
        },
        /*blocking=*/true);
    d.add(
        "automatic_tracked_pack",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(enabled, c.args.flag("enabled"));
            VARUNO_TRY(link, set_pack_auto_check(*core, id, enabled));
            return to_json_text(link);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
