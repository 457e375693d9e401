/*
 * Holds pinned mods at their version and sets or clears the pin itself. One part judges a plan in
 * memory, comparing each pinned inventory entry with the plan's replacements and planned files.
 * The other works on disk: it scans the folder, proves that the listed file is unchanged, reads
 * the journal afresh and writes it back with one flag altered. That order makes the flag land on
 * the record of the file that was checked.
 */
#include "mods/mod_pins.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/ascii.hpp"
#include "mods/mod_apply.hpp"
#include "mods/mod_file_name.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods {

std::string pinned_mod_message(const Installed& pinned) {
    return fmt::format(
        "{}은 {} 버전으로 고정되어 있습니다. 필수 의존성이나 팩을 적용하려면 설치된 모드에서 "
        "고정을 해제한 뒤 다시 "
        "검토해 주세요.",
        pinned.title, pinned.version);
}

Status apply_mod_pins(ModAction action, std::span<const Installed> inventory,
                      std::span<const Planned> planned, std::span<const Installed> replacements) {
    // A removal passes even for a pinned mod: the pin holds a version against change, not against
    // deletion.
    if (action == ModAction::remove) return {};
    for (const Installed& entry : inventory) {
        if (!entry.pinned) continue;
        if (std::ranges::find(replacements, entry.file_name, &Installed::file_name) !=
            replacements.end())
            return fail(pinned_mod_message(entry));
        const std::string_view project =
            entry.project_id ? std::string_view(*entry.project_id) : std::string_view();
        // With 1.2 pinned, a plan that lists the same 1.2 file again goes through, while one that
        // brings 1.3 of that project is refused.
        for (const Planned& file : planned) {
            if (file.project_id != project) continue;
            if (!entry.version_id || file.version_id != *entry.version_id ||
                !base::ascii_iequal(file.sha1, entry.sha1))
                return fail(pinned_mod_message(entry));
        }
    }
    return {};
}

Status set_mod_pin(const storage::StoragePaths& paths, const instances::Instance& instance,
                   std::string_view file_name, bool pinned,
                   const std::function<void()>& before_journal_read) {
    // The journal is searched by the name without the disabled suffix; the inventory and the file
    // on disk are looked up by the name as given.
    const std::string_view base_name = enabled_file_name(file_name);
    VARUNO_CHECK(is_valid_mod_file_name(base_name));
    VARUNO_TRY(folder, resolve_mods_folder(paths, instance));
    VARUNO_TRY(inventory, scan_mods_folder(folder));
    VARUNO_TRY(listed, find_listed_mod(inventory, file_name));
    if (!listed->project_id || !listed->version_id)
        return fail(std::string(message::pin_needs_official_install));

    // The file must still be the one installed: same size, same SHA-1.
    VARUNO_TRY(path, platform::resolve_safe_path(folder, file_name));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail_os(errno);
    if (static_cast<std::uint64_t>(st.st_size) != listed->bytes)
        return fail(std::string(message::mod_file_changed));
    VARUNO_TRY(sha1, hash_mod_file_sha1(path));
    if (!base::ascii_iequal(sha1, listed->sha1))
        return fail(std::string(message::mod_file_changed));

    // Read again: another program may have changed the journal since the inventory.
    if (before_journal_read) before_journal_read();
    VARUNO_TRY(journal, read_mods_journal(folder));
    // All four values must agree, so a record replaced under the same name in the meantime does
    // not receive the pin. `entry` points into `journal`, so the flag set below is part of what
    // gets written.
    auto entry = std::ranges::find_if(journal, [&](const Installed& e) {
        return e.file_name == base_name && e.project_id == listed->project_id &&
               e.version_id == listed->version_id && e.sha1 == listed->sha1;
    });
    if (entry == journal.end()) return fail(std::string(message::install_record_changed));
    entry->pinned = pinned;
    VARUNO_TRY(target, platform::resolve_safe_path(folder, kJournalFileName));
    return write_journal_file(target, write_mods_journal(journal));
}

}  // namespace varuno::mods
