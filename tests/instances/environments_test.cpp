// Data environments: validation, where the game folder and the shared folders resolve (chains
// bounded at 32 instances), the share links on disk and which running instances overlap.
#include "instances/environments.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "base/uuid.hpp"
#include "instances/instance_store.hpp"
#include "platform/safe_path.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::instances;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

void put_file(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    vt::write_file(p, content);
}

// Pads the number to the last twelve digits, so uuid(7) ends in 000000000007. The 4 and the 8 are
// the version and variant digits of a random UUID.
std::string uuid(int n) { return fmt::format("00000000-0000-4000-8000-{:012}", n); }

Environment isolated_sharing(std::vector<FolderShare> shares) { return {"isolated", std::nullopt, std::move(shares), true}; }
Environment shared_from(const std::string& source) { return {"shared", source, {}, true}; }

// Gives each test its own data root and points HOME into the same temporary folder, so an
// integrated environment resolves there and not in the real home. The home folder itself is not
// created here.
struct Root {
    vt::TempDir dir;
    StoragePaths paths;

    Root() {
        setenv("HOME", (dir / "home").c_str(), 1);
        paths = storage::init_storage(dir / "root").value();
    }
    // Stores the instance and returns a copy that a test may change without touching the stored
    // one. The source need not exist yet, which lets the tests build cycles.
    Instance put(int n, Environment environment = {}) {
        Instance instance;
        instance.id = uuid(n);
        instance.name = fmt::format("I{}", n);
        instance.environment = std::move(environment);
        EXPECT_TRUE(upsert_instance(paths, instance));
        return instance;
    }
    fs::path game(int n) const { return paths.data_root / "instances" / uuid(n) / "minecraft"; }
    std::string error_of(const Status& status) const { return status ? "" : status.error().message; }
};

// Success becomes an empty string, so one expected text in a table can stand for either outcome.
template <class T>
std::string message(const Result<T>& result) {
    return result ? "" : result.error().message;
}

}  // namespace

TEST(Environments, ValidationRulesInOrder) {
    // Taken from the parser itself, so the cases below follow its wording.
    const std::string uuid_error = base::parse_uuid("x").error().message;
    // An empty text means the choice is valid. The kind is case-sensitive, and a folder may be
    // shared only once even from two different sources, while one source may serve several
    // folders. Validation gets no storage paths, so uuid(1) passes without such an instance being
    // stored.
    const std::pair<Environment, std::string> cases[] = {
        {Environment{}, ""},
        {{"Isolated", std::nullopt, {}, true}, std::string(sentence::unsupported_environment)},
        {{"integrated", std::nullopt, {}, false}, std::string(sentence::consent_missing)},
        {{"isolated", std::nullopt, {{"mods", uuid(1)}}, false}, std::string(sentence::consent_missing)},
        {{"shared", std::nullopt, {}, true}, std::string(sentence::choose_source)},
        {{"shared", "x", {}, true}, uuid_error},
        {{"integrated", uuid(1), {}, true}, std::string(sentence::source_outside_shared)},
        {{"shared", uuid(1), {{"mods", uuid(2)}}, true}, std::string(sentence::shares_outside_isolated)},
        {isolated_sharing({{"logs", uuid(1)}}), std::string(sentence::bad_share_folder)},
        {isolated_sharing({{"saves", uuid(1)}, {"saves", uuid(2)}}), std::string(sentence::bad_share_folder)},
        {isolated_sharing({{"saves", "x"}}), uuid_error},
        {isolated_sharing({{"mods", uuid(1)}, {"screenshots", uuid(1)}}), ""},
        {shared_from(uuid(1)), ""},
    };
    for (const auto& [environment, expected] : cases)
        EXPECT_EQ(message(validate_environment_choice(environment)), expected) << serialize_environment(environment);
}

TEST(Environments, TheIsolatedGameFolderNeedsAUuidAndKeepsItsText) {
    Root r;
    EXPECT_EQ(message(instance_minecraft_dir(r.paths, "abc")), base::parse_uuid("abc").error().message);
    // No instance with this id is stored, so the path comes from the text alone. The letters must
    // stay upper case, since a lower-cased path names another folder on a case-sensitive file
    // system.
    const std::string upper = "AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA";
    EXPECT_EQ(instance_minecraft_dir(r.paths, upper).value(), r.paths.data_root / "instances" / upper / "minecraft");
}

