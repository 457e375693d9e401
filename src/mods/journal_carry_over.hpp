#pragma once
// Which entries of a mods folder's install journal a prepared copy of that folder keeps.

#include <filesystem>

#include "mods/installed.hpp"
#include "mods/mod_plan_records.hpp"

namespace varuno::mods {

// Kept, in journal order, unless the plan replaces the entry's file: a repair drops an entry
// whose name one of its files takes (ASCII case aside); any other plan drops an entry that one
// of its replacements names (".disabled" aside), except a removal, which keeps it while the file
// still lies in `mods_folder` under either name. A file that cannot be examined counts as gone.
bool keep_in_prepared_journal(const Installed& entry, const ModPlan& plan,
                              const std::filesystem::path& mods_folder);

}  // namespace varuno::mods
