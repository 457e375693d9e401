#include "mods/mods_folder.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_file_name.hpp"
#include "mods/mod_pins.hpp"
#include "platform/base64.hpp"
#include "platform/dir_listing.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods {

namespace {

constexpr std::string_view kJarSuffix = ".jar";
constexpr std::string_view kDisabledJarSuffix = ".jar.disabled";

}  // namespace

Result<std::filesystem::path> resolve_mods_folder(const storage::StoragePaths& paths,
                                                  const instances::Instance& instance) {
    return instances::resolve_shared_folder(paths, instance, kModsFolderName);
}

Result<std::filesystem::path> resolve_mods_folder(const storage::StoragePaths& paths,
                                                  const instances::Instance& instance,
                                                  const instances::InstanceIndex& listed) {
    return instances::resolve_shared_folder(paths, instance, kModsFolderName, listed);
}

Result<std::vector<Installed>> read_mods_journal(const std::filesystem::path& mods_folder) {
    VARUNO_TRY(journal, platform::resolve_safe_path(mods_folder, kJournalFileName));
    struct stat st {};
    if (::stat(journal.c_str(), &st) != 0) return std::vector<Installed>{};
    // Asked again: a journal that went away between the two is no longer "missing" but a failure.
    if (::stat(journal.c_str(), &st) != 0) return fail_os(errno);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxJournalBytes)
        return fail(std::string(message::journal_too_large));
    VARUNO_TRY(bytes,
               platform::read_whole_file(journal, kMaxJournalBytes, message::journal_too_large));
    VARUNO_TRY(entries, record::read<std::vector<Installed>>(bytes));
    for (const Installed& entry : entries) VARUNO_CHECK(is_valid_mod_file_name(entry.file_name));
    return entries;
}

std::string write_mods_journal(const std::vector<Installed>& entries) {
    return record::write(entries);
}

bool is_mod_file_entry_name(std::string_view name) {
    return name.ends_with(kJarSuffix) || name.ends_with(kDisabledJarSuffix);
}

std::string_view enabled_file_name(std::string_view name) {
    if (name.ends_with(kDisabledSuffix)) name.remove_suffix(kDisabledSuffix.size());
    return name;
}

Result<std::vector<std::string>> list_folder_names(const std::filesystem::path& folder) {
    platform::UniqueDir dir(::opendir(folder.c_str()));
    if (!dir) return fail_os(errno);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return fail_os(errno);
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

Result<std::vector<Installed>> scan_mods_folder(const std::filesystem::path& mods_folder) {
    struct stat folder_status {};
    if (::stat(mods_folder.c_str(), &folder_status) != 0) return std::vector<Installed>{};
    VARUNO_TRY(journal, read_mods_journal(mods_folder));
    VARUNO_TRY(names, list_folder_names(mods_folder));

    std::vector<Installed> mods;
    for (const std::string& name : names) {
        if (!is_mod_file_entry_name(name)) continue;
        VARUNO_TRY(path, platform::resolve_safe_path(mods_folder, name));
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return fail_os(errno);
        if (!S_ISREG(st.st_mode)) continue;

        const auto size = static_cast<std::uint64_t>(st.st_size);
        const std::string_view journal_name = enabled_file_name(name);
        auto known = std::ranges::find_if(journal, [&](const Installed& installed) {
            return installed.file_name == journal_name && installed.bytes == size;
        });
        Installed mod = known != journal.end() ? *known : manual_install(name, size);
        // Bytes no text can show keep their file name (shown with U+FFFD where they stand) and
        // are titled by what is known of them.
        if (!base::is_valid_utf8(name)) mod.title = std::string(message::unreadable_mod_file_name);
        mod.file_name = name;
        mod.enabled = !name.ends_with(kDisabledSuffix);
        mods.push_back(std::move(mod));
    }
    std::ranges::stable_sort(mods, {}, &Installed::title);
    return mods;
}

Result<std::vector<Installed>> installed_mod_files(const storage::StoragePaths& paths,
                                                   std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    VARUNO_TRY(folder, resolve_mods_folder(paths, instance));
    return scan_mods_folder(folder);
}

Result<bool> is_mods_folder_shared(const storage::StoragePaths& paths,
                                   const instances::Instance& instance) {
    if (instance.environment.mode != instances::kIsolatedMode) return true;
    VARUNO_TRY(folder, resolve_mods_folder(paths, instance));
    VARUNO_TRY(all, instances::list_instances(paths));
    for (const instances::Instance& other : all) {
        if (other.id == instance.id) continue;
        auto other_folder = resolve_mods_folder(paths, other);
        if (other_folder && other_folder->native() == folder.native()) return true;
    }
    return false;
}

bool is_plain_jar_name(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.size() >= kJarSuffix.size() &&
           base::ascii_iequal(name.substr(name.size() - kJarSuffix.size()), kJarSuffix);
}

Failure unreadable_mod_file_name_error() {
    return Failure(std::string(message::unreadable_mod_file_name));
}

namespace {

bool is_shown_as(std::string_view raw, std::string_view shown) {
    return !base::is_valid_utf8(raw) && base::decode_output_line(raw) == shown;
}

}  // namespace

Result<const Installed*> find_listed_mod(std::span<const Installed> inventory,
                                         std::string_view shown) {
    if (std::ranges::any_of(inventory, [&](const Installed& mod) { return is_shown_as(mod.file_name, shown); }))
        return fail(unreadable_mod_file_name_error());
    auto found = std::ranges::find(inventory, shown, &Installed::file_name);
    if (found == inventory.end()) return fail(std::string(message::mod_list_changed));
    return &*found;
}

std::string listed_entry_key(std::string_view raw_name) {
    if (base::is_valid_utf8(raw_name)) return std::string(raw_name);
    return "bytes:" + platform::base64_encode(raw_name);
}

bool shows_unreadable_name(std::span<const std::string> names, std::string_view shown) {
    return std::ranges::any_of(names, [&](const std::string& raw) { return is_shown_as(raw, shown); });
}

}  // namespace varuno::mods
