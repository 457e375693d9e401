/*
 * Builds a mod plan from requested catalog versions and the instance's inventory, without changing
 * the mods folder. Resolution first follows required dependencies until every project has one
 * chosen version. Assembly then compares each resulting file with the inventory and the disk, and
 * sorts it into already present, new or replacing. After that it adds the installed mods that stay
 * to the accepted versions, so the dependency, incompatibility and pin checks judge the set as it
 * would be after the change. The first broken rule ends planning with a message; lesser findings
 * are gathered as warnings in the plan.
 */
#include "mods/mod_planning.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>
#include <tuple>

#include "base/ascii.hpp"
#include "downloads/hosts.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "mods/update_checks.hpp"
#include "mods/version_jar.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "platform/text_case.hpp"

namespace varuno::mods {

namespace {

// The message text is known only at run time, so the compiler can't compare its placeholders with
// the arguments. A message that asks for more arguments than a caller passes makes fmt throw.
template <class... A>
Failure sentence(std::string_view text, const A&... args) {
    return Failure(fmt::format(fmt::runtime(text), args...));
}

// A dependency names a member when every id it names is the member's and it names one.
bool names(const catalog::Dependency& dependency, std::string_view project_id,
           std::string_view version_id) {
    // Without this line a dependency that carries no id would skip both comparisons below and name
    // every member.
    if (!dependency.version_id && !dependency.project_id) return false;
    if (dependency.version_id && *dependency.version_id != version_id) return false;
    if (dependency.project_id && *dependency.project_id != project_id) return false;
    return true;
}

bool pack_level(ModAction action) {
    return action == ModAction::import || action == ModAction::compose || action == ModAction::sync;
}

// These two actions may swap an installed file for another version of its project. They also get
// the stricter treatment in `assemble_mod_plan`: a changed file that stays is refused instead of
// warned about, and all dependency rules are checked.
bool replaces_files(ModAction action) {
    return action == ModAction::update || action == ModAction::sync;
}

// Update plans install only what the project's channel allows; "notify" allows nothing.
bool planner_allows(std::string_view version_type, UpdatePolicy channel) {
    return channel != UpdatePolicy::notify && channel_allowed(version_type, channel);
}

// The one candidate release for a required dependency.
Result<catalog::Version> dependency_candidate(const CatalogReads& reads,
                                              const catalog::Dependency& dependency,
                                              const std::map<std::string, catalog::Version>& index,
                                              ModAction action, const instances::Instance& instance,
                                              std::span<const Installed> installed,
                                              const ModUpdatePolicy& policy) {
    // The sources are tried from most to least specific: an exact version id, a release requested
    // in the same plan, the enabled installed version, and last a fresh choice from the catalog.
    if (dependency.version_id) return reads.version(*dependency.version_id);
    if (!dependency.project_id) return fail(std::string(message::unresolvable_dependency));
    const std::string& project_id = *dependency.project_id;
    // The requested release comes before the installed one. When A and B are updated together and
    // A requires B, this gives B's new release, not the old one still in the folder.
    if (auto requested = index.find(project_id); requested != index.end()) return requested->second;
    auto present = std::ranges::find_if(installed, [&](const Installed& entry) {
        return entry.enabled && entry.project_id == project_id;
    });
    // An enabled installed copy settles the choice, so a dependency named only by project doesn't
    // bring in a newer version of a mod that is already there.
    if (present != installed.end()) {
        if (!present->version_id) return fail(std::string(message::installed_dependency_unknown));
        return reads.version(*present->version_id);
    }
    if (action == ModAction::update) {
        VARUNO_TRY(versions, reads.project_versions(project_id, instance));
        return select_policy_version(versions, project_id, instance,
                                     policy_for_project(policy, project_id));
    }
    return latest_release_version(reads, project_id, instance);
}

Result<bool> file_matches(const std::filesystem::path& folder, std::string_view name,
                          std::string_view sha1, std::uint64_t bytes) {
    VARUNO_TRY(path, platform::resolve_safe_path(folder, name));
    return downloads::verify_file_sha1(path, sha1, bytes);
}

Result<bool> something_at(const std::filesystem::path& folder, std::string_view name) {
    VARUNO_TRY(path, platform::resolve_safe_path(folder, name));
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

// A later version of a project overwrites an earlier one, so the index can end up smaller than the
// input. `check_requested_projects` relies on this to find duplicates.
void index_versions_by_project(std::span<const catalog::Version> versions,
                               std::map<std::string, catalog::Version>& index) {
    for (const catalog::Version& version : versions)
        index.insert_or_assign(version.project_id, version);
}

// The versions are both the ones that declare rules and the ones that can meet them, so the caller
// must pass the complete set of mods. With only part of it, a requirement met by an omitted mod
// would count as broken.
Status check_dependency_rules(std::span<const catalog::Version> versions) {
    for (const catalog::Version& version : versions) {
        for (const catalog::Dependency& dependency : version.dependencies) {
            const bool required = dependency.dependency_type == "required";
            const bool incompatible = dependency.dependency_type == "incompatible";
            // Optional and other kinds must be left out here, as the comparison below would treat
            // them like incompatible ones.
            if (!required && !incompatible) continue;
            const bool met = std::ranges::any_of(versions, [&](const catalog::Version& other) {
                return names(dependency, other.project_id, other.id);
            });
            // One comparison covers both kinds: a required dependency fails when nobody meets it
            // (true against false), an incompatible one when somebody does (false against true).
            if (required != met)
                return fail(sentence(message::dependency_rules_broken, version.project_id,
                                     version.version_number));
        }
    }
    return {};
}

Status check_incompatible_pairs(std::span<const catalog::Version> versions,
                                std::span<const Planned> planned,
                                std::span<const Installed> installed,
                                std::span<const Installed> replacements) {
    struct Member {
        std::string_view project_id, version_id, title;
    };
    // The members are the mods expected after the change: the planned files plus the enabled
    // catalog mods that no replacement takes away. An old version about to be replaced therefore
    // can't cause a conflict. The views borrow from the spans passed in.
    std::vector<Member> members;
    for (const Planned& file : planned)
        members.push_back({file.project_id, file.version_id, file.title});
    for (const Installed& entry : installed) {
        if (!entry.enabled || !entry.project_id || !entry.version_id) continue;
        if (std::ranges::find(replacements, entry.file_name, &Installed::file_name) !=
            replacements.end())
            continue;
        members.push_back({*entry.project_id, *entry.version_id, entry.title});
    }
    for (const catalog::Version& version : versions) {
        auto own = std::ranges::find_if(members, [&](const Member& m) {
            return m.project_id == version.project_id && m.version_id == version.id;
        });
        // A version that isn't among the members has no say. One that is may name any member,
        // including an installed mod whose own metadata says nothing about the conflict.
        if (own == members.end()) continue;
        for (const catalog::Dependency& dependency : version.dependencies) {
            if (dependency.dependency_type != "incompatible") continue;
            auto other = std::ranges::find_if(members, [&](const Member& m) {
                return names(dependency, m.project_id, m.version_id);
            });
            if (other != members.end())
                return fail(sentence(message::declared_incompatible, own->title, other->title));
        }
    }
    return {};
}

Result<catalog::Version> latest_release_version(const CatalogReads& reads,
                                                std::string_view project_id,
                                                const instances::Instance& instance) {
    VARUNO_TRY(versions, reads.project_versions(project_id, instance));
    if (versions.empty()) return fail(std::string(message::no_release_for_instance));
    // The first full release in the order the catalog returned wins. If there is none, the first
    // entry is taken, so a project with only betas yields a beta, and `resolve_mod_versions` adds
    // its prerelease warning.
    auto release = std::ranges::find(versions, "release", &catalog::Version::version_type);
    return release != versions.end() ? *release : versions.front();
}

Status check_requested_projects(std::span<const catalog::Version> requested) {
    std::map<std::string, catalog::Version> index;
    index_versions_by_project(requested, index);
    // Three requested versions of two projects leave two index entries, and 2 < 3 reveals the
    // duplicate.
    if (index.size() < requested.size())
        return fail(std::string(message::duplicate_requested_project));
    return {};
}

Result<Resolution> resolve_mod_versions(const CatalogReads& reads,
                                        std::span<const catalog::Version> requested,
                                        ModAction action, const instances::Instance& instance,
                                        std::span<const Installed> installed,
                                        const ModUpdatePolicy& policy) {
    VARUNO_CHECK(check_requested_projects(requested));
    std::map<std::string, catalog::Version> index;
    index_versions_by_project(requested, index);
    const std::size_t limit = pack_level(action) ? kPackPlanProjectLimit : kPlanProjectLimit;

    Resolution out;
    // Open versions wait on a stack, so the last requested one is handled first and its
    // dependencies come before the other requests.
    std::vector<catalog::Version> stack(requested.begin(), requested.end());
    while (!stack.empty()) {
        catalog::Version version = std::move(stack.back());
        stack.pop_back();
        // This also ends cycles: if A requires B and B requires A, the second A has the chosen id
        // and is dropped. A different version of a chosen project is a conflict, since one project
        // can have only one version in a plan.
        if (auto chosen = out.chosen.find(version.project_id); chosen != out.chosen.end()) {
            if (chosen->second == version.id) continue;
            return fail(std::string(message::dependency_versions_conflict));
        }
        // Checked after the repeat test, so meeting a project again doesn't count towards the
        // limit. Exactly `limit` projects pass; one more is refused.
        if (out.chosen.size() >= limit) return fail(sentence(message::project_limit, limit));
        out.chosen[version.project_id] = version.id;
        out.accepted.push_back(version);

        VARUNO_TRY(jar, select_version_jar(reads.site, version, instance));
        const catalog::File file = *jar;
        if (action == ModAction::update) {
            // A release already in the inventory is exempt from the channel policy. An installed
            // beta needed as a dependency therefore doesn't block the update of another mod.
            const bool present = std::ranges::any_of(installed, [&](const Installed& entry) {
                return entry.project_id == version.project_id && entry.version_id == version.id;
            });
            if (!present && !planner_allows(version.version_type,
                                            policy_for_project(policy, version.project_id)))
                return fail(sentence(message::policy_refuses_release, version.project_id,
                                     version.version_type));
        }
        VARUNO_TRY(project, reads.project(version.project_id));
        if (project.project_type != "mod" || project.client_side == "unsupported")
            return fail(sentence(message::not_client_project, project.title));
        if (version.version_type != "release")
            out.warnings.push_back(fmt::format(fmt::runtime(message::prerelease_warning),
                                               project.title, version.version_number,
                                               version.version_type));
        out.planned.push_back(planned_from_release(version, project, file));

        for (const catalog::Dependency& dependency : version.dependencies) {
            if (dependency.dependency_type != "required") continue;
            VARUNO_TRY(candidate, dependency_candidate(reads, dependency, index, action, instance,
                                                       installed, policy));
            // A dependency may give both ids, and the candidate is then fetched by version id
            // alone. This makes sure that the version really belongs to the named project.
            if (dependency.project_id && candidate.project_id != *dependency.project_id)
                return fail(std::string(message::dependency_project_mismatch));
            stack.push_back(std::move(candidate));
        }
    }
    return out;
}

Result<ModPlan> assemble_mod_plan(const storage::StoragePaths& paths, const CatalogReads& reads,
                                  const PlanBasis& basis,
                                  std::span<const catalog::Version> requested, ModAction action,
                                  std::int64_t created) {
    const instances::Instance& instance = basis.instance;
    const std::vector<Installed>& installed = basis.installed;
    VARUNO_TRY(resolution,
               resolve_mod_versions(reads, requested, action, instance, installed, basis.policy));
    VARUNO_TRY(folder, resolve_mods_folder(paths, instance));

    std::vector<Planned> files;
    std::vector<Installed> replacements;
    // An alias, not a copy: the prerelease warnings from resolution come first in the plan, and
    // those found below follow.
    std::vector<std::string>& warnings = resolution.warnings;
    std::set<std::string> keys;
    std::uint64_t total = 0;
    for (Planned& file : resolution.planned) {
        // Names that differ only in case, such as "Foo.jar" and "foo.jar", count as the same,
        // because on a file system that ignores case one would overwrite the other.
        if (!keys.insert(platform::lower_case(file.file_name)).second)
            return fail(std::string(message::same_planned_file_name));
        total += file.bytes;
        if (total > kMaxPlanBytes) return fail(std::string(message::plan_too_large));

        auto existing =
            std::ranges::find(installed, std::optional(file.project_id), &Installed::project_id);
        if (existing != installed.end()) {
            const Installed& entry = *existing;
            if (!entry.enabled) return fail(sentence(message::installed_disabled, file.title));
            if (entry.version_id == file.version_id) {
                // The same release under another name already meets the need: a second copy
                // would make the loader see the mod twice.
                if (entry.file_name != file.file_name) {
                    VARUNO_TRY(same,
                               file_matches(folder, entry.file_name, entry.sha1, entry.bytes));
                    // The file leaves the plan, but its project stays in `chosen` and `accepted`,
                    // so it still counts in the checks below.
                    if (same) continue;
                }
            } else {
                if (!replaces_files(action))
                    return fail(sentence(message::other_version_installed, file.title));
                const auto copies = std::ranges::count(installed, std::optional(file.project_id),
                                                       &Installed::project_id);
                // Only one entry is put into `replacements`, so a second file of the project would
                // remain beside the new version.
                if (copies != 1)
                    return fail(sentence(message::duplicate_installed_files, file.title));
                // A file that no longer matches its record is not replaced, as that would discard
                // content the inventory doesn't describe.
                VARUNO_TRY(unchanged,
                           file_matches(folder, entry.file_name, entry.sha1, entry.bytes));
                if (!unchanged) return fail(sentence(message::replaced_file_changed, entry.title));
                if (!entry.version_id) return fail(std::string(message::replaced_version_unknown));
                VARUNO_TRY(current, reads.version(*entry.version_id));
                auto next =
                    std::ranges::find(resolution.accepted, file.version_id, &catalog::Version::id);
                if (next == resolution.accepted.end())
                    return fail(std::string(message::update_metadata_missing));
                if (action == ModAction::update) {
                    VARUNO_TRY(info, check_update_source(
                                         reads.site, entry, current, *next, instance,
                                         policy_for_project(basis.policy, file.project_id)));
                    if (!info.available) return fail(sentence(message::no_downgrade, entry.title));
                } else {
                    // A sync follows the pack and may therefore go to an older version, which an
                    // update refuses. It asks only that the installed file is the official one and
                    // that both versions belong to the same project.
                    if (!matches_official_file(entry, current) ||
                        current.project_id != next->project_id)
                        return fail(std::string(message::sync_source_mismatch));
                    warnings.push_back(fmt::format(fmt::runtime(message::sync_warning), entry.title,
                                                   entry.version, next->version_number));
                }
                // This must happen before the disk check below, which would otherwise take the old
                // file for a foreign one when both versions use the same file name.
                replacements.push_back(entry);
            }
        }

        VARUNO_TRY(twin, something_at(folder, file.file_name + ".disabled"));
        if (twin) return fail(sentence(message::disabled_twin_exists, file.title));
        VARUNO_TRY(present, something_at(folder, file.file_name));
        const bool replaced = std::ranges::any_of(replacements, [&](const Installed& entry) {
            return base::ascii_iequal(entry.file_name, file.file_name);
        });
        // A file at the target name that isn't being replaced is accepted only with the same
        // content. It then stays in the plan, marked as installed; different content ends planning
        // instead of being overwritten.
        if (present && !replaced) {
            VARUNO_TRY(same, file_matches(folder, file.file_name, file.sha1, file.bytes));
            if (!same) return fail(sentence(message::different_file_exists, file.file_name));
            file.already_installed = true;
        }
        files.push_back(std::move(file));
    }
    // Reached when each requested mod is already at its version or is new to the folder, so no
    // installed file would change.
    if (action == ModAction::update && replacements.empty())
        return fail(std::string(message::nothing_to_update));

    // Enabled catalog mods outside the plan stay as they are. Their versions join `accepted`,
    // which until now held only the resolved ones, so the checks below also see the rules they
    // declare.
    for (const Installed& entry : installed) {
        if (!entry.enabled || !entry.project_id || resolution.chosen.contains(*entry.project_id))
            continue;
        VARUNO_TRY(unchanged, file_matches(folder, entry.file_name, entry.sha1, entry.bytes));
        if (!unchanged) {
            if (replaces_files(action))
                return fail(sentence(message::staying_file_changed_refused, entry.title));
            warnings.push_back(
                fmt::format(fmt::runtime(message::staying_file_changed_warning), entry.title));
            // Outside update and sync a changed file only causes a warning. Its catalog metadata
            // is not added, as it may no longer describe the file.
            continue;
        }
        if (!entry.version_id) return fail(std::string(message::staying_version_unknown));
        VARUNO_TRY(version, reads.version(*entry.version_id));
        if (!matches_official_file(entry, version))
            return fail(sentence(message::staying_not_official, entry.title));
        resolution.accepted.push_back(std::move(version));
    }
    if (replaces_files(action)) {
        // Replacing a version can break a requirement of a mod that stays. If X needs exactly B
        // 1.0 and the plan brings B 1.1, the plan is refused here.
        VARUNO_CHECK(check_dependency_rules(resolution.accepted));
        warnings.emplace_back(message::backup_warning);
    }
    VARUNO_CHECK(check_incompatible_pairs(resolution.accepted, files, installed, replacements));
    if (std::ranges::any_of(installed, [](const Installed& entry) { return !entry.project_id; }))
        warnings.emplace_back(message::manual_mods_warning);
    warnings.emplace_back(message::metadata_limits_warning);
    // Pins are checked once `files` and `replacements` are final, and before both are moved into
    // the plan below.
    VARUNO_CHECK(apply_mod_pins(action, installed, files, replacements));
    VARUNO_TRY(shared, is_mods_folder_shared(paths, instance));

    ModPlan plan;
    plan.action = action;
    plan.id = platform::new_uuid_v4();
    plan.instance_id = instance.id;
    plan.mods = std::move(files);
    // Lists the projects that only resolution brought in. If A is requested and requires B,
    // `chosen` holds both and only B is listed here.
    for (const auto& [project_id, version_id] : resolution.chosen)
        if (std::ranges::find(requested, project_id, &catalog::Version::project_id) ==
            requested.end())
            plan.dependency_ids.push_back(project_id);
    plan.warnings = std::move(warnings);
    plan.shared = shared;
    plan.replacements = std::move(replacements);
    // The revision comes from the same basis as the inventory, so it identifies the state these
    // decisions were made on, not the state at the end of planning.
    plan.revision = basis.revision;
    plan.created = created;
    return plan;
}

}  // namespace varuno::mods
