// The virtual-folder records: the stored layout and the page's change requests, read from text
// and from an already parsed argument, and written back in one fixed form.
#include "mods/mod_folders.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mods/mods_root.hpp"

namespace varuno::mods {
namespace {

using nlohmann::json;
using test::error_of;

// The text is parsed to a JSON value first, so errors from here carry no line and column, and a
// repeated key is already merged before the record is read.
Result<FolderChange> change(const char* text) {
    return record::read_value<FolderChange>(json::parse(text));
}

TEST(FolderRecords, ChangesReadAsTheirVariant) {
    // A missing id and a null id mean the same: the folder is new and has no id yet.
    for (const char* save : {R"({"kind":"save","name":"A","color":"green"})",
                             R"({"kind":"save","id":null,"name":"A","color":"green"})"}) {
        auto read = change(save);
        ASSERT_TRUE(read) << read.error().message;
        ASSERT_TRUE(std::holds_alternative<SaveFolder>(*read));
        EXPECT_FALSE(std::get<SaveFolder>(*read).id);
    }
    // Each text bends the form in one way that must still be read: no files, a missing
    // destination, an unknown extra key, an array in place of an object, and a colour written as
    // an object with a null value and placed ahead of the tag.
    for (const char* readable :
         {R"({"kind":"move","files":[],"destination":null})",
          R"({"kind":"move","files":["a.jar"]})", R"({"kind":"delete","id":"x","extra":1})",
          R"(["fold","x",true])", R"({"color":{"amber":null},"kind":"save","name":"B"})"})
        EXPECT_TRUE(change(readable)) << readable << ": " << error_of(change(readable));
    const auto fold = change(R"(["fold","x",true])");
    // In the array form the tag comes first and the fields follow in declared order, so x is the
    // id and true the collapsed state.
    EXPECT_TRUE(std::get<FoldFolder>(*fold).collapsed);

    // Lengths in these messages count the elements after the tag: the array with fold and x
    // reports 1 of 2. Names of colours and kinds are matched with case, so Green is refused.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {R"({"kind":"fold","id":"x"})", "missing field `collapsed`"},
        {R"({"kind":"save","name":"A","color":"Green"})",
         "unknown variant `Green`, expected one of `green`, `blue`, `amber`, `purple`, `gray`"},
        {R"({"kind":"rename"})",
         "unknown variant `rename`, expected one of `save`, `delete`, `fold`, `move`"},
        {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
        {R"({"id":"x"})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"("save")", "invalid type: string \"save\", expected internally tagged enum Change"},
        {R"(["fold","x"])",
         "invalid length 1, expected struct variant Change::Fold with 2 elements"},
        {R"(["delete"])",
         "invalid length 0, expected struct variant Change::Delete with 1 element"},
        {R"(["save","x","A"])",
         "invalid length 2, expected struct variant Change::Save with 3 elements"},
    };
    for (const auto& [text, message] : refused) EXPECT_EQ(error_of(change(text)), message) << text;
    // A repeated tag is refused even with equal values (only text keeps both).
    EXPECT_EQ(error_of(record::read<FolderChange>(
                  R"({"kind":"fold","kind":"fold","id":"x","collapsed":true})")),
              "duplicate field `kind` at line 1 column 21");
}

TEST(FolderRecords, StoredLayoutReadAndWrittenBack) {
    // The stored text is untidy on purpose: surrounding spaces, keys in another order, no
    // collapsed field and project:a given twice.
    auto stored = record::read<Saved>(
        R"( {"assignments":{"project:b":"f1","manual:0a":"f1","project:a":"f2","project:a":"f1"},)"
        R"("folders":[{"name":"Tools","id":"f1","color":"blue"}]} )");
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_FALSE(stored->folders[0].collapsed);
    // Writing settles all of it. Folders come first, the missing field appears as false,
    // assignments are sorted by key, and the later value f1 wins for project:a.
    EXPECT_EQ(record::write(*stored),
              R"({"folders":[{"id":"f1","name":"Tools","color":"blue","collapsed":false}],)"
              R"("assignments":{"manual:0a":"f1","project:a":"f1","project:b":"f1"}})");
    // Column 14 is the closing brace, the point at which the missing field becomes certain.
    EXPECT_EQ(error_of(record::read<Saved>(R"({"folders":[]})")),
              "missing field `assignments` at line 1 column 14");
    EXPECT_EQ(record::read<Saved>(R"({"folders":[],"assignments":{}})").value(), Saved{});
    // Three elements are enough because the collapsed state may be left out. Two are not, and the
    // message still gives the full count of 4.
    EXPECT_TRUE(record::read<Folder>(R"(["f","n","gray"])"));
    EXPECT_EQ(error_of(record::read<Folder>(R"(["f","n"])")),
              "invalid length 2, expected struct Folder with 4 elements at line 1 column 9");
}

TEST(FolderRecords, TheSettingKeyNeedsAUuid) {
    // The id becomes part of the setting's key, so anything but a UUID is refused before a key is
    // made.
    EXPECT_EQ(folder_layout_setting(test::instance_id(1)).value(),
              "mod-folders:" + test::instance_id(1));
    EXPECT_FALSE(folder_layout_setting("not-a-uuid"));
}

}  // namespace
}  // namespace varuno::mods