TEST(Environments, ChainsOf32InstancesResolveAnd33Fail) {
    Root r;
    r.put(0);
    for (int n = 1; n <= 32; ++n) r.put(n, shared_from(uuid(n - 1)));
    // 31 hops through 32 instances.
    EXPECT_EQ(instance_game_dir(r.paths, uuid(31)).value(), r.game(0));
    EXPECT_EQ(resolve_shared_folder(r.paths, load_instance(r.paths, uuid(31)).value(), "saves").value(),
              r.game(0) / "saves");
    // From 32 the walk would visit 33 instances, 32 down to 0. The limit answers with the cycle
    // message although this chain does end.
    EXPECT_EQ(message(instance_game_dir(r.paths, uuid(32))), sentence::environment_cycle);
    // The folder resolver keeps the same limit but reports it with a message of its own.
    EXPECT_EQ(message(resolve_shared_folder(r.paths, load_instance(r.paths, uuid(32)).value(), "saves")),
              sentence::share_cycle);

    // An instance shared from itself, and two shared from each other.
    r.put(40, shared_from(uuid(40)));
    r.put(41, shared_from(uuid(42)));
    r.put(42, shared_from(uuid(41)));
    for (int n : {40, 41}) EXPECT_EQ(message(instance_game_dir(r.paths, uuid(n))), sentence::environment_cycle);
    // An id that is not stored gets the not-found message, not the cycle one.
    EXPECT_EQ(message(instance_game_dir(r.paths, uuid(99))), "인스턴스를 찾을 수 없습니다.");
}

TEST(Environments, SharedFoldersFollowSharesAndNeverALinkTheyDidNotMake) {
    Root r;
    r.put(1);
    r.put(2, isolated_sharing({{"mods", uuid(1)}}));
    r.put(3, isolated_sharing({{"mods", uuid(2)}, {"config", uuid(1)}}));
    auto unsourced = r.put(4, shared_from(uuid(1)));
    // Only this copy loses its source. The stored instance 4 keeps it, so the table below still
    // resolves its saves through instance 1.
    unsourced.environment.source_instance_id.reset();
    auto plain = r.put(5);
    // A row with an empty `failure` expects the path, otherwise the message. Instance 2 shares
    // only mods, so its config stays its own.
    const struct {
        int instance;
        const char* folder;
        fs::path expected;
        std::string failure;
    } cases[] = {
        {1, "mods", r.game(1) / "mods", ""},
        {2, "mods", r.game(1) / "mods", ""},
        {2, "config", r.game(2) / "config", ""},
        {3, "mods", r.game(1) / "mods", ""},  // followed through the source's own share
        {3, "config", r.game(1) / "config", ""},
        {4, "saves", r.game(1) / "saves", ""},
        {1, "logs", "", std::string(sentence::unsupported_share_folder)},
    };
    for (const auto& c : cases) {
        auto dir = resolve_shared_folder(r.paths, load_instance(r.paths, uuid(c.instance)).value(), c.folder);
        if (c.failure.empty())
            EXPECT_EQ(dir.value(), c.expected) << c.instance << " " << c.folder;
        else
            EXPECT_EQ(message(dir), c.failure) << c.instance << " " << c.folder;
    }
    EXPECT_EQ(message(resolve_shared_folder(r.paths, unsourced, "mods")), sentence::no_share_source);
    // A link named like a folder that is not shared is refused by the safe-path rule.
    fs::create_directories(r.game(5));
    // The link points to a folder that exists, so the refusal is about the link itself and not
    // about a missing target.
    fs::create_directory_symlink(r.dir.path(), r.game(5) / "mods");
    EXPECT_EQ(message(resolve_shared_folder(r.paths, plain, "mods")), platform::kLinkPathMessage);
}

TEST(Environments, ShareLinksAreMadeCheckedAndRemovedWithoutTouchingData) {
    Root r;
    auto source = r.put(1);
    auto user = r.put(2, isolated_sharing({{"mods", uuid(1)}, {"saves", uuid(1)}}));
    ASSERT_TRUE(prepare_environment_links(r.paths, source, true));
    // Without creation a missing source folder is named, and nothing is made.
    EXPECT_EQ(r.error_of(prepare_environment_links(r.paths, user, false)),
              std::string(sentence::no_environment_folder));
    // With the user's own game folder in place the check gets as far as the shares, and names the
    // first one whose source is missing. Preparing the source earlier did not make its mods
    // folder.
    fs::create_directories(r.game(2));
    EXPECT_EQ(r.error_of(prepare_environment_links(r.paths, user, false)),
              std::string(sentence::share_source_missing_prefix) + (r.game(1) / "mods").string());
    ASSERT_TRUE(prepare_environment_links(r.paths, user, true));
    put_file(r.game(1) / "saves/world/level.dat", "world");
    // The result holds the paths of the links, not their targets. Instance 1 has no shares and
    // adds nothing.
    EXPECT_EQ(verify_all_environment_links(r.paths).value(),
              (std::set<std::string>{(r.game(2) / "mods").string(), (r.game(2) / "saves").string()}));

    // A missing link whose source exists is made again even without creation.
    fs::remove(r.game(2) / "mods");
    ASSERT_TRUE(prepare_environment_links(r.paths, user, false));
    // read_symlink gives the stored target without following it, so this compares the link's own
    // text.
    EXPECT_EQ(fs::read_symlink(r.game(2) / "mods"), r.game(1) / "mods");

    // Removing takes the links away, never what they point to.
    ASSERT_TRUE(remove_share_links(r.paths, user));
    // symlink_status looks at the link itself, so a link left dangling would be noticed too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(r.game(2) / "saves")));
    EXPECT_EQ(vt::read_file(r.game(1) / "saves/world/level.dat"), "world");

    // A plain folder at a share place, or a link elsewhere, is reported and left alone.
    put_file(r.game(2) / "mods/own.jar", "mine");
    // The links were removed above, so own.jar lies in a real folder of instance 2 and not in the
    // source's mods. Even with creation allowed, that folder is not replaced by a link.
    EXPECT_EQ(r.error_of(prepare_environment_links(r.paths, user, true)), std::string(sentence::share_place_taken));
    EXPECT_EQ(r.error_of(remove_share_links(r.paths, user)), std::string(sentence::share_place_taken));
    EXPECT_EQ(vt::read_file(r.game(2) / "mods/own.jar"), "mine");
    fs::remove_all(r.game(2) / "mods");
    fs::create_directory_symlink(r.dir.path(), r.game(2) / "mods");
    // One wrong link fails the whole verification; it is not just left out of the returned set.
    EXPECT_EQ(message(verify_all_environment_links(r.paths)), sentence::share_target_differs);
    EXPECT_TRUE(fs::exists(r.dir / "root"));
}

