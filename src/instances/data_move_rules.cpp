/*
 * Bundles four functions over the stored instances, handed by position to
 * `storage::MoveInstanceRules`: two inspect share links without writing, one rewrites stored Java
 * paths, and one makes missing links without creating folders.
 */
#include "instances/data_move_rules.hpp"

#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/file_walk.hpp"

namespace varuno::instances {

namespace {

Status check_all_links(const StoragePaths& paths) {
    VARUNO_TRY(listed, list_instances(paths));
    for (const auto& instance : listed) VARUNO_CHECK(check_environment_links(paths, instance));
    return {};
}

Status relink_all(const StoragePaths& paths) {
    VARUNO_TRY(listed, list_instances(paths));
    // With `false`, a missing source folder is a failure, not something to create.
    for (const auto& instance : listed) VARUNO_CHECK(prepare_environment_links(paths, instance, false));
    return {};
}

// A Java chosen under the old root, such as a runtime the launcher installed, moves with it.
Status repoint_java_paths(const StoragePaths& paths, const std::filesystem::path& old_root,
                          const std::filesystem::path& new_root) {
    VARUNO_TRY(listed, list_instances(paths));
    for (auto& instance : listed) {
        if (instance.java_path.empty()) continue;
        auto rest = storage::path_below(instance.java_path, old_root);
        if (!rest) continue;
        // Moving /old to /new turns /old/java/bin/java into /new/java/bin/java. An empty rest is
        // handled apart because joining it would add a trailing slash.
        instance.java_path = (rest->empty() ? new_root : new_root / *rest).native();
        VARUNO_CHECK(upsert_instance(paths, instance));
    }
    return {};
}

}  // namespace

storage::MoveInstanceRules data_move_rules() {
    return {verify_all_environment_links, check_all_links, repoint_java_paths, relink_all};
}

}  // namespace varuno::instances
