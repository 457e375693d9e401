// The newer release of a tracked pack, and the check of a game folder against a link before its
// record is written.
#include "mods/packs/pack_tracking.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "mods/mods_root.hpp"
#include "platform/hashing.hpp"
#include "support/testing.hpp"

namespace varuno::mods::packs {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// The id, the channel and the date are what the cases vary; the other fields hold fixed fillers.
ReleaseEntry release(std::string id, std::string published, std::string channel = "release") {
    return {std::move(id), "n", std::move(channel), std::move(published), "", 1};
}

// Has no files, which is enough for newer_pack_release but not for validate_pack_link.
// LinkedFolder::link() adds them before the link is checked against a folder.
Link linked(std::string version = "v1", std::string published = "2024-02-01T00:00:00Z") {
    Link link;
    link.origin = {"Proj", std::move(version), "1", std::move(published)};
    link.name = "팩";
    link.dependencies = {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}};
    link.linked_at = "2024-02-02T00:00:00+00:00";
    return link;
}

TEST(PackTracking, OnlyANewerReleaseOfTheReleaseChannelIsACandidate) {
    struct Case {
        std::string what;
        std::vector<ReleaseEntry> releases;
        std::optional<std::string> candidate;
    };
    // Dates are compared as instants, not as text: 01:00:00+01:00 is 00:00:00Z, the very moment v1
    // was published, so v2 is not newer. One second later, at 00:00:01Z, it is. A beta is passed
    // over however new it is.
    const std::vector<Case> cases = {
        {"the newest release is the linked one",
         {release("v0", "2024-01-01T00:00:00Z"), release("v1", "2024-02-01T00:00:00Z")},
         std::nullopt},
        {"a newer beta", {release("b", "2024-03-01T00:00:00Z", "beta")}, std::nullopt},
        {"another version at the very same instant",
         {release("v2", "2024-02-01T01:00:00+01:00")},
         std::nullopt},
        {"a newer release beside an older one",
         {release("v0", "2024-01-01T00:00:00Z"), release("v2", "2024-02-01T00:00:01Z")},
         std::string("v2")},
        {"nothing listed", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto found = newer_pack_release(linked(), c.releases);
        ASSERT_TRUE(found) << c.what;
        // Reduces the found release to its id, so that "no candidate" and a particular candidate
        // compare in one expression.
        EXPECT_EQ(*found ? std::optional((*found)->id) : std::nullopt, c.candidate) << c.what;
    }
    // The link's own date is read first, so an unreadable one is an error even when there are no
    // releases to compare it with.
    EXPECT_EQ(error_of(newer_pack_release(linked("v1", "soon"), {})), message::link_published);
}

struct LinkedFolder : ::testing::Test {
    testing::TempDir dir;
    fs::path game = dir / "game";
    std::string jar = "jar bytes";
    LinkedFolder() {
        fs::create_directories(game / "mods");
        fs::create_directories(game / "config");
        testing::write_file(game / "mods" / "a.jar", jar);
        testing::write_file(game / "config" / "a.toml", "x=1\n");
    }
    // The digests are computed from the same bytes the constructor wrote, so the link matches the
    // folder until a test changes a file.
    Link link() {
        Link l = linked();
        l.files = {{"mods/a.jar", jar.size(), platform::digest_hex(platform::HashKind::sha1, jar),
                    platform::digest_hex(platform::HashKind::sha512, jar)}};
        l.configuration = {
            {"config/a.toml", platform::digest_hex(platform::HashKind::sha256, "x=1\n")}};
        return l;
    }
    std::string record() { return testing::read_file(game / kPackLinkFileName); }
    static Link read_link(const std::string& text) { return record::read<Link>(text).value(); }
};

TEST_F(LinkedFolder, TheRecordIsWrittenOnlyOverMatchingFiles) {
    Link upper = link();
    // The cast matters because toupper is undefined for a negative char. The digest then matches
    // without regard to letter case and reaches the record as given, in upper case.
    for (char& c : upper.files[0].sha512)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(verify_pack_link_matches(game, upper));
    EXPECT_EQ(record(), write_pack_link(upper));

    // A record of the same project hands its switch over; another project's does not.
    Link on = link();
    // link() leaves the switch off, so a true value in the rewritten record can only have come
    // from the old one on disk.
    on.auto_check = true;
    testing::write_file(game / kPackLinkFileName, write_pack_link(on));
    ASSERT_TRUE(verify_pack_link_matches(game, link()));
    EXPECT_TRUE(read_link(record()).auto_check);
    // The record on disk still has the switch on from the step before. Only the differing project
    // id keeps it from being carried over.
    Link elsewhere = link();
    elsewhere.origin.project_id = "Other";
    ASSERT_TRUE(verify_pack_link_matches(game, elsewhere));
    EXPECT_FALSE(read_link(record()).auto_check);
    testing::write_file(game / kPackLinkFileName, "not json");
    EXPECT_TRUE(verify_pack_link_matches(game, link()))
        << "an unreadable old record is passed over";

    // Taken after the last success. Each step below must fail and leave these bytes in place,
    // which the final check compares.
    const std::string kept = record();
    testing::write_file(game / "config" / "a.toml", "x=2\n");
    EXPECT_EQ(error_of(verify_pack_link_matches(game, link())),
              message::applied_configuration_differs);
    // The same length as the original nine bytes, so the size cannot give it away. The
    // configuration file is still changed from the step above, yet the jar's message comes back:
    // mod files are checked before configuration.
    testing::write_file(game / "mods" / "a.jar", "jar byteZ");
    EXPECT_EQ(error_of(verify_pack_link_matches(game, link())), message::applied_files_differ);
    // A missing jar is passed on as the system's own error and is not reported as a difference.
    fs::remove(game / "mods" / "a.jar");
    EXPECT_EQ(error_of(verify_pack_link_matches(game, link())), os_error_text(ENOENT));
    // The jar is still gone, but link_shape is the answer, so the link is validated before the
    // folder is looked at.
    Link invalid = link();
    invalid.files.clear();
    EXPECT_EQ(error_of(verify_pack_link_matches(game, invalid)), message::link_shape);
    EXPECT_EQ(record(), kept) << "a refused link leaves the record as it was";
}

TEST_F(LinkedFolder, EachFileThatNoLongerMatchesCountsOnce) {
    EXPECT_EQ(count_changed_pack_files(game, link()).value(), 0u);
    // Switching a mod off counts as a change, although its bytes are still there under another
    // name.
    fs::rename(game / "mods" / "a.jar", game / "mods" / "a.jar.disabled");
    EXPECT_EQ(count_changed_pack_files(game, link()).value(), 1u);
    // A file that is gone adds one to the count here, whereas verify_pack_link_matches fails on
    // it. The total is one for the jar and one for the configuration file.
    fs::remove(game / "config" / "a.toml");
    EXPECT_EQ(count_changed_pack_files(game, link()).value(), 2u);
}

}  // namespace
}  // namespace varuno::mods::packs
