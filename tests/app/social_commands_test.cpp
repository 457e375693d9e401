// Two launchers in one process, each a Core with its own data root, becoming friends and
// playing together through the friends commands on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/run_neighbours.hpp"
#include "instances/instance_record.hpp"
#include "instances/instance_store.hpp"
#include "social/direct.hpp"
#include "social/hub.hpp"
#include "social/worlds.hpp"
#include "storage/store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"
#include "support/secret_store_needed.hpp"

using namespace varuno;
using nlohmann::json;
namespace vt = varuno::testing;

namespace {

constexpr const char* kInstance = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kRun = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::uint16_t some_port() {
    static std::mt19937 pick(std::random_device{}());
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(20000, 60000)(pick));
}

// A clock the test moves forward.
struct TestClock {
    std::atomic<std::int64_t> ahead_ms{0};
    social::MonotonicClock::time_point now() const {
        return social::MonotonicClock::now() + std::chrono::milliseconds(ahead_ms.load());
    }
};

struct Launcher {
    vt::TempDir dir;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();

    Launcher() {
        app::CoreOptions options;
        options.interfaces = [] {
            return Result<std::vector<platform::InterfaceAddress>>(
                std::vector<platform::InterfaceAddress>{});
        };
        auto created = app::Core::create(dir / "root", options);
        EXPECT_TRUE(created) << created.error().message;
        core = std::move(*created);
        core->social.clock = [c = clock] { return c->now(); };
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    ~Launcher() {
        (void)call("social_action", {{"action", {{"kind", "stop"}}}});
        auto slot = storage::get_setting(core->storage, social::kKeySlotKey);
        if (slot && !slot->empty())
            (void)platform::SecretStore{}.remove(social::kKeyService, *slot);
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }
    app::Reply call(const std::string& name, json args = json::object()) {
        return vt::call_command(dispatcher, name, std::move(args));
    }
    // The answer's value, or the sentence of its refusal.
    json act(json action) {
        auto reply = call("social_action", {{"action", std::move(action)}});
        return json::parse(reply.json);
    }
    void start(std::string name) {
        for (int i = 0; i < 20; ++i) {
            auto r = act({{"kind", "start"}, {"name", name}, {"port", some_port()}});
            if (r.is_null()) return;
        }
        ADD_FAILURE() << "no free port";
    }
    json view() { return json::parse(call("social_view").json); }
    json peer(const std::string& id) {
        auto all = view();
        for (auto& p : all["peers"])
            if (p["id"] == id) return p;
        return nullptr;
    }
    std::string code() { return json::parse(call("social_code").json).get<std::string>(); }
    std::string node_id() {
        return social::NodeId::from_bytes(lock_social_state(core->social)->direct->endpoint->id())
            ->text();
    }
    json sync(const std::string& id) { return act({{"kind", "sync"}, {"id", id}}); }
    json change(const std::string& id, const char* choice) {
        return act({{"kind", "change"}, {"id", id}, {"choice", choice}});
    }
    // A game of this launcher running `kInstance`, its log announcing a LAN world.
    void run_game(const std::string& version, std::string log) {
        instances::Instance instance;
        instance.id = kInstance;
        instance.name = "월드";
        instance.version = version;
        instance.loader = "vanilla";
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
        std::filesystem::create_directories(core->data_root() / "logs");
        vt::write_file(
            core->data_root() / "logs" / (std::string("game-") + kInstance + "-" + kRun + ".log"),
            log);
        {
            std::lock_guard lock(core->running_games.mutex);
            core->running_games.value[kRun] = kInstance;
        }
        std::lock_guard lock(core->monitor_sessions.mutex);
        core->monitor_sessions.value[kRun] = processes::RunMatch{kInstance, 1, 1};
    }
};

std::string sentence(const json& answer) {
    return answer.is_string() ? answer.get<std::string>() : answer.dump();
}

// A "world" that sends back what it gets, on 127.0.0.1.
struct EchoWorld {
    int listener = -1;
    std::uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> done{false};
    std::vector<std::thread> served;

