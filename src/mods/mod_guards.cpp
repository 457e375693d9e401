#include "mods/mod_guards.hpp"

#include <algorithm>
#include <array>

#include "instances/instance_store.hpp"

namespace varuno::mods {

namespace {

constexpr std::array<std::string_view, 3> kModLoaders = {"fabric", "forge", "neoforge"};

Failure shared_refused() {
    return Failure(std::string(message::shared_environment_refused));
}

}  // namespace

Status require_mod_loader(const instances::Instance& instance) {
    if (std::ranges::find(kModLoaders, instance.loader) == kModLoaders.end())
        return fail(std::string(message::mod_loader_required));
    return {};
}

Status refuse_shared_environment(const storage::StoragePaths& paths,
                                 const instances::Instance& instance) {
    const instances::Environment& own = instance.environment;
    if (own.mode != instances::kIsolatedMode || !own.shares.empty()) return fail(shared_refused());
    VARUNO_TRY(all, instances::list_instances(paths));
    for (const instances::Instance& other : all) {
        if (other.environment.source_instance_id == instance.id) return fail(shared_refused());
        for (const instances::FolderShare& share : other.environment.shares)
            if (share.source_instance_id == instance.id) return fail(shared_refused());
    }
    return {};
}

}  // namespace varuno::mods
