#pragma once
// Mods of a fake catalog placed in a mods folder as if the launcher had installed them.

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_catalog.hpp"
#include "mods/installed.hpp"
#include "mods/mods_folder.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

// The release's file "<version>.jar" as the catalog serves it, written into the folder (with
// ".disabled" when switched off) and recorded in its journal as installed from the catalog,
// titled "T-<project>" at version "n-<version>".
inline void install_catalog_mod(const fakes::FakeCatalog& catalog,
                                const std::filesystem::path& folder,
                                std::vector<mods::Installed>& journal, const std::string& version,
                                const std::string& project, bool enabled = true,
                                bool pinned = false) {
    const std::string name = version + ".jar";
    const auto served = catalog.file(version, name);
    write_file(folder / (enabled ? name : name + ".disabled"), served.bytes);
    mods::Installed entry = mods::manual_install(name, served.bytes.size());
    entry.project_id = project;
    entry.version_id = version;
    entry.title = "T-" + project;
    entry.version = "n-" + version;
    entry.sha1 = served.sha1;
    entry.pinned = pinned;
    journal.push_back(entry);
    write_file(folder / mods::kJournalFileName, mods::write_mods_journal(journal));
}

}  // namespace varuno::testing
