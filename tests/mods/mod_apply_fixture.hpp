/*
 * Builds the starting state shared by the apply and recovery tests: a mods folder with old.jar and
 * its journal, and a staging folder with a.jar and b.jar. The constructor writes the files and
 * then snapshots the folder, and the tests compare later states with that snapshot. A plan takes
 * its hashes, sizes and revision from this state, and the expected result is the snapshot plus the
 * two JARs and the journal worked out for the plan.
 */
#pragma once
// A fabric instance with one installed mod and a staging folder holding two verified JARs, and
// the plan that installs them: the ground of the direct apply and its recovery.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backups/backup_fixture.hpp"
#include "fakes/fake_catalog.hpp"
#include "mods/mod_apply.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "mods/mods_root.hpp"
#include "platform/hashing.hpp"

namespace varuno::mods::test {

inline Planned planned_jar(const std::string& name, const fakes::BuiltJar& jar) {
    Planned p;
    p.project_id = "P-" + name;
    p.version_id = "V-" + name;
    p.title = name;
    p.version = "1.0";
    p.file_name = name;
    p.url = "https://cdn.modrinth.com/data/" + name;
    p.sha1 = jar.sha1;
    p.sha512 = jar.sha512;
    p.bytes = jar.bytes.size();
    return p;
}

struct ApplyGround : ::testing::Test, ModsRoot {
    // Members are initialised in this order, after the bases: the folder needs both the paths from
    // ModsRoot and the instance above it.
    instances::Instance instance = put(1);
    std::filesystem::path folder = resolve_mods_folder(paths, instance).value();
    std::filesystem::path staging = dir / "staging";
    fakes::BuiltJar old_jar = fakes::build_jar({{"old.txt", "old"}});
    fakes::BuiltJar a = fakes::build_jar({{"a.txt", "a"}});
    fakes::BuiltJar b = fakes::build_jar({{"b.txt", std::string(5000, 'b')}});
    testing::Tree old_tree;

    ApplyGround() {
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(staging);
        Installed entry = manual_install("old.jar", old_jar.bytes.size());
        entry.sha1 = old_jar.sha1;
        entry.project_id = "P-old";
        testing::write_file(folder / "old.jar", old_jar.bytes);
        testing::write_file(folder / std::string(kJournalFileName), write_mods_journal({entry}));
        testing::write_file(staging / "a.jar", a.bytes);
        testing::write_file(staging / "b.jar", b.bytes);
        // Taken last, so the snapshot holds the journal as well as old.jar.
        old_tree = testing::read_tree(folder);
    }

    ModPlan plan() {
        ModPlan plan;
        plan.id = "11111111-2222-4333-8444-555555555555";
        plan.instance_id = instance.id;
        plan.mods = {planned_jar("a.jar", a), planned_jar("b.jar", b)};
        // The revision describes the folder at this moment. A test that adds files must do so
        // before calling plan(), or the apply refuses the plan as outdated.
        plan.revision = mods_revision(paths, instance).value();
        return plan;
    }

    // The mods folder once the plan has been applied whole.
    testing::Tree new_tree(const ModPlan& plan) {
        // The journal is computed from the one now in the folder, so this has to run before the
        // plan is applied.
        auto tree = old_tree;
        tree["a.jar"] = a.bytes;
        tree["b.jar"] = b.bytes;
        tree[std::string(kJournalFileName)] =
            write_mods_journal(journal_after_plan(read_mods_journal(folder).value(), plan));
        return tree;
    }

    std::filesystem::path pending() const {
        return pending_journal_path(paths, instance.id).value();
    }
};

}  // namespace varuno::mods::test
