// Choosing a pack file: the dialog, the source it answers, the store of ten and the look-up that
// later steps make.
#include "app/pack_sources.hpp"

#include <gtest/gtest.h>

#include "mods/packs/config_path.hpp"
#include "support/pack_commands.hpp"

namespace varuno {
namespace {

namespace fs = std::filesystem;
namespace packs = mods::packs;
namespace vt = varuno::testing;
using nlohmann::json;

struct PackSources : vt::PackCommands {
    fs::path mixed() {
        json files =
            json::array({vt::pack_index_file("mods/a.jar"), vt::pack_index_file("mods/b.jar"),
                         vt::pack_index_file("mods/c.jar"), vt::pack_index_file("mods/d.jar")});
        files[1]["env"] = {{"client", "optional"}, {"server", "required"}};
        files[2]["env"] = {{"client", "unsupported"}, {"server", "required"}};
        files[3]["env"] = {{"client", "required"}, {"server", "unsupported"}};
        return pack({vt::pack_index_entry(vt::pack_index(files)),
                     {"overrides/options.txt", "fov:90\n"},
                     {"server-overrides/server.properties", "motd=x\n"}},
                    "묶음.mrpack");
    }
};

TEST_F(PackSources, ClosingTheDialogAnswersNull) {
    const auto r = reply("choose_pack_import", json::object());
    ASSERT_TRUE(r.ok) << r.json;
    EXPECT_EQ(r.json, "null");
    ASSERT_EQ(dialogs->opened.size(), 1u);
    EXPECT_EQ(dialogs->opened[0], "가져올 모드팩 선택|Modrinth 모드팩|mrpack");
}

TEST_F(PackSources, APickedPackIsSortedByItsClientSideAndStored) {
    const json source = choose(mixed());
    ASSERT_TRUE(source.is_object());
    EXPECT_EQ(answer_keys("choose_pack_import", json::object()),
              (std::vector<std::string>{"id", "file_name", "name", "pack_version", "dependencies",
                                        "required", "optional", "skipped",
                                        "configuration"}));  // no origin for a local file
    EXPECT_EQ(source["file_name"], "묶음.mrpack");
    EXPECT_EQ(source["required"], json({"mods/a.jar", "mods/d.jar"}));
    EXPECT_EQ(source["optional"], json({"mods/b.jar"}));
    EXPECT_EQ(source["skipped"], json({"mods/c.jar", "server-overrides/server.properties"}));
    ASSERT_EQ(source["configuration"].size(), 1u);
    EXPECT_EQ(source["configuration"][0]["path"], "options.txt");
    EXPECT_EQ(source["configuration"][0]["bytes"], 7);
    EXPECT_EQ(source["dependencies"], json({{"fabric-loader", "0.15.0"}, {"minecraft", "1.20.1"}}));
    EXPECT_EQ(core->pack_imports.copy().count(source["id"].get<std::string>()), 1u);
}

TEST_F(PackSources, TheSameFileTwiceGivesTwoSourcesAndTheEleventhEmptiesTheStore) {
    const fs::path path = mixed();
    std::vector<std::string> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(choose(path)["id"].get<std::string>());
    EXPECT_NE(ids[0], ids[1]);
    for (const auto& id : ids) EXPECT_TRUE(app::check_pack_selection(*core, id, {}));
    const std::string eleventh = choose(path)["id"];
    EXPECT_EQ(core->pack_imports.copy().size(), 1u);
    EXPECT_EQ(app::check_pack_selection(*core, ids[0], {}).error().message,
              packs::message::pack_source_expired);
    EXPECT_TRUE(app::check_pack_selection(*core, eleventh, {}));
}

TEST_F(PackSources, ARefusedPackIsNotStoredAndTheGuardComesFirst) {
    const fs::path bad = pack({{"overrides/mods/x.jar", "x"}, vt::pack_index_entry()});
    dialogs->answer = bad;
    EXPECT_EQ(refusal("choose_pack_import"), packs::message::config_kind_refused);
    core->protecting_data.raise();
    dialogs->answer = mixed();
    EXPECT_EQ(refusal("choose_pack_import"),
              "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.");
    core->protecting_data.lower();
    EXPECT_TRUE(core->pack_imports.copy().empty());
}

TEST_F(PackSources, ASourceIsUsableForFiveMinutesWhileItsFileIsUnchanged) {
    const fs::path path = mixed();
    const std::string id = choose(path)["id"];
    advance_seconds(300);
    EXPECT_TRUE(app::check_pack_selection(*core, id, {"mods/b.jar"}));
    advance_seconds(1);
    EXPECT_EQ(app::check_pack_selection(*core, id, {}).error().message,
              packs::message::pack_source_expired);

    const std::string fresh = choose(path)["id"];
    struct Case {
        std::vector<std::string> optional;
        bool accepted;
    };
    for (const Case& c : {Case{{}, true}, Case{{"mods/b.jar", "mods/b.jar"}, false},
                          Case{{"mods/a.jar"}, false}, Case{{"mods/B.jar"}, false}}) {
        auto checked = app::check_pack_selection(*core, fresh, c.optional);
        EXPECT_EQ(checked.has_value(), c.accepted) << c.optional.size();
        if (!checked) {
            EXPECT_EQ(checked.error().message, packs::message::pack_selection_invalid);
        }
    }
    vt::write_pack(path, {vt::pack_index_entry()});
    EXPECT_EQ(app::check_pack_selection(*core, fresh, {}).error().message,
              packs::message::pack_file_changed);
}

}  // namespace
}  // namespace varuno
