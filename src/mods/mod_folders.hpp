#pragma once
// Virtual mod folders: named, coloured groups of one instance's mods that exist only in a stored
// layout. No file moves; a mod is assigned by a stable identity (its catalog project, or the
// SHA-1 of a manual file's bytes), so the assignment survives updates, renames and switching.

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "mods/installed.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

enum class FolderColor { green, blue, amber, purple, gray };

}  // namespace varuno::mods

template <>
struct varuno::record::enum_words<varuno::mods::FolderColor> {
    using C = varuno::mods::FolderColor;
    static constexpr std::string_view name = "FolderColor";
    static constexpr std::array<std::pair<C, std::string_view>, 5> words{{{C::green, "green"},
                                                                          {C::blue, "blue"},
                                                                          {C::amber, "amber"},
                                                                          {C::purple, "purple"},
                                                                          {C::gray, "gray"}}};
};

namespace varuno::mods {

inline constexpr std::string_view kFolderLayoutSettingPrefix = "mod-folders:";
inline constexpr std::string_view kProjectKeyPrefix = "project:";
inline constexpr std::string_view kManualKeyPrefix = "manual:";
inline constexpr std::size_t kMaxFolders = 128;
inline constexpr std::size_t kMaxFolderNameChars = 48;
inline constexpr std::size_t kMaxMovedFiles = 1024;

namespace message {
inline constexpr std::string_view folder_name_refused =
    "가상 폴더 이름은 제어 문자 없이 1~48자로 입력해 주세요.";
inline constexpr std::string_view folder_name_taken = "같은 이름의 가상 폴더가 있습니다.";
inline constexpr std::string_view folder_missing = "가상 폴더를 찾을 수 없습니다.";
inline constexpr std::string_view folders_full = "가상 폴더가 이미 128개입니다.";
inline constexpr std::string_view move_destination_missing = "이동할 가상 폴더를 찾을 수 없습니다.";
inline constexpr std::string_view move_selection_refused = "이동할 모드를 중복 없이 선택해 주세요.";
inline constexpr std::string_view move_list_changed =
    "모드 목록이 변경되었습니다. 새로고침해 주세요.";
inline constexpr std::string_view folder_toggle_changed =
    "폴더 구성 또는 모드 상태가 바뀌었습니다. 변경 목록을 다시 확인해 주세요.";
inline constexpr std::string_view folder_toggle_duplicate = "중복 모드가 있습니다.";
}  // namespace message

struct Folder {
    std::string id;  // a random version-4 UUID, made with the folder, never changed
    std::string name;
    FolderColor color = FolderColor::green;
    bool collapsed = false;

    bool operator==(const Folder&) const = default;
    static constexpr std::string_view record_name = "Folder";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Folder::id),
                               record::field("name", &Folder::name),
                               record::field("color", &Folder::color),
                               record::defaulted("collapsed", &Folder::collapsed));
    }
};

// The layout of one instance. Stored, `assignments` maps assignment keys to folder ids; in the
// commands' answers it maps the mods' current file names instead.
struct Saved {
    std::vector<Folder> folders;  // in the user's order
    std::map<std::string, std::string> assignments;

    bool operator==(const Saved&) const = default;
    static constexpr std::string_view record_name = "Saved";
    static constexpr auto fields() {
        return std::make_tuple(record::field("folders", &Saved::folders),
                               record::field("assignments", &Saved::assignments));
    }
};

// The changes the page asks for, as the `action` argument: {"kind": "save", …}.
struct SaveFolder {
    std::optional<std::string> id;  // none creates a folder
    std::string name;
    FolderColor color = FolderColor::green;
    static constexpr std::string_view word = "save";
    static constexpr std::string_view record_name = "variant Change::Save";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &SaveFolder::id),
                               record::field("name", &SaveFolder::name),
                               record::field("color", &SaveFolder::color));
    }
};
struct DeleteFolder {
    std::string id;
    static constexpr std::string_view word = "delete";
    static constexpr std::string_view record_name = "variant Change::Delete";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &DeleteFolder::id));
    }
};
struct FoldFolder {
    std::string id;
    bool collapsed = false;  // no default when read
    static constexpr std::string_view word = "fold";
    static constexpr std::string_view record_name = "variant Change::Fold";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &FoldFolder::id),
                               record::field("collapsed", &FoldFolder::collapsed));
    }
};
struct MoveMods {
    std::vector<std::string> files;          // file names as listed
    std::optional<std::string> destination;  // none: unassigned
    static constexpr std::string_view word = "move";
    static constexpr std::string_view record_name = "variant Change::Move";
    static constexpr auto fields() {
        return std::make_tuple(record::field("files", &MoveMods::files),
                               record::field("destination", &MoveMods::destination));
    }
};
using FolderChange = std::variant<SaveFolder, DeleteFolder, FoldFolder, MoveMods>;

}  // namespace varuno::mods

template <>
struct varuno::record::tagged_enum<varuno::mods::FolderChange> {
    static constexpr std::string_view name = "Change";
    static constexpr std::string_view tag = "kind";
};

namespace varuno::mods {

// "mod-folders:" and the id as given; an id that is not a UUID fails with the parser's text.
Result<std::string> folder_layout_setting(std::string_view instance_id);
// The stored layout; an absent or empty setting is the empty layout.
Result<Saved> load_folder_layout(const storage::StoragePaths& paths, std::string_view instance_id);
Status store_folder_layout(const storage::StoragePaths& paths, std::string_view instance_id,
                           const Saved& layout);

// "project:" and the catalog project, or "manual:" and the SHA-1 of the file's bytes.
Result<std::string> folder_assignment_key(const std::filesystem::path& mods_folder,
                                          const Installed& entry);

// The stored layout with its assignments keyed by the current file names of the mods in the
// folder. Manual files are hashed only when a manual assignment exists; one that cannot be
// hashed shows unassigned. Changes nothing.
Result<Saved> current_folder_layout(const storage::StoragePaths& paths,
                                    std::string_view instance_id);

// Applies one change to the stored form. A move reads the instance's inventory (and hashes the
// manual files it names); the rest touch only the layout. A refusal leaves `layout` as it was.
Status apply_folder_change(const storage::StoragePaths& paths, const instances::Instance& instance,
                           Saved& layout, const FolderChange& change);

// The files of the folder `folder_id` that are not yet in the state `enable`, in inventory order:
// what a folder toggle changes. Refused unless they are exactly the reviewed names, none twice.
Result<std::vector<std::string>> reviewed_folder_targets(const storage::StoragePaths& paths,
                                                         std::string_view instance_id,
                                                         std::string_view folder_id, bool enable,
                                                         const std::vector<std::string>& reviewed);

}  // namespace varuno::mods
