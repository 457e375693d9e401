#include "mods/mod_switch.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <vector>

#include "mods/jar_metadata.hpp"
#include "mods/mod_file_name.hpp"
#include "mods/mods_folder.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods {

namespace {

struct RenamePair {
    std::filesystem::path source;
    std::filesystem::path target;
};

Result<RenamePair> plan_rename(const std::filesystem::path& folder,
                               std::span<const std::string> listed, const std::string& name,
                               bool enabled) {
    VARUNO_CHECK(is_valid_mod_file_name(enabled_file_name(name)));
    if (name.ends_with(kDisabledSuffix) != enabled)
        return fail(std::string(message::mod_state_changed));
    // A name that a file the page cannot name is also shown as: which one it meant is unknown.
    if (shows_unreadable_name(listed, name)) return fail(unreadable_mod_file_name_error());
    VARUNO_TRY(source, platform::resolve_safe_path(folder, name));
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return fail_os(errno);
    if (!S_ISREG(st.st_mode)) return fail(std::string(message::not_a_mod_file));
    const std::string target_name =
        enabled ? std::string(enabled_file_name(name)) : name + std::string(kDisabledSuffix);
    VARUNO_TRY(target, platform::resolve_safe_path(folder, target_name));
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) return fail(target_exists_message(target_name));
    if (errno != ENOENT) return fail_os(errno);
    return RenamePair{std::move(source), std::move(target)};
}

// Two active files with one Fabric mod id would both load; the game refuses to start then.
Status refuse_duplicate_fabric_ids(const std::filesystem::path& folder,
                                   std::span<const std::string> file_names) {
    VARUNO_TRY(inventory, scan_mods_folder(folder));
    std::set<std::string> seen;
    for (const Installed& mod : inventory) {
        if (!mod.enabled && std::ranges::find(file_names, mod.file_name) == file_names.end())
            continue;
        VARUNO_TRY(path, platform::resolve_safe_path(folder, mod.file_name));
        auto id = read_mod_jar_info(path);
        if (id && !seen.insert(*id).second) return fail(std::string(message::duplicate_fabric_id));
    }
    return {};
}

Status link_all(const std::vector<RenamePair>& pairs, const SwitchFileOps& ops) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // A link never replaces a file, so one that appeared at a target meanwhile stops the
        // switch.
        if (ops.link(pairs[i].source.c_str(), pairs[i].target.c_str()) == 0) continue;
        for (std::size_t made = 0; made < i; ++made) ops.unlink(pairs[made].target.c_str());
        return fail(std::string(message::link_phase_failed));
    }
    return {};
}

Status unlink_all(const std::vector<RenamePair>& pairs, const SwitchFileOps& ops) {
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (ops.unlink(pairs[k].source.c_str()) == 0) continue;
        // Undo, ignoring failures: what stays shows in the next inventory.
        for (std::size_t done = 0; done < k; ++done)
            if (ops.link(pairs[done].target.c_str(), pairs[done].source.c_str()) == 0)
                ops.unlink(pairs[done].target.c_str());
        for (std::size_t rest = k; rest < pairs.size(); ++rest)
            ops.unlink(pairs[rest].target.c_str());
        return fail(std::string(message::unlink_phase_failed));
    }
    return {};
}

}  // namespace

std::string target_exists_message(std::string_view target_name) {
    return fmt::format("같은 이름의 {} 파일이 이미 있습니다.", target_name);
}

SwitchFileOps system_switch_ops() {
    return {[](const char* from, const char* to) { return ::link(from, to); },
            [](const char* path) { return ::unlink(path); }};
}

Status switch_mod_files(const storage::StoragePaths& paths, const instances::Instance& instance,
                        std::span<const std::string> file_names, bool enabled, bool shared_accepted,
                        const SwitchFileOps& ops) {
    VARUNO_TRY(shared, is_mods_folder_shared(paths, instance));
    if (shared && !shared_accepted) return fail(std::string(message::shared_folder_unconfirmed));
    VARUNO_TRY(folder, resolve_mods_folder(paths, instance));
    // The folder is listed once for all the names.
    const std::vector<std::string> listed = list_folder_names(folder).value_or(std::vector<std::string>{});
    std::vector<RenamePair> pairs;
    for (const std::string& name : file_names) {
        VARUNO_TRY(pair, plan_rename(folder, listed, name, enabled));
        pairs.push_back(std::move(pair));
    }
    if (enabled && file_names.size() >= 2 && instance.loader == "fabric")
        VARUNO_CHECK(refuse_duplicate_fabric_ids(folder, file_names));
    VARUNO_CHECK(link_all(pairs, ops));
    return unlink_all(pairs, ops);
}

}  // namespace varuno::mods
