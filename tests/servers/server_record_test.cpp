// The server record and definition, the one validation rule set (with an injected interface
// list: nothing here asks the system or opens a socket), the addresses and the folder rule.
#include "servers/server_record.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/record.hpp"
#include "servers/server_input.hpp"
#include "servers/server_rules.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::servers;
namespace vt = varuno::testing;

namespace {

const std::vector<platform::InterfaceAddress> kInterfaces = {
    {"lo", "127.0.0.1"}, {"eth0", "192.168.0.7"}, {"wlan0", "10.1.2.3"},  {"docker0", "172.17.0.1"},
    {"tun0", "8.8.4.4"}, {"eth1", "192.168.0.7"}, {"link", "169.254.1.1"}};

std::string answer(const ServerInput& input) {
    auto addresses = lan_addresses(kInterfaces);
    auto checked = validate_server_input(input, addresses);
    return checked ? "" : checked.error().message;
}

}  // namespace

TEST(ServerRecord, WritesElevenMembersInOrderAndReadsWithItsDefaults) {
    auto read = record::read<LocalServer>(
        R"({"id":"a","name":"n","version":"1.21","bind_ip":"127.0.0.1","port":80,"memory_mb":1,)"
        R"("max_players":0,"offline_mode":false,"eula_accepted_at":"","extra":1})");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->software, "vanilla");
    EXPECT_EQ(read->software_version, std::nullopt);
    // The extra key is gone when written back; port 80 reads (reading checks types only).
    EXPECT_EQ(
        record::write(*read),
        R"({"software":"vanilla","software_version":null,"id":"a","name":"n","version":"1.21",)"
        R"("bind_ip":"127.0.0.1","port":80,"memory_mb":1,"max_players":0,"offline_mode":false,)"
        R"("eula_accepted_at":""})");
    // A backup's stored entity, already a value, reads by the same rules.
    auto entity = nlohmann::ordered_json::parse(record::write(*read));
    entity.erase("software");
    auto from_value = record::read_value<LocalServer>(entity);
    ASSERT_TRUE(from_value) << from_value.error().message;
    EXPECT_EQ(from_value->software, "vanilla");
    const std::string base = R"("id":"a","name":"n","version":"1","bind_ip":"x","max_players":0,)"
                             R"("offline_mode":false,"eula_accepted_at":"")";
    for (const char* bad : {R"("port":70000,"memory_mb":1)", R"("port":1,"memory_mb":-1)",
                            R"("port":1,"memory_mb":1.5)", R"("port":25565.0,"memory_mb":1)",
                            R"("port":1,"port":2,"memory_mb":1)", R"("memory_mb":1)"})
        EXPECT_FALSE(record::read<LocalServer>("{" + base + "," + bad + "}")) << bad;
}

TEST(ServerRecord, InputReadsFromAnObjectOrAnArrayOfElevenValues) {
    auto object = record::read<ServerInput>(
        R"({"name":"n","version":"1.21","bind_ip":"127.0.0.1","port":25565,"memory_mb":2048,)"
        R"("max_players":8,"offline_mode":false,"offline_accepted":false,"eula_accepted":true})");
    ASSERT_TRUE(object) << object.error().message;
    EXPECT_EQ(object->software, "vanilla");
    auto array = record::read<ServerInput>(
        R"(["paper","12","n","1.21","127.0.0.1",25565,2048,8,false,false,true])");
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(array->software_version, "12");
    EXPECT_EQ(array->max_players, 8u);
    EXPECT_FALSE(record::read<ServerInput>(R"(["paper",null,"n"])"));
    EXPECT_FALSE(record::read<ServerInput>(
        R"(["paper",null,"n","1.21","127.0.0.1",1,1,1,false,false,true,1])"));
    EXPECT_FALSE(record::read<ServerInput>(R"("vanilla")"));
}

