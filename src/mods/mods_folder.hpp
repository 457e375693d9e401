#pragma once
// An instance's mods folder: where it is, its hidden install journal, the inventory (the folder's
// mod files joined with the journal) and whether other instances see the same folder.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "mods/installed.hpp"
#include "storage/database.hpp"

namespace varuno::instances {
class InstanceIndex;
}

namespace varuno::mods {

inline constexpr std::string_view kModsFolderName = "mods";
inline constexpr std::string_view kJournalFileName = ".varuno-mods.json";
inline constexpr std::size_t kMaxJournalBytes = 4 * 1024 * 1024;

namespace message {
inline constexpr std::string_view journal_too_large = "모드 설치 기록이 너무 큽니다.";
inline constexpr std::string_view unreadable_mod_file_name = "모드 파일 이름을 읽을 수 없습니다.";
}  // namespace message

// The instance's "mods" data folder, following its data environment.
Result<std::filesystem::path> resolve_mods_folder(const storage::StoragePaths& paths,
                                                  const instances::Instance& instance);
// The same with the sources of its shares taken from one listing read once.
Result<std::filesystem::path> resolve_mods_folder(const storage::StoragePaths& paths,
                                                  const instances::Instance& instance,
                                                  const instances::InstanceIndex& listed);

// A missing journal is an empty one; a journal over 4 MiB, unreadable, or naming a file against
// the mod file-name rule fails whole.
Result<std::vector<Installed>> read_mods_journal(const std::filesystem::path& mods_folder);
// The compact JSON array the journal holds.
std::string write_mods_journal(const std::vector<Installed>& entries);

// Whether a folder entry's name counts as a mod file: ".jar" or ".jar.disabled", lower case.
bool is_mod_file_entry_name(std::string_view name);
// The name without one trailing ".disabled".
std::string_view enabled_file_name(std::string_view name);

// The names in the folder's listing (links followed), in listing order, as the bytes the system
// gives, to act on; only what is shown of them is decoded. A failure to open or read the listing
// is the system's text.
Result<std::vector<std::string>> list_folder_names(const std::filesystem::path& folder);

// The folder's mod files (regular files only), each described by its first journal entry of the
// same name and size or as a manual file, sorted by title byte order (stable). A missing folder
// lists nothing. A name that is not UTF-8 keeps its bytes as `file_name` and is titled with
// `unreadable_mod_file_name`.
Result<std::vector<Installed>> scan_mods_folder(const std::filesystem::path& mods_folder);

// The inventory of the stored instance `instance_id`.
Result<std::vector<Installed>> installed_mod_files(const storage::StoragePaths& paths,
                                                   std::string_view instance_id);

// True for every environment but an isolated one, and for an isolated one whose mods folder
// another instance resolves to as well.
Result<bool> is_mods_folder_shared(const storage::StoragePaths& paths,
                                   const instances::Instance& instance);

// Name-only tests for the backup comparison: no "/" and a ".jar" ending in any ASCII case.
bool is_plain_jar_name(std::string_view name);
// The refusal of a folder entry whose name is not UTF-8; the name itself is not quoted.
Failure unreadable_mod_file_name_error();

// The listed file the page names by `shown`. A shown name that a file whose bytes are not UTF-8
// also shows as answers to more than one file (or to one the page cannot name): refused with
// `unreadable_mod_file_name`, never acted on. A name listed by none: `mod_list_changed`.
Result<const Installed*> find_listed_mod(std::span<const Installed> inventory, std::string_view shown);
// The page's key of a listed file, unique in its folder: the name when it is UTF-8, else
// "bytes:" and the name's bytes in base64 (never a mod file's name, which ends in ".jar" or
// ".disabled").
std::string listed_entry_key(std::string_view raw_name);
// True when `shown` is how one of the listed names that is not UTF-8 is shown.
bool shows_unreadable_name(std::span<const std::string> names, std::string_view shown);

}  // namespace varuno::mods
