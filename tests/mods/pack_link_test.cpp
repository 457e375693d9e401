// The pack link record: its reading, its validation rules in order, and that only a missing
// record means "no link".
#include "mods/packs/pack_link.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "instances/environments.hpp"
#include "mods/mod_file_name.hpp"
#include "mods/mods_root.hpp"
#include "mods/packs/config_path.hpp"
#include "support/testing.hpp"

namespace varuno::mods::packs {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// Every rule in validate_pack_link accepts this link, so a test can change one field and know
// which rule answers. The upper-case sha512 belongs to that: digests may be written in either
// letter case.
Link valid_link() {
    Link link;
    link.origin = {"AbCd1234", "Ver_5678", "1.2.0", "2024-05-01T10:00:00Z"};
    link.name = "모험 팩";
    link.dependencies = {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.7"}};
    link.files = {{"mods/sodium.jar", 10, std::string(40, 'a'), std::string(128, 'B')}};
    link.configuration = {{"config/sodium.json", std::string(64, 'c')}};
    link.linked_at = "2024-05-02T00:00:00+00:00";
    return link;
}

// The expected text pins more than the key order. Dependencies come out sorted by name,
// fabric-loader before minecraft, although valid_link lists them the other way round. An empty
// selected_optional is still written as [], and the Korean name stays as plain UTF-8 without
// escapes.
TEST(PackLink, WrittenCompactWithEveryKeyInOrder) {
    Link link = valid_link();
    EXPECT_EQ(
        write_pack_link(link),
        R"({"auto_check":false,"configuration":[{"path":"config/sodium.json","sha256":")" +
            std::string(64, 'c') +
            R"("}],"origin":{"project_id":"AbCd1234","version_id":"Ver_5678","number":"1.2.0",)"
            R"("published":"2024-05-01T10:00:00Z"},"name":"모험 팩","dependencies":)"
            R"({"fabric-loader":"0.15.7","minecraft":"1.20.1"},"selected_optional":[],)"
            R"("files":[{"path":"mods/sodium.jar","bytes":10,"sha1":")" +
            std::string(40, 'a') + R"(","sha512":")" + std::string(128, 'B') +
            R"("}],"linked_at":"2024-05-02T00:00:00+00:00"})");
    // Reading the text back must give an equal link, so the upper-case digest survives as it was
    // written and is not normalised on the way.
    auto back = record::read<Link>(write_pack_link(link));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, link);
}