TEST(Environments, TheIntegratedFolderIsTheHomeGameFolder) {
    Root r;
    auto integrated = r.put(1, {"integrated", std::nullopt, {}, true});
    const fs::path official = r.dir / "home" / ".minecraft";
    // The folder does not exist yet, and resolving neither needs nor makes it: the preparation
    // without creation still fails below.
    EXPECT_EQ(resolve_game_directory(r.paths, integrated).value(), official);
    EXPECT_EQ(r.error_of(prepare_environment_links(r.paths, integrated, false)),
              std::string(sentence::no_environment_folder));
    ASSERT_TRUE(prepare_environment_links(r.paths, integrated, true));
    EXPECT_TRUE(fs::is_directory(official));
    // A link there is followed to its target.
    fs::remove(official);
    // The official folder was just taken away with fs::remove, which throws on a folder that is
    // not empty, so preparation must have left it empty.
    fs::create_directories(r.dir / "elsewhere");
    fs::create_directory_symlink(r.dir / "elsewhere", official);
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(resolve_game_directory(r.paths, integrated).value(), fs::canonical(r.dir / "elsewhere"));
    auto unconsented = integrated;
    // Consent is read from the instance passed in and checked again when resolving, so the
    // acknowledged copy in storage does not help.
    unconsented.environment.acknowledged = false;
    EXPECT_EQ(message(resolve_game_directory(r.paths, unconsented)), sentence::consent_missing);
}

TEST(Environments, ConflictsAreOverlapsOfTheGameFolderModsConfigOrSaves) {
    Root r;
    r.put(1);                                                   // I1: isolated
    r.put(2, isolated_sharing({{"resourcepacks", uuid(1)}}));  // only packs from I1
    r.put(3, shared_from(uuid(1)));                             // I1's whole folder
    r.put(4);                                                   // a source of worlds
    r.put(5, isolated_sharing({{"saves", uuid(4)}}));
    r.put(6, isolated_sharing({{"saves", uuid(4)}, {"shaderpacks", uuid(1)}}));
    // Every source has a lower number than its users, so it is prepared before them.
    for (int n = 1; n <= 6; ++n) ASSERT_TRUE(prepare_environment_links(r.paths, load_instance(r.paths, uuid(n)).value(), true));
    // The answer lists the names of running instances, in the order they were given. Instances 5
    // and 6 collide through the saves of 4 although 4 is not running, and 4 collides with both
    // because those saves are its own. Instance 2 does not collide with 3, since it takes only
    // resource packs from the folder 3 uses.
    const struct {
        int instance;
        std::vector<int> running;
        std::vector<std::string> names;
    } cases[] = {
        {1, {1, 1}, {"I1"}},        // its own game, listed once however many runs
        {2, {1}, {}},               // resource packs alone do not overlap
        {1, {3}, {"I3"}},           // the same game folder
        {3, {1, 2}, {"I1"}},
        {5, {6, 2}, {"I6"}},        // the same worlds from a third
        {4, {5, 6}, {"I5", "I6"}},
        {5, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> running;
        for (int n : c.running) running.push_back(uuid(n));
        auto names = environment_conflicts(r.paths, load_instance(r.paths, uuid(c.instance)).value(), running);
        // A failed ASSERT leaves the test here, before the next line dereferences a result that
        // holds no value.
        ASSERT_TRUE(names) << c.instance << ": " << names.error().message;
        EXPECT_EQ(*names, c.names) << c.instance;
    }
    // A running instance that cannot be loaded ends the check.
    EXPECT_EQ(message(environment_conflicts(r.paths, load_instance(r.paths, uuid(1)).value(), {uuid(99)})),
              "인스턴스를 찾을 수 없습니다.");
}