    EchoWorld() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(listener, 16);
        socklen_t n = sizeof at;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &n);
        port = ntohs(at.sin_port);
        thread = std::thread([this] {
            while (!done) {
                pollfd p{listener, POLLIN, 0};
                if (::poll(&p, 1, 50) != 1) continue;
                int fd = ::accept(listener, nullptr, nullptr);
                if (fd < 0) continue;
                served.emplace_back([fd] {
                    char buf[4096];
                    for (;;) {
                        auto got = ::recv(fd, buf, sizeof buf, 0);
                        if (got <= 0) break;
                        ::send(fd, buf, static_cast<std::size_t>(got), MSG_NOSIGNAL);
                    }
                    ::shutdown(fd, SHUT_WR);
                    ::close(fd);
                });
            }
        });
    }
    ~EchoWorld() {
        done = true;
        thread.join();
        for (auto& t : served) t.join();
        ::close(listener);
    }
    social::SocketAddress address() const {
        return social::SocketAddress(boost::asio::ip::address_v4::loopback(), port);
    }
};

int connect_to(const std::string& address_text) {
    auto address = *social::parse_socket_address(address_text);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(fd, address.data(), static_cast<socklen_t>(address.size())), 0);
    return fd;
}

// Sends the text and reads `expect` bytes (the text's size when 0), each wait at most `wait_ms`;
// what came.
std::string round_trip(int fd, const std::string& text, int wait_ms = 5000,
                       std::size_t expect = 0) {
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (expect == 0) expect = text.size();
    std::string got;
    while (got.size() < expect) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) != 1) break;
        char buf[256];
        auto n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

