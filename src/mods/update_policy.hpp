#pragma once
// The update policy of an instance's catalog mods: a launcher-wide default, an optional rule of
// the instance and optional rules of single projects, the most specific one winning. It lives in
// the settings table only and is read afresh by every check and plan.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "base/record.hpp"
#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "mods/installed.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

enum class UpdatePolicy { stable, beta, alpha, hold, notify };

}  // namespace varuno::mods

template <>
struct varuno::record::enum_words<varuno::mods::UpdatePolicy> {
    using P = varuno::mods::UpdatePolicy;
    static constexpr std::string_view name = "UpdatePolicy";
    static constexpr std::array<std::pair<P, std::string_view>, 5> words{{{P::stable, "stable"},
                                                                          {P::beta, "beta"},
                                                                          {P::alpha, "alpha"},
                                                                          {P::hold, "hold"},
                                                                          {P::notify, "notify"}}};
};

namespace varuno::mods {

inline constexpr std::size_t kMaxProjectPolicyRules = 1024;

namespace message {
inline constexpr std::string_view policy_needs_installed_project =
    "설치 목록의 공식 Modrinth 모드만 개별 정책을 설정할 수 있습니다.";
inline constexpr std::string_view project_rules_full = "개별 업데이트 정책 목록이 가득 찼습니다.";
inline constexpr std::string_view policy_unreadable_after_save =
    "저장된 업데이트 정책을 읽지 못했습니다.";
}  // namespace message

// The document stored under "mod-update-policy:<instance id>".
struct PolicyOverrides {
    std::optional<UpdatePolicy> instance;
    std::map<std::string, UpdatePolicy> projects;

    static constexpr std::string_view record_name = "Overrides";
    static constexpr auto fields() {
        return std::make_tuple(record::field("instance", &PolicyOverrides::instance),
                               record::field("projects", &PolicyOverrides::projects));
    }
};

// An instance's policy as the commands answer it; `projects` in byte order of the ids.
struct ModUpdatePolicy {
    UpdatePolicy global = UpdatePolicy::stable;
    std::optional<UpdatePolicy> instance;
    std::map<std::string, UpdatePolicy> projects;

    static constexpr std::string_view record_name = "ModUpdatePolicy";
    static constexpr auto fields() {
        return std::make_tuple(record::field("global", &ModUpdatePolicy::global),
                               record::field("instance", &ModUpdatePolicy::instance),
                               record::field("projects", &ModUpdatePolicy::projects));
    }
};

// One change of `save_mod_update_policy`, tagged by "scope".
struct GlobalPolicyChange {
    UpdatePolicy value = UpdatePolicy::stable;
    static constexpr std::string_view word = "global";
    static constexpr std::string_view record_name = "GlobalPolicyChange";
    static constexpr auto fields() {
        return std::make_tuple(record::field("value", &GlobalPolicyChange::value));
    }
};
struct InstancePolicyChange {
    std::optional<UpdatePolicy> value;  // none removes the rule
    static constexpr std::string_view word = "instance";
    static constexpr std::string_view record_name = "InstancePolicyChange";
    static constexpr auto fields() {
        return std::make_tuple(record::field("value", &InstancePolicyChange::value));
    }
};
struct ProjectPolicyChange {
    std::string project;
    std::optional<UpdatePolicy> value;  // none removes the rule
    static constexpr std::string_view word = "project";
    static constexpr std::string_view record_name = "ProjectPolicyChange";
    static constexpr auto fields() {
        return std::make_tuple(record::field("project", &ProjectPolicyChange::project),
                               record::field("value", &ProjectPolicyChange::value));
    }
};
using PolicyChange = std::variant<GlobalPolicyChange, InstancePolicyChange, ProjectPolicyChange>;

}  // namespace varuno::mods

template <>
struct varuno::record::tagged_enum<varuno::mods::PolicyChange> {
    static constexpr std::string_view name = "PolicyChange";
    static constexpr std::string_view tag = "scope";
};

namespace varuno::mods {

// How many values the array form of each change carries after its scope word.
std::size_t policy_change_arity(const PolicyChange& change);

// The default and the instance's document; absent or empty texts mean none. A stored text that
// does not read fails with the reader's description. Takes no lock, writes nothing.
Result<ModUpdatePolicy> load_update_policy(const storage::StoragePaths& paths,
                                           std::string_view instance_id);

// The project's rule, else the instance's, else the default.
UpdatePolicy policy_for_project(const ModUpdatePolicy& policy, std::string_view project_id);

// The policy that applies to one listed mod; none for a mod without a catalog project, which
// is never held.
std::optional<UpdatePolicy> update_policy_of_entry(const ModUpdatePolicy& policy,
                                                   const Installed& entry);

// Whether an update check may offer a release of this type: "release" under all but hold,
// "beta" under beta and alpha, "alpha" under alpha only, nothing else ever.
bool channel_allowed(std::string_view version_type, UpdatePolicy policy);

// Writes the change for the instance. The caller holds the change lock, has passed the guards
// and loaded the instance. A rule of a project is set only for a project of the listed mods;
// removing one needs no such mod, so rules of mods that are gone can be cleared.
Status write_policy_change(const storage::StoragePaths& paths, const instances::Instance& instance,
                           const PolicyChange& change);

}  // namespace varuno::mods
