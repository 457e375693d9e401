#include "mods/update_policy.hpp"

#include <algorithm>

#include "catalog/catalog_client.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "storage/store.hpp"

namespace varuno::mods {

namespace {

std::string instance_key(std::string_view instance_id) {
    return std::string(kInstancePolicySettingPrefix) + std::string(instance_id);
}

Result<PolicyOverrides> load_overrides(const storage::StoragePaths& paths,
                                       std::string_view instance_id) {
    VARUNO_TRY(text, storage::get_setting(paths, instance_key(instance_id)));
    if (text.empty()) return PolicyOverrides{};
    return record::read<PolicyOverrides>(text);
}

Status store_overrides(const storage::StoragePaths& paths, std::string_view instance_id,
                       const PolicyOverrides& overrides) {
    return storage::put_setting(paths, instance_key(instance_id), record::write(overrides));
}

}  // namespace

std::size_t policy_change_arity(const PolicyChange& change) {
    return std::holds_alternative<ProjectPolicyChange>(change) ? 2 : 1;
}

Result<ModUpdatePolicy> load_update_policy(const storage::StoragePaths& paths,
                                           std::string_view instance_id) {
    ModUpdatePolicy policy;
    VARUNO_TRY(global, storage::get_setting(paths, kDefaultPolicySetting));
    if (!global.empty()) {
        VARUNO_TRY(word, record::read<UpdatePolicy>(global));
        policy.global = word;
    }
    VARUNO_TRY(overrides, load_overrides(paths, instance_id));
    policy.instance = overrides.instance;
    policy.projects = std::move(overrides.projects);
    return policy;
}

UpdatePolicy policy_for_project(const ModUpdatePolicy& policy, std::string_view project_id) {
    if (auto rule = policy.projects.find(std::string(project_id)); rule != policy.projects.end())
        return rule->second;
    return policy.instance.value_or(policy.global);
}

std::optional<UpdatePolicy> update_policy_of_entry(const ModUpdatePolicy& policy,
                                                   const Installed& entry) {
    if (!entry.project_id) return std::nullopt;
    return policy_for_project(policy, *entry.project_id);
}

bool channel_allowed(std::string_view version_type, UpdatePolicy policy) {
    if (version_type == "release") return policy != UpdatePolicy::hold;
    if (version_type == "beta")
        return policy == UpdatePolicy::beta || policy == UpdatePolicy::alpha;
    if (version_type == "alpha") return policy == UpdatePolicy::alpha;
    return false;
}

Status write_policy_change(const storage::StoragePaths& paths, const instances::Instance& instance,
                           const PolicyChange& change) {
    if (const auto* global = std::get_if<GlobalPolicyChange>(&change))
        return storage::put_setting(paths, kDefaultPolicySetting, record::write(global->value));
    VARUNO_TRY(overrides, load_overrides(paths, instance.id));
    if (const auto* own = std::get_if<InstancePolicyChange>(&change)) {
        overrides.instance = own->value;
        return store_overrides(paths, instance.id, overrides);
    }
    const auto& project = std::get<ProjectPolicyChange>(change);
    VARUNO_CHECK(catalog::validate_modrinth_id(project.project));
    if (!project.value) {
        overrides.projects.erase(project.project);
        return store_overrides(paths, instance.id, overrides);
    }
    VARUNO_TRY(listed, installed_mod_files(paths, instance.id));
    const bool installed = std::ranges::any_of(
        listed, [&](const Installed& entry) { return entry.project_id == project.project; });
    if (!installed) return fail(std::string(message::policy_needs_installed_project));
    if (overrides.projects.size() >= kMaxProjectPolicyRules &&
        !overrides.projects.contains(project.project))
        return fail(std::string(message::project_rules_full));
    overrides.projects.insert_or_assign(project.project, *project.value);
    return store_overrides(paths, instance.id, overrides);
}

}  // namespace varuno::mods
