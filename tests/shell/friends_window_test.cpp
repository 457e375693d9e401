// The friends view in the real window over a real Core, with a second launcher (a Core of its
// own in this process) on loopback: the direct connection turned on from the page, a friend
// added by code and accepted, then shown online and with its world invitation; hosting a world
// here is shown closed with its reason, as Linux cannot check the hosting game, on the page's
// first lines before the connection is on. Each screen is saved as a PNG under the build folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "instances/instance_record.hpp"
#include "instances/instance_store.hpp"
#include "social/direct.hpp"
#include "social/hub.hpp"
#include "storage/store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

using vt::js_text;
using vt::pump_until;

constexpr const char* kHostInstance = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kHostRun = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::uint16_t some_port() {
    static std::mt19937 pick(std::random_device{}());
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(20000, 60000)(pick));
}

Result<std::vector<platform::InterfaceAddress>> no_interfaces() {
    return std::vector<platform::InterfaceAddress>{};
}

// The other launcher: a Core without a window, driven through its commands.
struct OtherLauncher {
    vt::TempDir dir;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;

    OtherLauncher() {
        app::CoreOptions options;
        options.interfaces = no_interfaces;
        auto created = app::Core::create(dir / "root", options);
        EXPECT_TRUE(created) << created.error().message;
        core = std::move(*created);
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    ~OtherLauncher() {
        (void)act({{"kind", "stop"}});
        auto slot = storage::get_setting(core->storage, social::kKeySlotKey);
        if (slot && !slot->empty())
            (void)platform::SecretStore{}.remove(social::kKeyService, *slot);
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }
    json act(json action) {
        return json::parse(
            vt::call_command(dispatcher, "social_action", {{"action", std::move(action)}}).json);
    }
    std::string node_id() {
        return social::NodeId::from_bytes(lock_social_state(core->social)->direct->endpoint->id())
            ->text();
    }
};

class FriendsWindowTest : public vt::WindowHarness {
  protected:
    app::CoreOptions core_options() override {
        app::CoreOptions options;
        options.interfaces = no_interfaces;
        return options;
    }
    void TearDown() override {
        if (auto core = dispatcher.core()) {
            auto slot = storage::get_setting(core->storage, social::kKeySlotKey);
            social::disable_direct_connection(core->social);
            if (slot && !slot->empty())
                (void)platform::SecretStore{}.remove(social::kKeyService, *slot);
        }
        vt::WindowHarness::TearDown();
    }
    std::string field_value(const std::string& selector) {
        return json::parse(
                   eval("return document.querySelector(" + js_text(selector) + ")?.value ?? '';"))
            .get<std::string>();
    }
};

}  // namespace