template <class F>
bool eventually(F f) {
    for (int i = 0; i < 400; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

}  // namespace

TEST(SocialCommands, TwoLaunchersBecomeFriendsAndSeeEachOther) {
    VARUNO_NEEDS_SECRET_STORE();
    Launcher a, b;
    EXPECT_EQ(sentence(json::parse(a.call("social_code").json)), social::kDirectOff);
    auto off = a.view();
    EXPECT_EQ(off["started"], false);
    EXPECT_EQ(off["name"], "");

    a.start("아린");
    b.start("보람");
    auto a_id = a.node_id();
    auto b_id = b.node_id();
    EXPECT_EQ(a.view()["started"], true);
    EXPECT_EQ(a.view()["name"], "아린");

    EXPECT_EQ(sentence(a.act({{"kind", "request"}, {"code", a.code()}, {"alias", "나"}})),
              social::kOwnCode);
    // Two codes: only the newer one can be used, and only once.
    auto older = a.code();
    auto code = a.code();
    EXPECT_NE(older, code);
    EXPECT_EQ(sentence(b.act({{"kind", "request"}, {"code", older}, {"alias", "아린"}})),
              social::kNotRecorded);
    EXPECT_TRUE(b.act({{"kind", "request"}, {"code", code}, {"alias", " 아린 "}}).is_null());
    EXPECT_EQ(sentence(b.act({{"kind", "request"}, {"code", code}, {"alias", "아린"}})),
              social::kNotRecorded);
    EXPECT_EQ(b.peer(a_id)["relation"], "outgoing");
    EXPECT_EQ(b.peer(a_id)["name"], "아린");
    EXPECT_EQ(a.peer(b_id)["relation"], "incoming");
    EXPECT_EQ(a.peer(b_id)["name"], "보람");
    EXPECT_EQ(sentence(a.sync(b_id)), social::kPickSyncPeer);

    // Accepted: B's next sync turns A into a friend; A is shown as playing with its version.
    EXPECT_TRUE(a.change(b_id, "decline").is_null());
    EXPECT_EQ(a.peer(b_id)["relation"], "declined");
    EXPECT_EQ(sentence(a.change(b_id, "accept")), social::kChoiceNotAllowed);
    // A fresh request from B makes the entry incoming again.
    EXPECT_TRUE(b.act({{"kind", "request"}, {"code", a.code()}, {"alias", "아린"}}).is_null());
    EXPECT_TRUE(a.change(b_id, "accept").is_null());
    EXPECT_TRUE(b.sync(a_id).is_null());
    auto seen = b.peer(a_id);
    EXPECT_EQ(seen["relation"], "friend");
    EXPECT_EQ(seen["reachable"], true);
    EXPECT_TRUE(seen["presence"].is_null());  // hidden until A chooses otherwise
    EXPECT_TRUE(seen["rtt_ms"].is_number_unsigned());

    EXPECT_EQ(sentence(b.act({{"kind", "visibility"}, {"id", b_id}, {"value", "online"}})),
              social::kVisibilityFriendsOnly);
    EXPECT_TRUE(a.act({{"kind", "visibility"}, {"id", b_id}, {"value", "version"}}).is_null());
    a.run_game("1.20.1", "");
    EXPECT_TRUE(b.sync(a_id).is_null());
    EXPECT_EQ(b.peer(a_id)["presence"], json({{"playing", true}, {"version", "1.20.1"}}));
    EXPECT_TRUE(a.act({{"kind", "visibility"}, {"id", b_id}, {"value", "online"}}).is_null());
    EXPECT_TRUE(b.sync(a_id).is_null());
    EXPECT_EQ(b.peer(a_id)["presence"], json({{"playing", false}, {"version", nullptr}}));

    // A live peer stays fresh for 25 whole seconds.
    b.clock->ahead_ms = 24'900;
    EXPECT_EQ(b.peer(a_id)["reachable"], true);
    b.clock->ahead_ms = 25'000;
    EXPECT_TRUE(b.peer(a_id)["reachable"].is_null());
    EXPECT_TRUE(b.peer(a_id)["presence"].is_null());
    b.clock->ahead_ms = 0;

    // A blocks B: B is denied and sees A as declined; blocking refuses B's requests too.
    EXPECT_TRUE(a.change(b_id, "block").is_null());
    EXPECT_EQ(a.peer(b_id)["relation"], "blocked");
    EXPECT_EQ(sentence(a.change(b_id, "remove")), social::kChoiceNotAllowed);
    EXPECT_TRUE(b.sync(a_id).is_null());
    EXPECT_EQ(b.peer(a_id)["relation"], "declined");
    EXPECT_TRUE(b.peer(a_id)["reachable"].is_null());
    EXPECT_EQ(sentence(b.act({{"kind", "request"}, {"code", a.code()}, {"alias", "아린"}})),
              social::kNotRecorded);
    EXPECT_TRUE(a.change(b_id, "unblock").is_null());
    EXPECT_TRUE(a.peer(b_id).is_null());
    EXPECT_TRUE(b.change(a_id, "remove").is_null());
    EXPECT_TRUE(b.peer(a_id).is_null());
    EXPECT_EQ(sentence(b.change(a_id, "block")), social::kPeerNotListed);

    // A code past its five minutes is refused.
    auto late = a.code();
    a.clock->ahead_ms = 301'000;
    EXPECT_EQ(sentence(b.act({{"kind", "request"}, {"code", late}, {"alias", "아린"}})),
              social::kNotRecorded);
    a.clock->ahead_ms = 0;

    // 64 entries: a new peer is refused before anything is sent.
    social::FriendsList full;
    for (int i = 1; i <= 64; ++i) {
        std::array<std::uint8_t, 32> seed{};
        seed.fill(static_cast<std::uint8_t>(i));
        auto id = social::PeerKey::from_seed(seed).id;
        full.emplace(
            id, social::Peer{social::Address{id, {*social::parse_socket_address("10.0.0.1:40000")}},
                             "n", social::Relation::friend_, social::Visibility::hidden});
    }
    {
        auto guard = lock_social_state(b.core->social);
        ASSERT_TRUE(social::save_friends(b.core->storage, full));
    }
    EXPECT_EQ(sentence(b.act({{"kind", "request"}, {"code", a.code()}, {"alias", "아린"}})),
              social::kFriendsFull);

    // Stop and start again keep the node id; stop twice is fine.
    EXPECT_TRUE(a.act({{"kind", "stop"}}).is_null());
    EXPECT_TRUE(a.act({{"kind", "stop"}}).is_null());
    EXPECT_EQ(a.view()["started"], false);
    a.start("아린");
    EXPECT_EQ(a.node_id(), a_id);
}

TEST(SocialCommands, GuardsAndArgumentsComeFirst) {
    Launcher a;
    auto bad = a.call("social_action", {{"action", {{"kind", "fly"}}}});
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.json.find("`action`"), std::string::npos);
    EXPECT_NE(bad.json.find("`social_action`"), std::string::npos);
    a.core->recovering_runs = 1;
    EXPECT_EQ(sentence(a.act({{"kind", "stop"}})), app::sentence::recovery);
    a.core->recovering_runs = 0;
    a.core->update.handoff_pending = true;
    EXPECT_EQ(sentence(a.act({{"kind", "stop"}})), app::sentence::protection);
    a.core->update.handoff_pending = false;
}

