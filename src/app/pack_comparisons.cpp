#include "app/pack_comparisons.hpp"

#include <algorithm>
#include <mutex>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "app/pack_checks.hpp"
#include "app/pack_sources.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "platform/random.hpp"

namespace varuno::app {

namespace packs = mods::packs;

namespace {

Failure packs_failure(std::string_view text) {
    return Failure(std::string(text));
}

}  // namespace

Result<packs::PackComparison> compare_pack_with_instance(Core& core, std::string_view instance_id,
                                                         std::string_view source_id,
                                                         const std::vector<std::string>& optional) {
    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(source, check_pack_selection(core, source_id, optional));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    VARUNO_TRY(mods, hash_mods_of_instance(core, instance_id));
    VARUNO_TRY(classified,
               packs::classify_pack_files(source.index, source.required, optional, mods));
    const auto dependencies = packs::check_export_loader(instance);
    const bool environment_matches = dependencies && *dependencies == source.dependencies;
    VARUNO_TRY(revision_now, current_revision(core, instance_id));
    if (revision_now != revision)
        return fail(packs_failure(packs::message::compared_environment_changed));

    packs::PackComparison comparison;
    comparison.id = platform::new_uuid_v4();
    comparison.instance_id = instance.id;
    comparison.source_id = source.id;
    comparison.name = source.name;
    comparison.pack_version = source.pack_version;
    comparison.items = std::move(classified.items);
    comparison.extra = std::move(classified.extra);
    comparison.warnings = packs::comparison_warnings(environment_matches, source.skipped.size());
    VARUNO_TRY(game_dir, instances::instance_game_dir(core.storage, instance.id));
    VARUNO_TRY(configuration, packs::plan_config_changes(game_dir, source.path, source.digest,
                                                         source.configuration));
    comparison.configuration = std::move(configuration);
    comparison.optional = optional;
    comparison.mods_digest = packs::mods_digest(mods);
    comparison.revision = std::move(revision);
    comparison.download_bytes = classified.download_bytes;
    comparison.created = pack_clock_seconds(core);
    comparison.environment_matches = environment_matches;
    {
        std::lock_guard store(core.pack_comparisons.mutex);
        packs::store_comparison(core.pack_comparisons.value, comparison, comparison.created);
    }
    return comparison;
}

Result<packs::PackComparison> load_comparison(Core& core, std::string_view instance_id,
                                              std::string_view comparison_id) {
    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    std::optional<packs::PackComparison> found;
    {
        std::lock_guard store(core.pack_comparisons.mutex);
        auto it = core.pack_comparisons.value.find(std::string(comparison_id));
        if (it != core.pack_comparisons.value.end()) found = it->second;
    }
    if (!found) return fail(packs_failure(packs::message::comparison_unknown));
    if (found->instance_id != instance_id || !found->environment_matches ||
        pack_clock_seconds(core) - found->created > packs::kComparisonLifetimeSeconds)
        return fail(packs_failure(packs::message::comparison_unusable));
    if (std::ranges::any_of(found->items, [](const packs::ComparisonItem& item) {
            return item.status == "disabled" || item.status == "renamed";
        }))
        return fail(packs_failure(packs::message::comparison_needs_review));
    VARUNO_CHECK(check_pack_selection(core, found->source_id, found->optional));
    VARUNO_CHECK(verify_comparison_snapshot(core, *found));
    return std::move(*found);
}

}  // namespace varuno::app
