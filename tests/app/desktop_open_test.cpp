// The desktop opener behind `open_storage_folder`, `open_license_notice`, `open_loader_website`
// and the Microsoft sign-in, against a private set of registered handlers: a handler for folders
// and one for web addresses that record what they were given, and none for text files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "accounts/service_reply.hpp"
#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "platform/child_environment.hpp"
#include "platform/desktop_open.hpp"
#include "support/secret_store_needed.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// The handler registry GIO reads is fixed at its first use, so it is set up once, before that.
class DesktopOpen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new vt::TempDir();
        fs::create_directories(*dir / "data/applications");
        fs::create_directories(*dir / "system");
        fs::create_directories(*dir / "config");
        for (const char* script : {"handler.sh", "browser.sh"}) {
            vt::write_file(*dir / script,
                           "#!/bin/sh\necho 'handler output' >&2\necho 'handler output'\n"
                           "printf '%s' \"${VARUNO_TEST_WEB_VIEW_ONLY-unset}\" > \"$0.environment\"\n"
                           "printf '%s' \"$1\" > \"$0.part\" && mv \"$0.part\" \"$0.opened\"\n");
            ::chmod((*dir / script).c_str(), 0755);
        }
        vt::write_file(*dir / "data/applications/varuno-test-browser.desktop",
                       "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + (*dir / "browser.sh").string() +
                           " %u\nMimeType=x-scheme-handler/https;\n");
        vt::write_file(*dir / "data/applications/varuno-test-folders.desktop",
                       "[Desktop Entry]\nType=Application\nName=Folders\nExec=" + (*dir / "handler.sh").string() +
                           " %f\nMimeType=inode/directory;\n");
        // The index update-desktop-database keeps beside the entries.
        vt::write_file(*dir / "data/applications/mimeinfo.cache",
                       "[MIME Cache]\ninode/directory=varuno-test-folders.desktop;\n"
                       "x-scheme-handler/https=varuno-test-browser.desktop;\n");
        setenv("XDG_DATA_HOME", (*dir / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (*dir / "system").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*dir / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (*dir / "system").c_str(), 1);
        setenv("XDG_CURRENT_DESKTOP", "", 1);
        const platform::EnvironmentVariable web_view_only[] = {{"VARUNO_TEST_WEB_VIEW_ONLY", "ours"}};
        platform::set_for_web_view_only(web_view_only);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static fs::path opened_marker() { return *dir / "handler.sh.opened"; }

    static inline vt::TempDir* dir = nullptr;
};

// Waits for the handler's record; the handler runs on its own after the launch returns.
std::string wait_for_file(const fs::path& p) {
    for (int i = 0; i < 3000 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(p) ? vt::read_file(p) : "";
}

app::Reply call(std::shared_ptr<app::Core> core, const std::string& name, json args) {
    app::Dispatcher d;
    app::register_commands(d);
    d.set_core(std::move(core));
    std::promise<app::Reply> promise;
    auto answer = promise.get_future();
    EXPECT_TRUE(d.dispatch(name, std::move(args), nullptr, [&](app::Reply r) { promise.set_value(r); }));
    return answer.get();
}

}  // namespace

TEST_F(DesktopOpen, AFolderGoesToItsHandlerWhoseOutputNeverReachesOurs) {
    vt::TempDir root;
    auto core = app::Core::create(root / "root");
    ASSERT_TRUE(core) << core.error().message;

    // Our standard error goes to a file while the handler runs, to see whether it writes there.
    fflush(stderr);
    int saved = dup(2);
    fs::path err_file = root / "stderr.txt";
    FILE* capture = fopen(err_file.c_str(), "w");
    dup2(fileno(capture), 2);
    app::Reply reply = call(*core, "open_storage_folder", {{"kind", "root"}});
    std::string given = wait_for_file(opened_marker());
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(capture);

    EXPECT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, "null");
    EXPECT_EQ(fs::path(given), (*core)->data_root());
    EXPECT_EQ(vt::read_file(err_file).find("handler output"), std::string::npos);
}

TEST_F(DesktopOpen, AHandlerGetsTheEnvironmentWeWereStartedWith) {
    vt::TempDir root;
    ASSERT_STREQ(std::getenv("VARUNO_TEST_WEB_VIEW_ONLY"), "ours");
    fs::remove(opened_marker());
    auto opened = platform::open_with_desktop(root.path());
    ASSERT_TRUE(opened) << opened.error().message;
    wait_for_file(opened_marker());
    EXPECT_EQ(vt::read_file(*dir / "handler.sh.environment"), "unset");
}

