// Mod file hashing, catalog identity, dependencies, the mods revision and the change guards.
#include "mods/mod_identity.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "mods/mod_guards.hpp"
#include "mods/mods_folder.hpp"
#include "mods/mods_root.hpp"
#include "platform/safe_path.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

namespace varuno::mods {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

using test::error_of;

TEST(ModSha1, HashesWithinTheLimit) {
    testing::TempDir dir;
    // An empty file is valid input and has a digest of its own, not an error.
    write_file(dir / "empty.jar", "");
    EXPECT_EQ(hash_mod_file_sha1(dir / "empty.jar").value(),
              "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    write_file(dir / "abc.jar", "abc");
    EXPECT_EQ(hash_mod_file_sha1(dir / "abc.jar").value(),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Sparse, so the test writes nothing close to the limit.
    const fs::path large = dir / "large.jar";
    write_file(large, "");
    // One byte over the limit must be refused.
    fs::resize_file(large, kSha1FileLimit + 1);
    EXPECT_EQ(error_of(hash_mod_file_sha1(large)), message::sha1_file_too_large);
    // The wording for a missing file is left open; what matters is that an error with some text
    // comes back.
    EXPECT_NE(error_of(hash_mod_file_sha1(dir / "missing.jar")), "");
}

TEST(ModIdentity, OfficialFileAndRequiredDependency) {
    catalog::Version version;
    version.id = "v1";
    version.project_id = "p1";
    // The matching file is second in the list, so the search cannot stop at the first one. The
    // entry also differs from it by the .disabled suffix and by the case of its SHA-1, and neither
    // may prevent the match.
    version.files = {{"https://cdn/x", "other.jar", 3, {{"sha1", "aa"}}, false},
                     {"https://cdn/y", "mod.jar", 3, {{"sha1", "abcdef"}}, true}};
    Installed entry = manual_install("mod.jar.disabled", 3);
    entry.project_id = "p1";
    entry.version_id = "v1";
    entry.sha1 = "ABCDEF";
    EXPECT_TRUE(matches_official_file(entry, version));
    Installed changed = entry;
    changed.bytes = 4;
    EXPECT_FALSE(matches_official_file(changed, version));
    // The copy is renewed so that the missing version id is the only difference, not the size
    // changed above.
    changed = entry;
    changed.version_id.reset();
    EXPECT_FALSE(matches_official_file(changed, version));
    // The same digits under another algorithm do not count: without a SHA-1 from the catalog the
    // file cannot be confirmed.
    version.files[1].hashes = {{"sha512", "abcdef"}};
    EXPECT_FALSE(matches_official_file(entry, version));

    struct Case {
        catalog::Dependency dependency;
        bool met;
    };
    // The fields are version id, project id and kind, set against an entry of project p1 and
    // version v1. Each id that is given must match, so v1 with p2 fails; a dependency with no id
    // at all is not met, and neither is an optional one.
    const std::vector<Case> cases = {
        {{std::nullopt, "p1", "required"}, true},
        {{std::nullopt, "p2", "required"}, false},
        {{std::nullopt, "p1", "optional"}, false},
        {{"v1", std::nullopt, "required"}, true},
        {{"v1", "p1", "required"}, true},
        {{"v1", "p2", "required"}, false},
        {{"v2", "p1", "required"}, false},
        {{std::nullopt, std::nullopt, "required"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(satisfies_required_dependency(c.dependency, entry), c.met);
}

class ModsRevisionTest : public ::testing::Test {
  protected:
    // The instance is loaded from storage on each call, so an edit to the member a_ has no effect
    // here until it is saved.
    std::string revision() {
        return mods_revision(root_.paths, instances::load_instance(root_.paths, a_.id).value())
            .value();
    }
    fs::path mods() { return resolve_mods_folder(root_.paths, a_).value(); }
    // Declared before a_, whose initialiser calls put on it.
    test::ModsRoot root_;
    instances::Instance a_ = root_.put(1);
};

TEST_F(ModsRevisionTest, ChangesWithWhatPlansDependOn) {
    // A mods folder that does not exist yet still has a revision, and creating it with content
    // must change that value.
    const std::string missing_folder = revision();
    fs::create_directories(mods());
    write_file(mods() / "a.jar", "a");
    write_file(mods() / kJournalFileName, "[]");
    std::string before = revision();
    EXPECT_NE(before, missing_folder);

    // The new revision becomes the base for the next step, so each step is compared with the one
    // right before it and the order of the steps matters.
    const auto changes = [&](const char* what, auto&& change) {
        change();
        const std::string after = revision();
        EXPECT_NE(after, before) << what;
        before = after;
    };
    const auto same = [&](const char* what, auto&& change) {
        change();
        EXPECT_EQ(revision(), before) << what;
    };
    // Neither a mod file nor the journal, so a plan does not depend on it.
    same("unrelated file", [&] { write_file(mods() / "notes.txt", "x"); });
    changes("rename", [&] { fs::rename(mods() / "a.jar", mods() / "a.jar.disabled"); });
    changes("touch", [&] {
        // The access time is left alone and the modification time gets a fixed value. Name, size
        // and content stay the same, so the time alone must change the revision.
        const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (mods() / "a.jar.disabled").c_str(), times, 0), 0);
    });
    changes("journal rewritten alike", [&] {
        // The journal text is identical. Setting the time explicitly keeps the result independent
        // of how fine the file system's clock is.
        const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
        write_file(mods() / kJournalFileName, "[]");
        ASSERT_EQ(::utimensat(AT_FDCWD, (mods() / kJournalFileName).c_str(), times, 0), 0);
    });
    changes("default policy", [&] {
        ASSERT_TRUE(storage::put_setting(root_.paths, kDefaultPolicySetting, "manual"));
    });
    changes("own policy", [&] {
        ASSERT_TRUE(storage::put_setting(
            root_.paths, std::string(kInstancePolicySettingPrefix) + a_.id, "auto"));
    });
    // The setting has the same prefix but another instance's id, so it must not make this
    // instance's plans outdated.
    same("other instance's policy", [&] {
        ASSERT_TRUE(storage::put_setting(
            root_.paths, std::string(kInstancePolicySettingPrefix) + test::instance_id(7), "auto"));
    });
    changes("game version", [&] {
        a_.version = "1.20.4";
        // Saving is what makes the new game version visible to revision(), which reads the stored
        // instance.
        ASSERT_TRUE(instances::upsert_instance(root_.paths, a_));
    });

    // A link among the mods makes the whole revision fail instead of being followed or skipped.
    // The function is called directly because the helper expects a value.
    fs::create_symlink(mods() / "a.jar.disabled", mods() / "b.jar");
    EXPECT_EQ(error_of(mods_revision(root_.paths, a_)), platform::kLinkPathMessage);
}

TEST_F(ModsRevisionTest, EqualInputsEqualRevisions) {
    const auto b = root_.put(2);
    const fs::path other = resolve_mods_folder(root_.paths, b).value();
    for (const fs::path& folder : {mods(), other}) {
        fs::create_directories(folder);
        write_file(folder / "x.jar", "x");
        // Both files get the same time, since the two writes would otherwise differ in it. What
        // remains different is the instance id and the folder's path, and neither may enter the
        // revision.
        const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 5}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "x.jar").c_str(), times, 0), 0);
    }
    EXPECT_EQ(revision(), mods_revision(root_.paths, b).value());
}

