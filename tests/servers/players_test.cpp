// The player lists read from a server folder, the "list" answer and the player commands.
#include "servers/run/players.hpp"

#include <gtest/gtest.h>

#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::servers;
namespace vt = varuno::testing;

namespace {

TEST(OnlineReply, Table) {
    using Names = std::optional<std::vector<std::string>>;
    const std::vector<std::pair<std::string, Names>> cases = {
        {"[12:00:00] [Server thread/INFO]: There are 2 of a max of 20 players online: Alex, Steve",
         Names({"Alex", "Steve"})},
        {"[12:00:00 INFO]: There are 0 of a max of 20 players online:",
         Names(std::vector<std::string>{})},
        {"\x1b[32m[12:00:00] [Server thread/INFO]: There are 1 of a max of 5 players online: "
         "Zed\x1b[0m",
         Names({"Zed"})},
        {"junk\r[x]: There are 1 of a max of 5 players online: Zed\r", Names({"Zed"})},
        {"There are 2 of a max of 20 players online: Alex", std::nullopt},
        {"There are 2 of a max of 20 players online: Alex, alex", std::nullopt},
        {"There are 3 of a max of 2 players online: a, b, c", std::nullopt},
        {"There are 1 of a max of 2 players online: bad-name", std::nullopt},
        {"<Alex> There are 1 of a max of 2 players online: Alex", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(parse_online_reply(line), expected) << line;
}

TEST(PlayerCommand, Table) {
    struct Case {
        std::string action, name, reason;
        bool confirmed;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"grant_op", "Alex", "", true, "op Alex"},
        {"revoke_op", "Alex", "", true, "deop Alex"},
        {"whitelist_add", "A_1", "", true, "whitelist add A_1"},
        {"whitelist_remove", "A_1", "", true, "whitelist remove A_1"},
        {"ban", "Alex", "  griefing  ", true, "ban Alex griefing"},
        {"ban", "Alex", "   ", true, "ban Alex"},
        {"pardon", "Alex", "ignored", true, "pardon Alex"},
        {"ban_ip", "2001:DB8:0:0::1", "spam", true, "ban-ip 2001:db8::1 spam"},
        {"pardon_ip", "192.168.0.9", "", true, "pardon-ip 192.168.0.9"},
        {"ban", "Alex", "", false, std::string(sentence::player_confirm)},
        {"ban_ip", "192.168.0.9:25565", "", true, std::string(sentence::player_ip)},
        {"ban_ip", "Alex", "", true, std::string(sentence::player_ip)},
        {"grant_op", "Seventeen_chars_x", "", true, std::string(sentence::player_name_rule)},
        {"grant_op", "a-b", "", true, std::string(sentence::player_name_rule)},
        {"grant_op", "Alex", std::string(121, 'r'), true, std::string(sentence::player_reason)},
        {"ban", "Alex", "two\nlines", true, std::string(sentence::player_reason)},
    };
    for (const Case& c : cases) {
        auto made = player_command(c.action, c.name, c.reason, c.confirmed);
        EXPECT_EQ(made ? *made : made.error().message, c.expected) << c.action << " " << c.name;
    }
}

TEST(PlayerFiles, ReadSortedAndChecked) {
    vt::TempDir dir;
    auto empty = read_player_files(dir.path());
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->operators.empty() && empty->banned_ips.empty());

    vt::write_file(dir / "ops.json",
                   R"([{"uuid":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"zed","level":4},)"
                   R"({"uuid":"1f8fad5b-d9cb-469f-a165-70867728950e","name":"Alex"}])");
    vt::write_file(dir / "banned-players.json",
                   R"([{"uuid":"2f8fad5b-d9cb-469f-a165-70867728950e","name":"Bob","reason":")" +
                       std::string(500, 'r') + R"("}])");
    vt::write_file(dir / "banned-ips.json",
                   R"([{"ip":"10.0.0.2"},{"ip":"10.0.0.1","reason":null}])");
    auto read = read_player_files(dir.path());
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->operators.size(), 2u);
    EXPECT_EQ(read->operators[0].name, "Alex");
    EXPECT_EQ(read->banned[0].reason->size(), 400u);
    EXPECT_EQ(read->banned_ips[0].ip, "10.0.0.1");
    EXPECT_EQ(record::write(*read).substr(0, 40), R"({"online":null,"online_notice":null,"ope)");

    vt::write_file(dir / "whitelist.json", R"([{"uuid":"nope","name":"Alex"}])");
    EXPECT_EQ(read_player_files(dir.path()).error().message,
              "whitelist.json의 계정 ID를 확인해 주세요.");
    vt::write_file(dir / "whitelist.json", "{}");
    EXPECT_EQ(read_player_files(dir.path()).error().message,
              "whitelist.json 파일을 읽을 수 없습니다. 원본은 변경하지 않았습니다.");
    vt::write_file(dir / "whitelist.json", std::string(1024 * 1024 + 1, ' '));
    EXPECT_EQ(read_player_files(dir.path()).error().message,
              "플레이어 관리 파일이 너무 큽니다: whitelist.json");
    vt::write_file(dir / "whitelist.json", "[]");
    vt::write_file(dir / "banned-ips.json", R"([{"ip":"10.0.0.1/24"}])");
    EXPECT_EQ(read_player_files(dir.path()).error().message, sentence::ip_format);
}

}  // namespace
