#pragma once
// The fixture of the server tests that start servers through Core: a Java stand-in server run by
// a launcher whose official hosts are fake services.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "app/server_runs.hpp"
#include "app/server_version.hpp"
#include "downloads/job.hpp"
#include "downloads/job_manager.hpp"
#include "downloads/checkpoints.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/java_stand_in.hpp"
#include "fakes/test_pki.hpp"
#include "loaders/fabric_checks.hpp"
#include "minecraft/version_fixture.hpp"
#include "minecraft/version_manifest.hpp"
#include "minecraft/zip_maker.hpp"
#include "platform/child_lines.hpp"
#include "platform/hashing.hpp"
#include "platform/process_table.hpp"
#include "servers/create_server.hpp"
#include "servers/custom_jar/server_jar_entry.hpp"
#include "servers/run/server_marker.hpp"
#include "servers/run/server_process.hpp"
#include "servers/server_input.hpp"
#include "servers/service_answers.hpp"
#include "support/free_port.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

inline constexpr auto kGame = "1.19.4";
inline constexpr auto kGoneAddress = "10.255.255.1";

template <class F>
bool eventually(F&& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct ServerStart : ::testing::Test {
    static void SetUpTestSuite() {
        classes_ = new vt::TempDir();
        compiled_ = vt::compile_java_stand_in("server/FakeServer.java", classes_->path());
        if (compiled_)
            jar_ = vt::make_zip(
                {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: FakeServer\n"},
                 {"FakeServer.class", vt::read_file(classes_->path() / "FakeServer.class")}});
    }
    static void TearDownTestSuite() {
        delete classes_;
        classes_ = nullptr;
    }
    void SetUp() override {
        if (!compiled_) GTEST_SKIP() << "stand-in did not compile";
        serve_version();
    }
    void TearDown() override {
        // No stand-in outlives its test, and a start that a failed case left unfinished is
        // cancelled, so it ends within a second instead of going on asking the hosts.
        if (!core) return;
        for (const auto& job : core->downloads->list_jobs())
            if (downloads::is_active_status(job.status) && core->downloads->find_control(job.id))
                (void)core->downloads->control_job_body(job.id, "cancel");
        for (const auto& [id, state] : core->servers.states())
            if (servers::is_active_state(state)) {
                (void)servers::send_server_command(core->servers, id, "exit 0");
                eventually([&] { return !servers::is_active_state(*core->servers.state_of(id)); });
            }
    }
    ~ServerStart() override { vt::release_and_wait(core); }

    static inline vt::TempDir* classes_ = nullptr;
    static inline bool compiled_ = false;
    static inline std::string jar_;

    fakes::FakeHttps fake;
    vt::TempDir dir;
    std::shared_ptr<app::Core> core = [this] {
        fs::create_directories(dir / "root");
        app::CoreOptions options;
        options.http = fake.client_options();
        options.interfaces = [] {
            return Result<std::vector<platform::InterfaceAddress>>(
                std::vector<platform::InterfaceAddress>{{"lo", "127.0.0.1"},
                                                        {"gone", kGoneAddress}});
        };
        return app::Core::create(dir / "root", std::move(options)).value();
    }();

    void serve_version() { vt::serve_server_version(fake, jar_); }

    servers::LocalServer create(std::uint16_t port = free_port(), std::string address = "127.0.0.1",
                                std::uint32_t memory = 512, std::string software = "vanilla",
                                std::optional<std::string> build = std::nullopt) {
        servers::ServerInput input = vt::valid_server_input();
        input.software = std::move(software);
        input.software_version = std::move(build);
        input.version = kGame;
        input.bind_ip = std::move(address);
        input.port = port;
        input.memory_mb = memory;
        auto made = servers::create_local_server(core->storage, input, core->lan_addresses(),
                                                 std::chrono::system_clock::now());
        EXPECT_TRUE(made) << made.error().message;
        return *made;
    }
    fs::path folder(const servers::LocalServer& s) const {
        return core->data_root() / "servers" / s.id;
    }
    void plan(const servers::LocalServer& s, const std::string& text) const {
        vt::write_file(folder(s) / "fake-server.properties", text);
    }

    std::optional<std::string> state(const servers::LocalServer& s) const {
        return core->servers.state_of(s.id);
    }
    bool reaches(const servers::LocalServer& s, std::string_view wanted) {
        const bool reached = eventually([&] { return state(s) == wanted; });
        if (!reached)
            ADD_FAILURE() << "state " << state(s).value_or("none") << "; console "
                          << ::testing::PrintToString(console(s));
        return reached;
    }
    std::vector<std::string> console(const servers::LocalServer& s) const {
        return core->servers.console_lines(s.id);
    }
    bool console_has(const servers::LocalServer& s, std::string_view line) const {
        auto lines = console(s);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool shows(const servers::LocalServer& s, std::string_view line) {
        return eventually([&] { return console_has(s, line); }, std::chrono::seconds(20));
    }
    std::optional<downloads::Job> job(const std::string& id) const {
        return core->downloads->find_job(id);
    }
    Status send(const servers::LocalServer& s, std::string_view text) {
        return servers::issue_console_command(core->servers, s.id, text);
    }
    // The next launcher on `root`, reaching the fake services.
    void reopen(const fs::path& root) {
        app::CoreOptions options;
        options.http = fake.client_options();
        core = app::Core::create(root, std::move(options)).value();
    }
    // A JAR holding FakeServer and the compiled `source` (under tests/fakes/server/loaders) at
    // `entry`, its class file's path in the JAR: the class hands over to FakeServer.
    std::string loader_jar(const std::string& source, const std::string& entry) {
        vt::TempDir classes;
        if (!vt::compile_java_stand_in("server/loaders/" + source, classes.path())) return {};
        return vt::make_zip(
            {{entry, vt::read_file(classes / entry)},
             {"FakeServer.class", vt::read_file(classes_->path() / "FakeServer.class")}});
    }
    std::string run_file(const servers::LocalServer& s) const {
        return vt::read_file(folder(s) / "fake-server-run.txt");
    }
    std::string start(const servers::LocalServer& s) {
        auto started = app::start_server(core, s.id);
        EXPECT_TRUE(started) << started.error().message;
        return started.value_or("");
    }
};

inline constexpr auto kStateLine = "[Varuno] 서버 상태: ";

}  // namespace varuno::testing