TEST(ModGuards, LoaderAndEnvironment) {
    test::ModsRoot root;
    for (const char* loader : {"fabric", "forge", "neoforge"})
        EXPECT_TRUE(require_mod_loader(root.put(1, {}, loader)));
    // Loader names are compared exactly, so Fabric with a capital is refused just like a loader
    // that is not supported.
    for (const char* loader : {"Fabric", "vanilla", "optifine", "quilt"})
        EXPECT_EQ(error_of(require_mod_loader(root.put(1, {}, loader))),
                  message::mod_loader_required)
            << loader;

    const auto alone = root.put(2);
    const auto config_source = root.put(3);
    // Instance 4 is isolated but takes its config folder from instance 3, so sharing a single
    // folder is enough to count.
    const auto shares_config =
        root.put(4, {"isolated", std::nullopt, {{"config", config_source.id}}, true});
    const auto env_source = root.put(5);
    const auto shared = root.put(6, {"shared", env_source.id, {}, true});
    EXPECT_TRUE(refuse_shared_environment(root.paths, alone));
    // The guard works in both directions: the instances that borrow and the ones they borrow from
    // are refused, because a change to either would reach the other. Instance 2 passes although
    // these links exist, as none of them involves it.
    for (const auto& refused : {config_source, shares_config, env_source, shared})
        EXPECT_EQ(error_of(refuse_shared_environment(root.paths, refused)),
                  message::shared_environment_refused)
            << refused.id;
}

}  // namespace
}  // namespace varuno::mods