namespace {

void befriend(Launcher& a, Launcher& b) {
    a.start("아린");
    b.start("보람");
    ASSERT_TRUE(b.act({{"kind", "request"}, {"code", a.code()}, {"alias", "아린"}}).is_null());
    ASSERT_TRUE(a.change(b.node_id(), "accept").is_null());
    ASSERT_TRUE(b.sync(a.node_id()).is_null());
    ASSERT_EQ(b.peer(a.node_id())["relation"], "friend");
}

social::Token offer_token(Launcher& joiner, const std::string& host_id) {
    auto guard = lock_social_state(joiner.core->social);
    return guard->live.at(*social::NodeId::parse(host_id)).offer->token;
}

std::string reply_kind(const Result<social::Reply>& reply) {
    if (!reply) return reply.error().message;
    return std::string(
        std::visit([](const auto& r) { return std::decay_t<decltype(r)>::word; }, *reply));
}

}  // namespace

TEST(SocialWorlds, TheLanPortIsTheFirstAnnouncedOne) {
    struct Case {
        std::string log;
        std::optional<std::uint16_t> port;
    };
    const std::string at = "[12:00:01] [Server thread/INFO]: Started serving on ";
    for (const auto& c : std::vector<Case>{{at + "51234", 51234},
                                           {at + "80", std::nullopt},
                                           {at + "40001\n" + at + "40002\n", 40001},
                                           {at + "  40003 \r\n", 40003},
                                           {at + "+40004", 40004},
                                           {at + "40005a", std::nullopt},
                                           {at + "-40006", std::nullopt},
                                           {at + "70000\n" + at + "40007", 40007},
                                           {"no world here", std::nullopt}})
        EXPECT_EQ(social::find_lan_port(c.log), c.port) << c.log;
}