TEST_F(FriendsWindowTest, AFriendAddedByCodeIsShownOnlineWithItsInvitation) {
    click(".nav-item", "친구");
    ASSERT_TRUE(shows(".friends-page", "친구에게 보여 줄 이름"));
    ASSERT_TRUE(shows(".friends-page", "저장된 친구나 요청이 없습니다."));
    // Before anything is turned on, the page's first lines say that hosting is closed here and
    // joining works, and invite to host nowhere.
    const std::string closed = "Minecraft LAN 호스팅의 프로세스 확인은 Windows에서 지원합니다.";
    EXPECT_EQ(
        json::parse(eval("return Array.from(document.querySelectorAll("
                         "'.friends-page > .friends-panel:first-child > p'))"
                         ".slice(0, 2).map(p => p.textContent);")),
        json::array({"직접 연결을 켜고 친구 코드를 교환하세요. Linux에서는 내 월드를 친구에게 열 "
                     "수 없고, 친구가 초대한 월드에는 참가할 수 있습니다.",
                     closed}));
    EXPECT_EQ(text(".friends-page").find("브이파티에서는"), std::string::npos);
    EXPECT_EQ(json::parse(text(".page-title p")),
              "친구의 요청을 확인하고 친구가 초대한 Minecraft LAN 월드에 참가하세요.");
    picture("friends-off");

    // Turned on from the page: the button waits for the consent box.
    set_value("input[name=friend-name]", "아린");
    EXPECT_EQ(eval("return document.querySelector('.friends-form button[type=submit]').disabled;"),
              "true");
    ASSERT_EQ(
        eval("document.querySelector('.friends-form input[type=checkbox]').click(); return true;"),
        "true");
    bool on = false;
    for (int i = 0; i < 10 && !on; ++i) {
        set_value(".friends-form input[type=number]", std::to_string(some_port()));
        click(".friends-form button", "직접 연결 켜기");
        on = shows(".friends-page", "친구 직접 연결을 켰습니다.");
    }
    ASSERT_TRUE(on);
    click(".friends-page button", "친구 코드 만들기");
    ASSERT_TRUE(pump_until([&] { return field_value(".friend-code input").starts_with("VA1."); }));
    picture("friends-code");
    auto code = field_value(".friend-code input");

    // The other launcher asks with the code; the request shows up and is accepted here.
    OtherLauncher other;
    json started = nullptr;
    for (int i = 0; i < 10; ++i) {
        started = other.act({{"kind", "start"}, {"name", "보람"}, {"port", some_port()}});
        if (started.is_null()) break;
    }
    ASSERT_TRUE(started.is_null()) << started.dump();
    ASSERT_TRUE(other.act({{"kind", "request"}, {"code", code}, {"alias", "아린"}}).is_null());
    ASSERT_TRUE(shows(".friend-card", "받은 친구 요청"));
    ASSERT_TRUE(shows(".friend-card", "보람"));
    eval(
        "document.querySelector('.friend-card').scrollIntoView({ block: 'center' }); return true;");
    picture("friends-request");
    click(".friend-card button", "친구 수락");
    auto core = dispatcher.core();
    auto mine =
        social::NodeId::from_bytes(lock_social_state(core->social)->direct->endpoint->id())->text();
    ASSERT_TRUE(pump_until([&] {
        return other.act({{"kind", "sync"}, {"id", mine}}).is_null() &&
               other.act({{"kind", "visibility"}, {"id", mine}, {"value", "version"}}).is_null();
    }));

    // Hosting a world cannot be checked on Linux: 브이파티 and the friend's invitation are shown
    // closed with the reason beside them, before anyone starts a game for them.
    ASSERT_TRUE(shows(".friends-page .hosting-closed", closed));
    ASSERT_TRUE(shows(".friend-card .hosting-closed", closed));
    const auto disabled = [&](const std::string& selector, const std::string& name) {
        return eval(named_element(selector, name) + "return !!el && el.disabled;") == "true";
    };
    EXPECT_TRUE(disabled(".friends-page button", "브이파티 · 여러 친구 초대"));
    EXPECT_TRUE(disabled(".friend-card button", "LAN 월드에 초대"));
    eval("document.querySelector('.friends-page .hosting-closed').scrollIntoView({ block: 'center' }); return true;");
    picture("friends-linux-hosting");
    eval("document.querySelector('.friend-card .hosting-closed').scrollIntoView({ block: 'center' }); return true;");
    picture("friends-linux-invite");

    // The other launcher plays and opens its world to this one; the page's own polling sees it.
    instances::Instance world;
    world.id = kHostInstance;
    world.name = "야생 월드";
    world.version = "1.21.1";
    world.loader = "vanilla";
    ASSERT_TRUE(instances::upsert_instance(other.core->storage, world));
    std::filesystem::create_directories(other.core->data_root() / "logs");
    vt::write_file(other.core->data_root() / "logs" /
                       (std::string("game-") + kHostInstance + "-" + kHostRun + ".log"),
                   "[12:00:05] [Server thread/INFO]: Started serving on 51234\n");
    {
        std::lock_guard lock(other.core->running_games.mutex);
        other.core->running_games.value[kHostRun] = kHostInstance;
    }
    {
        std::lock_guard lock(other.core->monitor_sessions.mutex);
        other.core->monitor_sessions.value[kHostRun] = processes::RunMatch{kHostInstance, 1, 1};
    }
    other.core->social.lan_host = [](const processes::RunMatch&,
                                     std::uint16_t port) -> Result<social::SocketAddress> {
        return social::SocketAddress(boost::asio::ip::address_v4::loopback(), port);
    };
    ASSERT_TRUE(
        other.act({{"kind", "invite"}, {"id", mine}, {"instance", kHostInstance}}).is_null());
    ASSERT_TRUE(shows(".friend-card", "게임 중 · 1.21.1 · 응답"));
    ASSERT_TRUE(shows(".friend-card", "받은 게임 초대 · 1.21.1 · Vanilla"));
    EXPECT_TRUE(shows(".nav-item[aria-label='친구'] .nav-count", "1"));
    eval(
        "document.querySelector('.friend-card').scrollIntoView({ block: 'center' }); return true;");
    picture("friends-online");

    click(".friend-card button", "초대 확인 및 참가");
    ASSERT_TRUE(shows("dialog[open]", "초대 환경: Minecraft 1.21.1 · 바닐라"));
    ASSERT_TRUE(shows("dialog[open]", "버전과 로더가 일치하는 인스턴스가 없습니다."));
    picture("friends-join-dialog");
    click("dialog[open] button", "취소");
}

