/*
 * Keeps a user's grouping of mods into folders as one stored setting per instance; no mod file is
 * moved. A change is applied to a loaded layout in memory, and the caller stores the result.
 * Stored assignments are keyed by project or by content hash, so they outlast a change of file
 * name. For display they are matched against the installed files and turned into assignments by
 * file name, and switching a whole folder on or off is checked against that view.
 */
#include "mods/mod_folders.hpp"

#include <algorithm>
#include <set>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "platform/text_case.hpp"
#include "storage/store.hpp"

namespace varuno::mods {

namespace {

Status refuse(std::string_view sentence) {
    return fail(std::string(sentence));
}

// The pointer leads into the vector and is good only until folders are added or erased.
Folder* find_folder(Saved& layout, std::string_view id) {
    auto found = std::ranges::find(layout.folders, id, &Folder::id);
    return found == layout.folders.end() ? nullptr : &*found;
}

Status save_folder(Saved& layout, const SaveFolder& change) {
    const std::string_view name = base::trim_white_space(change.name);
    // Counts characters, not bytes: a name of three Korean syllables is 3 here, though it takes 9
    // bytes in UTF-8.
    const std::size_t chars = base::scalar_count(name);
    if (chars < 1 || chars > kMaxFolderNameChars || base::has_control_character(name))
        return refuse(message::folder_name_refused);
    // Stored names are compared as stored.
    const std::string lowered = platform::lower_case(name);
    for (const Folder& folder : layout.folders) {
        // A folder does not clash with itself, so "maps" can be renamed to "Maps".
        if (change.id && folder.id == *change.id) continue;
        if (platform::lower_case(folder.name) == lowered) return refuse(message::folder_name_taken);
    }
    if (change.id) {
        Folder* folder = find_folder(layout, *change.id);
        if (!folder) return refuse(message::folder_missing);
        folder->name = std::string(name);
        folder->color = change.color;
        return {};
    }
    // Reached only for a new folder; renaming and recolouring still work when the layout is full.
    if (layout.folders.size() >= kMaxFolders) return refuse(message::folders_full);
    layout.folders.push_back({platform::new_uuid_v4(), std::string(name), change.color, false});
    return {};
}

Status move_mods(const storage::StoragePaths& paths, const instances::Instance& instance,
                 Saved& layout, const MoveMods& change) {
    if (change.destination && !find_folder(layout, *change.destination))
        return refuse(message::move_destination_missing);
    VARUNO_TRY(mods_folder, resolve_mods_folder(paths, instance));
    // The views point into change.files, which outlives the set. A name given twice collapses, so
    // "a.jar", "a.jar" gives one element against two files and is refused below.
    std::set<std::string_view> named(change.files.begin(), change.files.end());
    if (change.files.empty() || change.files.size() > kMaxMovedFiles ||
        named.size() != change.files.size())
        return refuse(message::move_selection_refused);
    VARUNO_TRY(inventory, installed_mod_files(paths, instance.id));
    // Work goes on in a copy, because hashing a later file may fail or a name may be left over;
    // the caller's layout then stays as it was.
    Saved moved = layout;
    for (const Installed& entry : inventory) {
        // Each name is struck off as its file is found. What remains at the end is no longer
        // installed, and the whole move is refused.
        if (named.erase(entry.file_name) == 0) continue;
        VARUNO_TRY(key, folder_assignment_key(mods_folder, entry));
        if (change.destination)
            moved.assignments.insert_or_assign(std::move(key), *change.destination);
        else
            moved.assignments.erase(key);
    }
    if (!named.empty()) return refuse(message::move_list_changed);
    layout = std::move(moved);
    return {};
}

}  // namespace

Result<std::string> folder_layout_setting(std::string_view instance_id) {
    // Parsed only as a check: the id becomes part of a setting's key, so text that is not a UUID
    // is refused.
    VARUNO_TRY(parsed, base::parse_uuid(instance_id));
    (void)parsed;
    return std::string(kFolderLayoutSettingPrefix) + std::string(instance_id);
}

Result<Saved> load_folder_layout(const storage::StoragePaths& paths, std::string_view instance_id) {
    VARUNO_TRY(key, folder_layout_setting(instance_id));
    VARUNO_TRY(text, storage::get_setting(paths, key));
    // No stored text means no folders yet, not a broken record.
    if (text.empty()) return Saved{};
    return record::read<Saved>(text);
}

Status store_folder_layout(const storage::StoragePaths& paths, std::string_view instance_id,
                           const Saved& layout) {
    VARUNO_TRY(key, folder_layout_setting(instance_id));
    return storage::put_setting(paths, key, record::write(layout));
}

Result<std::string> folder_assignment_key(const std::filesystem::path& mods_folder,
                                          const Installed& entry) {
    // A project's key stays the same when an update changes the file. A manual file is known by
    // its content, so it keeps its folder when renamed but loses it when its bytes change.
    if (entry.project_id) return std::string(kProjectKeyPrefix) + *entry.project_id;
    VARUNO_TRY(path, platform::resolve_safe_path(mods_folder, entry.file_name));
    VARUNO_TRY(sha1, hash_mod_file_sha1(path));
    return std::string(kManualKeyPrefix) + sha1;
}

Result<Saved> current_folder_layout(const storage::StoragePaths& paths,
                                    std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    VARUNO_TRY(stored, load_folder_layout(paths, instance_id));
    // The view's assignments are keyed by file name, unlike the stored ones. It must not go to
    // store_folder_layout, or later lookups by project or hash would find nothing.
    Saved view{stored.folders, {}};
    if (stored.assignments.empty()) return view;
    VARUNO_TRY(mods_folder, resolve_mods_folder(paths, instance));
    // Hashing files is the costly part, so it is done only if some stored assignment could match a
    // hash.
    const bool manual = std::ranges::any_of(stored.assignments, [](const auto& assignment) {
        return assignment.first.starts_with(kManualKeyPrefix);
    });
    VARUNO_TRY(inventory, installed_mod_files(paths, instance_id));
    for (const Installed& entry : inventory) {
        if (!entry.project_id && !manual) continue;  // nothing to find: no file is hashed
        auto key = folder_assignment_key(mods_folder, entry);
        if (!key) continue;  // a manual file that cannot be hashed shows unassigned
        auto assigned = stored.assignments.find(*key);
        if (assigned != stored.assignments.end())
            view.assignments[entry.file_name] = assigned->second;
    }
    return view;
}

// Changes only the layout passed in. A refused change leaves it untouched, since each branch
// checks before it writes.
Status apply_folder_change(const storage::StoragePaths& paths, const instances::Instance& instance,
                           Saved& layout, const FolderChange& change) {
    if (const auto* save = std::get_if<SaveFolder>(&change)) return save_folder(layout, *save);
    if (const auto* fold = std::get_if<FoldFolder>(&change)) {
        Folder* folder = find_folder(layout, fold->id);
        if (!folder) return refuse(message::folder_missing);
        folder->collapsed = fold->collapsed;
        return {};
    }
    if (const auto* removed = std::get_if<DeleteFolder>(&change)) {
        // An unknown id is no error: nothing matches, and the layout stays as it is.
        std::erase_if(layout.folders,
                      [&](const Folder& folder) { return folder.id == removed->id; });
        // The folder's mods become unassigned; a leftover assignment would point to a folder that
        // does not exist.
        std::erase_if(layout.assignments,
                      [&](const auto& assignment) { return assignment.second == removed->id; });
        return {};
    }
    // A new kind of change needs its own test above, or std::get throws here.
    return move_mods(paths, instance, layout, std::get<MoveMods>(change));
}

Result<std::vector<std::string>> reviewed_folder_targets(const storage::StoragePaths& paths,
                                                         std::string_view instance_id,
                                                         std::string_view folder_id, bool enable,
                                                         const std::vector<std::string>& reviewed) {
    VARUNO_TRY(view, current_folder_layout(paths, instance_id));
    if (!find_folder(view, folder_id)) return fail(std::string(message::folder_missing));
    VARUNO_TRY(inventory, installed_mod_files(paths, instance_id));
    std::set<std::string> targets;
    for (const Installed& entry : inventory) {
        auto assigned = view.assignments.find(entry.file_name);
        // Only files not yet in the wanted state count: when enabling, a folder with one enabled
        // and two disabled mods has two targets.
        if (entry.enabled != enable && assigned != view.assignments.end() &&
            assigned->second == folder_id)
            targets.insert(entry.file_name);
    }
    // The reviewed list must match the folder as it is now, so a mod added or switched since then
    // refuses the request.
    if (targets.empty() || targets.size() != reviewed.size() ||
        !std::ranges::all_of(reviewed,
                             [&](const std::string& name) { return targets.contains(name); }))
        return fail(std::string(message::folder_toggle_changed));
    // Size and membership alone let a repeat through: with targets a.jar and b.jar, the list
    // a.jar, a.jar passes both tests above but leaves out b.jar.
    if (std::set<std::string>(reviewed.begin(), reviewed.end()).size() != reviewed.size())
        return fail(std::string(message::folder_toggle_duplicate));
    return reviewed;
}

}  // namespace varuno::mods