// Each case breaks a link that is otherwise valid and names the message of the rule that must
// catch it. Reordering the checks in validate_pack_link can change which message the user sees
// when a link breaks two rules.
TEST(PackLink, ValidationRulesInOrder) {
    EXPECT_TRUE(validate_pack_link(valid_link()));
    using Change = std::function<void(Link&)>;
    const std::string total(message::link_files_total);
    // Limits are probed one past the edge: a version number of 161 characters, a name of 81, 257
    // selected options and 513 configuration entries. A name with a control character and a name
    // that is empty or too long give different messages, link_name_or_environment and link_shape.
    const std::vector<std::pair<Change, std::string>> cases = {
        {[](Link& l) { l.origin.project_id = "a/b"; }, "잘못된 Modrinth 식별자입니다."},
        {[](Link& l) { l.origin.version_id = ""; }, "잘못된 Modrinth 식별자입니다."},
        {[](Link& l) { l.origin.published = "yesterday"; }, std::string(message::link_published)},
        {[](Link& l) { l.origin.number = std::string(161, '1'); },
         std::string(message::link_name_or_environment)},
        {[](Link& l) { l.name = "a\x7f"; }, std::string(message::link_name_or_environment)},
        {[](Link& l) {
             // Two dependencies remain after this, fabric-loader and forge, so the map is neither
             // empty nor short; what it lacks is minecraft.
             l.dependencies.erase("minecraft");
             l.dependencies["forge"] = "1";
         },
         std::string(message::link_name_or_environment)},
        {[](Link& l) { l.name = ""; }, std::string(message::link_shape)},
        {[](Link& l) { l.name = std::string(81, 'n'); }, std::string(message::link_shape)},
        {[](Link& l) { l.files.clear(); }, std::string(message::link_shape)},
        {[](Link& l) { l.selected_optional.assign(257, "x"); }, std::string(message::link_shape)},
        {[](Link& l) {
             // The two paths differ in letter case alone. They still count as one file, because on
             // a file system that ignores case the second would overwrite the first.
             l.files.push_back(l.files[0]);
             l.files[1].path = "mods/SODIUM.jar";
         },
         total},
        {[](Link& l) {
             // Five files of the largest single size, the first plus mods/0.jar to mods/3.jar.
             // Their distinct names keep the duplicate rule out of it, so the refusal comes from
             // the sum of the sizes.
             l.files[0].bytes = kMaxLinkedFileBytes;
             for (int i = 0; i < 4; ++i) {
                 l.files.push_back(l.files[0]);
                 l.files.back().path = "mods/" + std::to_string(i) + ".jar";
             }
         },
         total},
        {[](Link& l) { l.files[0].path = "Mods/sodium.jar"; },
         std::string(message::link_file_path)},
        {[](Link& l) { l.files[0].path = "mods/../x.jar"; }, std::string(kModFileNameRefused)},
        {[](Link& l) { l.files[0].bytes = 0; }, std::string(message::link_file_digest)},
        {[](Link& l) { l.files[0].sha1 = std::string(40, 'g'); },
         std::string(message::link_file_digest)},
        {[](Link& l) { l.files[0].sha512.pop_back(); }, std::string(message::link_file_digest)},
        {[](Link& l) { l.configuration.assign(513, l.configuration[0]); },
         std::string(message::link_configuration_count)},
        {[](Link& l) { l.configuration[0].path = "saves/x.dat"; },
         std::string(message::config_kind_refused)},
        {[](Link& l) { l.configuration[0].path = "config/CON.json"; },
         std::string(message::config_path_refused)},
        {[](Link& l) { l.configuration[0].sha256 = "ab"; },
         std::string(message::link_configuration_digest)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh link for each case keeps the changes from piling up, which would let an earlier
        // rule hide the one under test.
        Link link = valid_link();
        cases[i].first(link);
        EXPECT_EQ(error_of(validate_pack_link(link)), cases[i].second) << "case " << i;
    }
}

TEST(PackLink, ConfigurationPaths) {
    // The extension is compared without letter case, as B.TOML shows, and options.txt is accepted
    // outside the config folder.
    for (const char* accepted :
         {"options.txt", "config/a.json5", "config/sub/B.TOML", "config/COM2.cfg"})
        EXPECT_TRUE(validate_config_path(accepted)) << accepted;
    // These fail on the form of the path: an empty segment, a leading dot, a trailing blank in a
    // folder name, a forbidden character, a device name and a drive prefix. Form is judged before
    // kind, since c:/config/a.json gets this message and not the one for a path outside config.
    for (const char* refused : {"config//a.json", "config/.a.json", "config/a /x.txt",
                                "config/a?.json", "config/lpt1.txt", "c:/config/a.json"})
        EXPECT_EQ(error_of(validate_config_path(refused)), message::config_path_refused) << refused;
    // Well-formed paths of a kind a pack may not configure. Options.txt is among them because that
    // one name must match exactly, unlike the extensions.
    for (const char* other : {"Options.txt", "config/a.exe", "config/noext", "mods/a.json"})
        EXPECT_EQ(error_of(validate_config_path(other)), message::config_kind_refused) << other;
}

// The members are initialised in the order they stand: instance needs root, and game needs both.
struct PackLinkFile : ::testing::Test {
    test::ModsRoot root;
    instances::Instance instance = root.put(1);
    fs::path game = instances::resolve_game_directory(root.paths, instance).value();
    // Creates the game folder on the way, so a test that needs the folder absent, or a file in its
    // place, must not call this first.
    fs::path record() {
        fs::create_directories(game);
        return game / kPackLinkFileName;
    }
};

TEST_F(PackLinkFile, ReadsAValidRecordAndRefusesTheRest) {
    // Nothing has been written yet. The answer is a success that holds an empty optional, which
    // callers must keep apart from an error.
    auto none = read_pack_link(root.paths, instance.id);
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_FALSE(none->has_value());

    testing::write_file(record(), write_pack_link(valid_link()));
    auto read = read_pack_link(root.paths, instance.id);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, valid_link());

    // write_pack_link does not validate, so it can put a broken record on disk. The reader has to
    // run the rules itself and hand on their message.
    Link broken = valid_link();
    broken.files[0].bytes = 0;
    testing::write_file(record(), write_pack_link(broken));
    EXPECT_EQ(error_of(read_pack_link(root.paths, instance.id)), message::link_file_digest);
    // The key origin appears twice, and the text is refused while it is being read, before any
    // validation rule has a say.
    testing::write_file(record(), R"({"origin":{},"origin":{}})");
    EXPECT_EQ(error_of(read_pack_link(root.paths, instance.id)), message::link_unreadable);
    // One byte over the limit and nothing but blanks. The size message, not link_unreadable, shows
    // that the size is judged before the content is parsed.
    testing::write_file(record(), std::string(kMaxPackLinkBytes + 1, ' '));
    EXPECT_EQ(error_of(read_pack_link(root.paths, instance.id)), message::link_too_large);
    EXPECT_EQ(error_of(read_pack_link(root.paths, test::instance_id(9))),
              "인스턴스를 찾을 수 없습니다.");
}

// A record that cannot be examined for another reason than its absence is a failure, not "no
// link": here the game folder is a file, so asking about the record fails with ENOTDIR.
TEST_F(PackLinkFile, OnlyAMissingRecordMeansNoLink) {
    // Only the parent is created, since the next line needs the name of the game folder free for a
    // plain file.
    fs::create_directories(game.parent_path());
    testing::write_file(game, "not a folder");
    auto read = read_pack_link(root.paths, instance.id);
    ASSERT_FALSE(read) << "a failed examination was taken for a missing record";
    EXPECT_EQ(read.error().message, os_error_text(ENOTDIR));
}

}  // namespace
}  // namespace varuno::mods::packs