TEST(ServerRecord, LanAddressesListLoopbackThenEachPrivateAddressOnce) {
    EXPECT_EQ(lan_addresses(kInterfaces),
              (std::vector<LanAddress>{{"이 PC에서만 테스트", "127.0.0.1"},
                                       {"eth0", "192.168.0.7"},
                                       {"wlan0", "10.1.2.3"},
                                       {"docker0", "172.17.0.1"}}));
    EXPECT_EQ(lan_addresses({}), (std::vector<LanAddress>{{"이 PC에서만 테스트", "127.0.0.1"}}));
}

TEST(ServerRecord, ValidationAnswersTheFirstBrokenRule) {
    struct Case {
        const char* what;
        void (*change)(ServerInput&);
        std::string_view expected;
    };
    const Case cases[] = {
        {"valid", [](ServerInput&) {}, ""},
        {"vanilla with a build", [](ServerInput& i) { i.software_version = ""; },
         sentence::software},
        {"unknown kind", [](ServerInput& i) { i.software = "Paper"; }, sentence::software},
        {"paper build 1",
         [](ServerInput& i) {
             i.software = "paper";
             i.software_version = "1";
         },
         ""},
        {"paper build +5",
         [](ServerInput& i) {
             i.software = "purpur";
             i.software_version = "+5";
         },
         ""},
        {"paper build 0",
         [](ServerInput& i) {
             i.software = "paper";
             i.software_version = "0";
         },
         sentence::software},
        {"paper build 007",
         [](ServerInput& i) {
             i.software = "paper";
             i.software_version = "007";
         },
         sentence::software},
        {"paper build letters",
         [](ServerInput& i) {
             i.software = "paper";
             i.software_version = "abc";
         },
         sentence::software},
        {"paper build too large",
         [](ServerInput& i) {
             i.software = "paper";
             i.software_version = "4294967296";
         },
         sentence::software},
        {"paper without build", [](ServerInput& i) { i.software = "paper"; }, sentence::software},
        {"paper of an unknown game version",
         [](ServerInput& i) {
             i.software = "paper";
             i.software_version = "1";
             i.version = "1.15.2";
         },
         sentence::paper_java_unknown},
        {"fabric without loader", [](ServerInput& i) { i.software = "fabric"; },
         sentence::fabric_loader},
        {"forge without loader", [](ServerInput& i) { i.software = "forge"; },
         sentence::modded_loader},
        {"forge of the wrong game",
         [](ServerInput& i) {
             i.software = "forge";
             i.software_version = "1.19.2-43.1.0";
         },
         sentence::loader_mismatch},
        {"forge",
         [](ServerInput& i) {
             i.software = "forge";
             i.software_version = "1.21.1-52.0.1";
         },
         ""},
        {"neoforge",
         [](ServerInput& i) {
             i.software = "neoforge";
             i.software_version = "21.1.77";
         },
         ""},
        {"custom without jar", [](ServerInput& i) { i.software = "custom"; }, sentence::custom_jar},
        {"custom bad id",
         [](ServerInput& i) {
             i.software = "custom";
             i.software_version = "x";
         },
         "등록한 서버 JAR을 선택해 주세요."},
        {"no eula", [](ServerInput& i) { i.eula_accepted = false; }, sentence::eula},
        {"offline without consent", [](ServerInput& i) { i.offline_mode = true; },
         sentence::offline},
        {"offline with consent", [](ServerInput& i) { i.offline_mode = i.offline_accepted = true; },
         ""},
        {"leading zero octet", [](ServerInput& i) { i.bind_ip = "192.168.0.07"; }, sentence::ipv4},
        {"not an address", [](ServerInput& i) { i.bind_ip = " 127.0.0.1"; }, sentence::ipv4},
        {"public", [](ServerInput& i) { i.bind_ip = "8.8.4.4"; }, sentence::private_range},
        {"all interfaces", [](ServerInput& i) { i.bind_ip = "0.0.0.0"; }, sentence::private_range},
        {"link-local", [](ServerInput& i) { i.bind_ip = "169.254.1.1"; }, sentence::private_range},
        {"other loopback", [](ServerInput& i) { i.bind_ip = "127.0.0.2"; }, sentence::this_pc},
        {"private, not this PC", [](ServerInput& i) { i.bind_ip = "192.168.0.8"; },
         sentence::this_pc},
        {"private of this PC", [](ServerInput& i) { i.bind_ip = "172.17.0.1"; }, ""},
        {"blank name", [](ServerInput& i) { i.name = "   "; }, sentence::limits},
        {"81 characters", [](ServerInput& i) { i.name = std::string(81, 'a'); }, sentence::limits},
        {"80 Korean characters",
         [](ServerInput& i) {
             i.name.clear();
             for (int n = 0; n < 80; ++n) i.name += "가";
         },
         ""},
        {"port 1023", [](ServerInput& i) { i.port = 1023; }, sentence::limits},
        {"memory 511", [](ServerInput& i) { i.memory_mb = 511; }, sentence::limits},
        {"memory 32769", [](ServerInput& i) { i.memory_mb = 32769; }, sentence::limits},
        {"no players", [](ServerInput& i) { i.max_players = 0; }, sentence::limits},
        {"33 players", [](ServerInput& i) { i.max_players = 33; }, sentence::limits},
        {"empty version", [](ServerInput& i) { i.version.clear(); }, sentence::game_version},
        {"version with a space", [](ServerInput& i) { i.version = "1.21 pre"; },
         sentence::game_version},
        {"full-width digits", [](ServerInput& i) { i.version = "１.21"; }, sentence::game_version},
    };
    for (const auto& c : cases) {
        auto input = vt::valid_server_input();
        c.change(input);
        EXPECT_EQ(answer(input), c.expected) << c.what;
    }
}