TEST_F(DesktopOpen, WithoutAHandlerTheCommandFailsWithTheOpenersText) {
    vt::TempDir root;
    auto core = app::Core::create(root / "root");
    ASSERT_TRUE(core) << core.error().message;

    // Nothing handles text files here, so the notice is written but cannot be opened.
    app::Reply reply = call(*core, "open_license_notice", {{"kind", "legacy"}});
    EXPECT_FALSE(reply.ok);
    std::string sentence = json::parse(reply.json).get<std::string>();
    EXPECT_TRUE(sentence.starts_with(platform::kOpenFailedPrefix)) << sentence;
    EXPECT_GT(sentence.size(), std::string_view(platform::kOpenFailedPrefix).size()) << sentence;

    // A missing folder is not created, and the failure says why it could not be opened.
    auto missing = platform::open_with_desktop(root / "gone");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with(platform::kOpenFailedPrefix));
    EXPECT_FALSE(fs::exists(root / "gone"));
}

TEST_F(DesktopOpen, ALoaderWebsiteGoesToTheBrowserAndOtherNamesAreRefused) {
    vt::TempDir root;
    auto core = app::Core::create(root / "root");
    ASSERT_TRUE(core) << core.error().message;

    for (const char* refused : {"Forge", "vanilla", "", "fabric "}) {
        app::Reply reply = call(*core, "open_loader_website", {{"loader", refused}});
        EXPECT_FALSE(reply.ok) << refused;
        EXPECT_EQ(json::parse(reply.json), "지원하지 않는 로더입니다.") << refused;
    }
    EXPECT_FALSE(fs::exists(*dir / "browser.sh.opened"));

    app::Reply reply = call(*core, "open_loader_website", {{"loader", "neoforge"}});
    EXPECT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, "null");
    EXPECT_EQ(wait_for_file(*dir / "browser.sh.opened"), "https://neoforged.net/");
}

TEST_F(DesktopOpen, MicrosoftSignInOpensTheAuthorizationAddressInTheBrowser) {
    VARUNO_NEEDS_SECRET_STORE();
    vt::TempDir root;
    app::CoreOptions options;
    options.oauth_client_id = "9a1f3c2e-5b7d-4e8f-a0b1-c2d3e4f5a6b7";
    auto core = app::Core::create(root / "root", options);
    ASSERT_TRUE(core) << core.error().message;

    const fs::path opened = *dir / "browser.sh.opened";
    fs::remove(opened);  // what an earlier test opened
    auto reply = std::async(std::launch::async,
                            [&] { return call(*core, "microsoft_login", json::object()); });
    const std::string url = wait_for_file(opened);
    fs::remove(opened);
    ASSERT_TRUE(
        url.starts_with("https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize?"))
        << url
        << (reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? reply.get().json
                                                                                 : "");

    // The user declines at the identity platform: its redirect ends the sign-in.
    std::string state, redirect_uri;
    for (const auto& [name, value] : accounts::form_decode(url.substr(url.find('?') + 1))) {
        if (name == "state") state = value;
        if (name == "redirect_uri") redirect_uri = value;
    }
    ASSERT_TRUE(redirect_uri.starts_with("http://localhost:")) << redirect_uri;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(redirect_uri.substr(17))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /?error=access_denied&state=" + state + " HTTP/1.1\r\n\r\n";
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    const app::Reply answer = reply.get();
    ::close(fd);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(json::parse(answer.json),
              "Microsoft 인증 오류 (access_denied ). 동의가 거절되었거나 서비스 정책으로 "
              "제한되었습니다.");
}

TEST_F(DesktopOpen, AServerFolderGoesToTheFolderHandlerAndTheEulaToTheBrowser) {
    vt::TempDir root;
    auto core = app::Core::create(root / "root");
    ASSERT_TRUE(core) << core.error().message;
    // The real interface list: loopback first, then whatever private addresses this machine has.
    app::Reply addresses = call(*core, "lan_addresses", json::object());
    ASSERT_TRUE(addresses.ok) << addresses.json;
    EXPECT_EQ(json::parse(addresses.json).at(0),
              json::parse(R"({"name":"이 PC에서만 테스트","ip":"127.0.0.1"})"));

    json input = {{"name", "서버"},        {"version", "1.21.1"},       {"bind_ip", "127.0.0.1"},
                  {"port", 25565},         {"memory_mb", 1024},         {"max_players", 2},
                  {"offline_mode", false}, {"offline_accepted", false}, {"eula_accepted", true}};
    app::Reply created = call(*core, "create_server", {{"input", input}});
    ASSERT_TRUE(created.ok) << created.json;
    const std::string id = json::parse(created.json)["id"];

    fs::remove(opened_marker());
    app::Reply folder = call(*core, "open_server_folder", {{"id", id}});
    EXPECT_TRUE(folder.ok) << folder.json;
    EXPECT_EQ(fs::path(wait_for_file(opened_marker())), (*core)->data_root() / "servers" / id);

    const fs::path browser = *dir / "browser.sh.opened";
    fs::remove(browser);
    app::Reply eula = call(*core, "open_minecraft_eula", json::object());
    EXPECT_TRUE(eula.ok) << eula.json;
    EXPECT_EQ(wait_for_file(browser), "https://www.minecraft.net/eula");
    fs::remove(browser);
}