TEST_F(FriendsWindowTest, TheDemoWalksThroughAFriendshipAndAJoinedWorld) {
    click(".nav-item", "친구");
    ASSERT_TRUE(shows(".friends-page", "가상 사용자로 친구 기능 체험"));
    click(".social-explanation > summary", "가상 사용자로 친구 기능 체험");
    ASSERT_TRUE(shows(".friends-demo", "세 사람의 시점으로 한 흐름을 따라가 보세요"));
    click(".friends-demo button", "체험 시작");

    // 나 asks 하늘; 하늘's view accepts.
    click(".friends-demo [aria-label='하늘 체험 사용자'] button", "친구 요청 보내기");
    ASSERT_TRUE(shows(".friends-demo [role=status]", "하늘에게 친구 요청을 보냈습니다."));
    click(".friends-demo [aria-label='하늘 체험 사용자'] button", "하늘 시점 보기");
    click(".friends-demo .demo-rows button", "친구 요청 수락");
    ASSERT_TRUE(
        shows(".friends-demo [role=status]", "나의 요청을 수락해 양쪽 친구 목록에 연결했습니다."));

    // 하늘 opens a virtual room and invites 나, who matches the environment and joins.
    set_value(".demo-controls select:nth-of-type(1)", "sky");
    ASSERT_EQ(
        eval(
            "const s = document.querySelectorAll('.demo-controls select');"
            "const set = (el, v) => { Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "
            "'value').set.call(el, v);"
            " el.dispatchEvent(new Event('change', { bubbles: true })); };"
            "set(s[1], 'hosting'); return true;"),
        "true");
    click(".friends-demo .demo-tabs button", "친구");
    click(".friends-demo [aria-label='나 체험 사용자'] button", "가상 초대 보내기");
    ASSERT_TRUE(
        shows(".friends-demo [role=status]", "나에게 10분 동안 유효한 가상 초대를 보냈습니다."));
    click(".friends-demo [aria-label='나 체험 사용자'] button", "나 시점 보기");
    click(".friends-demo .demo-tabs button", "초대 (1)");
    click(".friends-demo .demo-rows button", "초대 수락");
    ASSERT_TRUE(shows(".friends-demo .demo-rows", "모드 로더가 다릅니다."));
    click(".friends-demo .demo-rows button", "체험 환경 맞추기");
    click(".friends-demo .demo-rows button", "참가 흐름 체험");
    ASSERT_TRUE(shows(".friends-demo .demo-rows", "가상 참가 완료"));
    ASSERT_TRUE(shows(".friends-demo [role=status]", "가상 참가가 완료되었습니다."));
    eval(
        "document.querySelector('.friends-demo').scrollIntoView({ block: 'start' }); return true;");
    picture("friends-demo");
}
