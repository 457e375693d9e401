// Setting a pin re-reads the journal after checking the file: a journal another program changed
// in between is refused and left as that program wrote it.
#include "mods/mod_pins.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "mods/mods_root.hpp"
#include "support/testing.hpp"

namespace varuno::mods {
namespace {

namespace fs = std::filesystem;
using test::error_of;

TEST(ModPinJournal, AJournalChangedMeanwhileIsRefused) {
    test::ModsRoot root;
    const instances::Instance instance = root.put(1);
    const fs::path folder = resolve_mods_folder(root.paths, instance).value();
    fs::create_directories(folder);
    testing::write_file(folder / "lithium.jar", "lithium bytes");
    Installed entry = manual_install("lithium.jar", fs::file_size(folder / "lithium.jar"));
    entry.title = "Lithium";
    entry.project_id = "gvQqBUqZ";
    entry.version_id = "v9";
    entry.sha1 = hash_mod_file_sha1(folder / "lithium.jar").value();
    const fs::path journal = folder / kJournalFileName;

    using Edit = std::function<void(Installed&)>;
    for (const Edit& edit : std::vector<Edit>{[](Installed& e) { e.version_id = "v10"; },
                                              [](Installed& e) { e.project_id.reset(); },
                                              [](Installed& e) { e.sha1[0] ^= 1; },
                                              [](Installed& e) { e.file_name = "other.jar"; }}) {
        testing::write_file(journal, write_mods_journal({entry}));
        Installed changed = entry;
        edit(changed);
        const std::string rewritten = write_mods_journal({changed});
        EXPECT_EQ(error_of(set_mod_pin(root.paths, instance, "lithium.jar", true,
                                       [&] { testing::write_file(journal, rewritten); })),
                  message::install_record_changed);
        EXPECT_EQ(testing::read_file(journal), rewritten);
    }
    testing::write_file(journal, write_mods_journal({entry}));
    EXPECT_TRUE(set_mod_pin(root.paths, instance, "lithium.jar", true, [] {}));
    EXPECT_TRUE(read_mods_journal(folder).value()[0].pinned);
}

}  // namespace
}  // namespace varuno::mods
