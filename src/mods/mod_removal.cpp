/*
 * Decides whether installed mods may be removed and builds the plan for one of them; removal_plan
 * only fills a ModPlan, and nothing here deletes a file. For the orphan cleanup,
 * refuse_unsafe_orphan_inventory and refuse_unknown_folder_entries turn away folders whose
 * dependencies can't be fully known, which is what lets find_orphan_dependencies read "nobody
 * refers to it" as "not needed". refuse_dependents asks instead who still needs one chosen mod.
 */
#include "mods/mod_removal.hpp"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "base/text.hpp"
#include "catalog/catalog_client.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "platform/dir_listing.hpp"

namespace varuno::mods {

namespace {

constexpr std::string_view kIncompatible = "incompatible";

bool has_project(const Installed& entry) {
    return entry.project_id.has_value();
}

}  // namespace

std::string other_file_changed_message(std::string_view title) {
    return fmt::format("{}의 파일이 변경되어 의존성을 확인할 수 없습니다.", title);
}

std::string other_not_official_message(std::string_view title) {
    return fmt::format("{}의 공식 설치 기록을 확인할 수 없습니다.", title);
}

ModPlan removal_plan(std::string id, std::string instance_id, Installed selected,
                     std::span<const Installed> inventory, std::string revision,
                     std::int64_t created) {
    ModPlan plan;
    plan.action = ModAction::remove;
    plan.id = std::move(id);
    plan.instance_id = std::move(instance_id);
    plan.warnings.emplace_back(message::removal_warning);
    // Must run before `selected` is moved into replacements below. Testing it apart from the
    // inventory keeps the manual warning even when the inventory doesn't list it.
    if (!has_project(selected) || !std::ranges::all_of(inventory, has_project))
        plan.warnings.emplace_back(message::manual_file_warning);
    plan.replacements.push_back(std::move(selected));
    plan.revision = std::move(revision);
    plan.created = created;
    return plan;
}

// `confirmed` has to leave out `selected` itself: its own entry would count as meeting the
// requirement elsewhere, and no dependent would ever be reported. If A requires X and both
// `selected` and B meet X, removal is allowed; without B, A is named.
Status refuse_dependents(const Installed& selected, std::span<const ConfirmedMod> confirmed) {
    const auto met_elsewhere = [&](const catalog::Dependency& dependency) {
        return std::ranges::any_of(confirmed, [&](const ConfirmedMod& other) {
            return satisfies_required_dependency(dependency, other.entry);
        });
    };
    std::vector<std::string> dependents;
    for (const ConfirmedMod& mod : confirmed) {
        const bool needs =
            std::ranges::any_of(mod.version.dependencies, [&](const auto& dependency) {
                return satisfies_required_dependency(dependency, selected) &&
                       !met_elsewhere(dependency);
            });
        if (needs) dependents.push_back(mod.entry.title);
    }
    if (dependents.empty()) return {};
    return fail(fmt::format(
        "{}을(를) 필요로 하는 모드가 있습니다: {}. 해당 모드를 먼저 끄거나 제거해 주세요.",
        selected.title, fmt::join(dependents, ", ")));
}

bool is_orphan_candidate(const Installed& entry) {
    return entry.automatic_dependency && entry.enabled && !entry.pinned;
}

Status refuse_unsafe_orphan_inventory(std::span<const Installed> inventory) {
    std::set<std::string> projects;
    bool safe = inventory.size() <= kMaxOrphanInventory;
    for (const Installed& entry : inventory) {
        if (!safe) break;
        // insert().second is false for a project already seen, so a second file of the same
        // project fails here just as a missing project or version does.
        safe = entry.project_id && entry.version_id && projects.insert(*entry.project_id).second;
    }
    if (safe) return {};
    return fail(std::string(message::orphan_inventory_unsafe));
}

Status refuse_unknown_folder_entries(const std::filesystem::path& mods_folder,
                                     std::span<const Installed> inventory) {
    platform::UniqueDir dir(::opendir(mods_folder.c_str()));
    if (!dir) return fail_os(errno);
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so a value left by an earlier call has to be cleared before each read.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return fail_os(errno);
            return {};
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!base::is_valid_utf8(name)) return fail(std::string(message::orphan_entry_name));
        struct stat st {};
        if (::lstat((mods_folder / name).c_str(), &st) != 0) return fail_os(errno);
        const bool listed =
            std::ranges::find(inventory, name, &Installed::file_name) != inventory.end();
        if (!S_ISREG(st.st_mode) || (is_mod_file_entry_name(name) && !listed))
            return fail(std::string(message::orphan_unknown_entry));
    }
}

Result<std::vector<Installed>> find_orphan_dependencies(std::span<const ConfirmedMod> confirmed) {
    std::set<std::string> projects, versions;
    for (const ConfirmedMod& mod : confirmed) {
        for (const catalog::Dependency& dependency : mod.version.dependencies) {
            if (dependency.dependency_type == kIncompatible) continue;
            // A dependency that names nothing could mean any of the candidates, so the whole
            // search fails rather than offer a mod that may be needed.
            if (!dependency.project_id && !dependency.version_id)
                return fail(std::string(message::orphan_dependency_unnamed));
            if (dependency.project_id) {
                VARUNO_CHECK(catalog::validate_modrinth_id(*dependency.project_id));
                projects.insert(*dependency.project_id);
            }
            if (dependency.version_id) {
                VARUNO_CHECK(catalog::validate_modrinth_id(*dependency.version_id));
                versions.insert(*dependency.version_id);
            }
        }
    }
    std::vector<Installed> orphans;
    // References are complete only after the loop above, so candidates are judged in a second
    // pass. If automatic A requires automatic B and nothing refers to A, only A is returned; B
    // turns up in a later search, once A is gone.
    for (const ConfirmedMod& mod : confirmed) {
        if (is_orphan_candidate(mod.entry) && !projects.contains(mod.version.project_id) &&
            !versions.contains(mod.version.id))
            orphans.push_back(mod.entry);
    }
    return orphans;
}

}  // namespace varuno::mods
