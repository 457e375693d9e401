/*
 * Decides for one journal entry whether a prepared copy keeps it; names are compared with the plan
 * first, and the disk is asked only for a removal.
 */
#include "mods/journal_carry_over.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "base/ascii.hpp"
#include "mods/mod_file_name.hpp"
#include "mods/mods_folder.hpp"

namespace varuno::mods {

namespace {

bool file_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool keep_in_prepared_journal(const Installed& entry, const ModPlan& plan,
                              const std::filesystem::path& mods_folder) {
    if (plan.action == ModAction::repair &&
        std::ranges::any_of(plan.mods, [&](const Planned& file) {
            return base::ascii_iequal(file.file_name, entry.file_name);
        }))
        return false;
    // The replacement may carry the suffix, the entry does not: "a.jar.disabled" matches "a.jar".
    // Unlike the repair's test above, this one respects case, so "A.jar" does not match "a.jar".
    const bool replaced = std::ranges::any_of(plan.replacements, [&](const Installed& replacement) {
        return enabled_file_name(replacement.file_name) == entry.file_name;
    });
    if (!replaced) return true;
    if (plan.action != ModAction::remove) return false;
    return file_exists(mods_folder / entry.file_name) ||
           file_exists(mods_folder / (entry.file_name + std::string(kDisabledSuffix)));
}

}  // namespace varuno::mods