TEST(ServerRules, ModdedVersionsAndJavaReleases) {
    struct Modded {
        const char* kind;
        const char* game;
        const char* loader;
        std::string_view expected;
    };
    const Modded modded[] = {
        {"forge", "1.20.1", "1.20.1-47.2.0", ""},
        {"forge", "1.20.1", "1.20.1-47.2.0-beta", sentence::loader_release},
        {"forge", "1.20.1", "1.20.1-", sentence::loader_mismatch},
        {"neoforge", "1.21", "21.0.167", ""},
        {"neoforge", "1.21.1", "21.0.167", sentence::loader_mismatch},
        {"forge", "1.16.5", "1.16.5-36.2.0", sentence::loader_game_version},
        {"forge", "1.20.1.2", "1", sentence::loader_game_version},
        {"forge", "23w13a", "1", sentence::number_digit},
        {"Forge", "1.20.1", "1.20.1-47.2.0", sentence::loader_format},
        {"forge", "1.20.1", "1.20.1-4294967296", sentence::loader_mismatch},
    };
    for (const auto& c : modded) {
        auto checked = check_modded_server_version(c.kind, c.game, c.loader);
        EXPECT_EQ(checked ? "" : checked.error().message, c.expected) << c.kind << " " << c.loader;
    }
    const std::pair<const char*, std::uint32_t> releases[] = {
        {"1.16.5", 16}, {"1.17", 17},    {"1.19.4", 17}, {"1.20.6", 21},
        {"1.21", 21},   {"1.21.11", 21}, {"26.1", 25}};
    for (const auto& [game, java] : releases)
        EXPECT_EQ(java_for_game_version(game).value_or(0), java) << game;
    EXPECT_EQ(java_for_game_version("1.21.12").error().message, sentence::paper_java_unknown);
    EXPECT_EQ(java_for_game_version("1").error().message, sentence::paper_game_version);
    EXPECT_EQ(parse_decimal_u32("").error().message, sentence::number_empty);
    EXPECT_EQ(parse_decimal_u32("+").error().message, sentence::number_digit);
    EXPECT_EQ(parse_decimal_u32("4294967296").error().message, sentence::number_large);
    EXPECT_EQ(parse_decimal_u32("+12").value_or(0), 12u);
}

TEST(ServerRecord, FolderRuleReadsTheIdAsAUuidAndKeepsItsText) {
    vt::TempDir dir;
    storage::StoragePaths paths{dir.path(), {}};
    const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    EXPECT_EQ(server_dir(paths, upper).value(), dir.path() / "servers" / upper);
    EXPECT_FALSE(server_dir(paths, "../etc"));
    EXPECT_FALSE(server_dir(paths, "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "servers"));
}
