#include "app/pack_sources.hpp"

#include <chrono>
#include <mutex>
#include <set>

#include "app/core.hpp"
#include "app/guards.hpp"

namespace varuno::app {

namespace packs = mods::packs;

std::int64_t pack_clock_seconds(const Core& core) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               core.clock->system_now().time_since_epoch())
        .count();
}

Result<packs::PackSource> inspect_pack_source(Core& core, const std::filesystem::path& pack) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(source, packs::read_pack_source(pack, core.catalog_site, pack_clock_seconds(core)));
    {
        std::lock_guard lock(core.pack_imports.mutex);
        packs::store_pack_source(core.pack_imports.value, source);
    }
    return source;
}

Result<packs::PackSource> fresh_pack_source(Core& core, std::string_view source_id) {
    std::optional<packs::PackSource> found;
    {
        std::lock_guard lock(core.pack_imports.mutex);
        auto it = core.pack_imports.value.find(std::string(source_id));
        if (it != core.pack_imports.value.end()) found = it->second;
    }
    if (!found || !packs::pack_source_fresh(*found, pack_clock_seconds(core)))
        return fail(std::string(packs::message::pack_source_expired));
    return std::move(*found);
}

Result<packs::PackSource> check_pack_selection(Core& core, std::string_view source_id,
                                               const std::vector<std::string>& optional) {
    VARUNO_TRY(found, fresh_pack_source(core, source_id));
    VARUNO_TRY(read, packs::read_mrpack(found.path, core.catalog_site));
    if (read.sha256 != found.digest) return fail(std::string(packs::message::pack_file_changed));
    VARUNO_CHECK(packs::check_optional_selection(found, optional));
    return found;
}

std::function<bool(std::string_view name)> pack_file_in_use(const Core& core) {
    std::set<std::string, std::less<>> names;
    {
        std::lock_guard lock(core.pack_imports.mutex);
        for (const auto& [id, source] : core.pack_imports.value)
            names.insert(source.path.filename().string());
    }
    // Comparisons and reviewed plans read their pack again before they are used.
    const auto add_changes = [&names](const std::vector<mods::ConfigChange>& changes) {
        for (const auto& change : changes) names.insert(change.source_path.filename().string());
    };
    {
        std::lock_guard lock(core.pack_comparisons.mutex);
        for (const auto& [id, comparison] : core.pack_comparisons.value)
            add_changes(comparison.configuration);
    }
    {
        std::lock_guard lock(core.mod_plans.mutex);
        for (const auto& [id, plan] : core.mod_plans.value) add_changes(plan.configuration);
    }
    return [names = std::move(names)](std::string_view name) { return names.contains(name); };
}

}  // namespace varuno::app