TEST(SocialWorlds, InviteJoinRelayAndTheEndOfAJoinedWorld) {
    VARUNO_NEEDS_SECRET_STORE();
    Launcher a, b;
    befriend(a, b);
    auto a_id = a.node_id();
    auto b_id = b.node_id();
    auto invite = json{{"kind", "invite"}, {"id", b_id}, {"instance", kInstance}};

    // On Linux the hosting process cannot be checked: that is said first, before the player
    // starts a game and opens a world for it, and no invitation is made.
    EXPECT_EQ(sentence(a.act(invite)), social::kLanHostUnsupported);
    a.run_game("1.20.1",
               "[12:00:00] [Render thread/INFO]: Loading\n"
               "[12:00:05] [Server thread/INFO]: Started serving on 51234\n");
    EXPECT_EQ(sentence(a.act(invite)), social::kLanHostUnsupported);
    EXPECT_FALSE(a.peer(b_id)["sent_invite"]);

    // Through a check that finds the world at an echo "world".
    EchoWorld world;
    std::atomic<bool> open{true};
    a.core->social.lan_host = [&](const processes::RunMatch& game,
                                  std::uint16_t port) -> Result<social::SocketAddress> {
        EXPECT_EQ(game.instance, kInstance);
        EXPECT_EQ(port, 51234);
        if (!open) return fail(std::string(social::kLanHostUnsupported));
        return world.address();
    };
    EXPECT_TRUE(a.act(invite).is_null());
    EXPECT_EQ(a.peer(b_id)["sent_invite"], true);
    EXPECT_TRUE(b.sync(a_id).is_null());
    EXPECT_EQ(b.peer(a_id)["invite"],
              json({{"version", "1.20.1"}, {"loader", "vanilla"}, {"loader_version", nullptr}}));

    // A check with the invitation's token: closed while the host cannot find its world, an
    // unknown token denied.
    auto token = offer_token(b, a_id);
    auto a_address = [&] {
        auto guard = lock_social_state(a.core->social);
        return *social::own_address(a.core->social, *guard->direct);
    }();
    auto b_endpoint = lock_social_state(b.core->social)->direct->endpoint;
    open = false;
    EXPECT_EQ(
        reply_kind(social::connect_friend(b_endpoint, a_address, social::request::Check{token})),
        "world_closed");
    EXPECT_EQ(reply_kind(social::connect_friend(b_endpoint, a_address,
                                                social::request::Check{social::Token::random()})),
              "denied");
    open = true;

    // Joining needs an instance of the same game.
    instances::Instance mine;
    mine.id = "3b241101-e2bb-4255-8caf-4136c566a962";
    mine.name = "내 인스턴스";
    mine.version = "1.20.2";
    mine.loader = "vanilla";
    ASSERT_TRUE(instances::upsert_instance(b.core->storage, mine));
    auto join = json{{"kind", "join"}, {"id", a_id}, {"instance", mine.id}};
    EXPECT_EQ(sentence(b.act(join)), social::kGameMismatch);
    mine.version = "1.20.1";
    ASSERT_TRUE(instances::upsert_instance(b.core->storage, mine));
    EXPECT_TRUE(b.act(join).is_null());
    auto address = b.peer(a_id)["joining_address"].get<std::string>();
    EXPECT_EQ(b.peer(a_id)["joining_instance"], mine.id);
    EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0u);

    // Four game connections at once; a fifth waits until one of them ends.
    std::vector<int> games;
    for (int i = 0; i < 4; ++i) {
        games.push_back(connect_to(address));
        EXPECT_EQ(round_trip(games.back(), "안녕 " + std::to_string(i)),
                  "안녕 " + std::to_string(i));
    }
    EXPECT_EQ(a.peer(b_id)["connected"], true);
    int fifth = connect_to(address);
    EXPECT_EQ(round_trip(fifth, "다섯", 300), "");
    ::close(games[0]);
    EXPECT_EQ(round_trip(fifth, "!", 5000, std::string("다섯!").size()), "다섯!");
    for (int i = 1; i < 4; ++i) ::close(games[i]);
    ::close(fifth);
    EXPECT_TRUE(eventually([&] { return a.peer(b_id)["connected"] == false; }));

    // The check every 12 seconds ends the joined world once the host's world is closed.
    open = false;
    b.clock->ahead_ms = 12'000;
    EXPECT_TRUE(eventually([&] { return b.peer(a_id)["joining_address"].is_null(); }));
    b.clock->ahead_ms = 0;

    // Disconnect ends a joined world; the game's exit withdraws the invitation.
    open = true;
    EXPECT_TRUE(b.act(join).is_null());
    auto again = b.peer(a_id)["joining_address"].get<std::string>();
    EXPECT_NE(again, address);
    EXPECT_TRUE(b.act({{"kind", "disconnect"}, {"id", a_id}}).is_null());
    EXPECT_TRUE(b.peer(a_id)["joining_address"].is_null());
    EXPECT_TRUE(b.act(join).is_null());
    app::mark_running_game_entry(*a.core, kRun);
    EXPECT_FALSE(a.peer(b_id)["sent_invite"]);
    EXPECT_TRUE(b.act({{"kind", "stop"}}).is_null());
    EXPECT_TRUE(b.view()["peers"][0]["joining_address"].is_null());
}
