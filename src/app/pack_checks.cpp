#include "app/pack_checks.hpp"

#include "app/core.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "mods/packs/pack_repair.hpp"

namespace varuno::app {

namespace packs = mods::packs;

Result<std::string> current_revision(Core& core, std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    return mods::mods_revision(core.storage, instance);
}

Result<std::vector<packs::HashedMod>> hash_mods_of_instance(Core& core,
                                                            std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_TRY(folder, mods::resolve_mods_folder(core.storage, instance));
    return packs::hash_instance_mods(folder);
}

Status verify_comparison_snapshot(Core& core, const packs::PackComparison& comparison) {
    VARUNO_TRY(revision, current_revision(core, comparison.instance_id));
    if (revision != comparison.revision)
        return fail(std::string(packs::message::compared_mods_changed));
    VARUNO_TRY(mods, hash_mods_of_instance(core, comparison.instance_id));
    if (packs::mods_digest(mods) != comparison.mods_digest)
        return fail(std::string(packs::message::compared_mods_changed));
    VARUNO_TRY(game_dir, instances::instance_game_dir(core.storage, comparison.instance_id));
    return packs::check_pack_file_changes(game_dir, comparison.configuration);
}

Status verify_pack_link_unchanged(Core& core, std::string_view instance_id,
                                  const packs::Link* reviewed) {
    if (!reviewed) return fail(std::string(packs::message::link_changed_since_review));
    VARUNO_TRY(now, packs::read_pack_link(core.storage, instance_id));
    if (packs::write_optional_pack_link(now) != packs::write_pack_link(*reviewed))
        return fail(std::string(packs::message::link_changed_since_review));
    return {};
}

}  // namespace varuno::app
