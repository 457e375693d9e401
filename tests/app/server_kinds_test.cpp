// Every kind of dedicated server started through Core against the Java stand-in server and the
// stand-in hosts of its kind: each runs from what its service confirmed, and once installed each
// starts again while none of its hosts gives an answer.
#include <functional>

#include "app/server_start_fixture.hpp"
#include "fakes/stand_in_document.hpp"
#include "servers/software_choice.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;
using vt::free_port;
using vt::kGame;

namespace {

struct ServerKinds : vt::ServerStart {
    // The stand-in installer of a modded loader, run with `properties`, served at `maven` (the
    // loader's folder in its repository) as "<kind>-<pin>-installer.jar" with its list and SHA-1.
    bool serve_installer(const std::string& maven, const std::string& kind, const std::string& pin,
                         const std::string& properties) {
        vt::TempDir classes;
        if (!vt::compile_java_stand_in("installer/FakeInstaller.java", classes.path()))
            return false;
        const std::string installer = vt::make_zip(
            {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: FakeInstaller\n"},
             {"FakeInstaller.class", vt::read_file(classes / "FakeInstaller.class")},
             {"fake-installer.properties", properties},
             {"install_profile.json", json{{"minecraft", kGame}}.dump()},
             {"version.json", json{{"inheritsFrom", kGame}}.dump()}});
        const std::string url = maven + "/" + pin + "/" + kind + "-" + pin + "-installer.jar";
        fake.serve(maven + "/maven-metadata.xml",
                   "<metadata><versioning><versions><version>" + pin +
                       "</version></versions></versioning></metadata>");
        fake.serve(url, installer);
        fake.serve(url + ".sha1", vt::fixture_sha1(installer));
        return true;
    }

    // Each kind's answers served, then a server of that kind made, ready for its first start.
    servers::LocalServer vanilla_server() { return create(); }

    servers::LocalServer paper_server() {
        const std::string sha256 = platform::digest_hex(platform::HashKind::sha256, jar_);
        fake.serve(
            "https://fill.papermc.io/v3/projects/paper/versions/1.19.4/builds",
            json::array({vt::paper_build_answer(77, kGame, "STABLE", sha256, jar_.size())}).dump());
        fake.serve("https://fill-data.papermc.io/v1/objects/" + sha256 + "/paper-1.19.4-77.jar",
                   jar_);
        const servers::LocalServer s = create(free_port(), "127.0.0.1", 512, "paper", "77");
        plan(s, "prefix=[12:00:00 INFO]: \n");
        return s;
    }

    servers::LocalServer purpur_server() {
        const std::string base = "https://api.purpurmc.org/v2/purpur/1.19.4/41";
        fake.serve(base, json({{"project", "purpur"},
                               {"version", kGame},
                               {"build", "41"},
                               {"result", "SUCCESS"},
                               {"md5", platform::digest_hex(platform::HashKind::md5, jar_)}})
                             .dump());
        fake.handle(base + "/download",
                    [this](const fakes::FakeRequest&) { return fakes::FakeReply{.body = jar_}; });
        const servers::LocalServer s = create(free_port(), "127.0.0.1", 512, "purpur", "41");
        plan(s, "prefix=[12:00:00 INFO]: \n");
        return s;
    }

    static constexpr auto kFabricLoader = "0.16.10";
    servers::LocalServer fabric_server() {
        const std::string loader =
            loader_jar("KnotServer.java", "net/fabricmc/loader/impl/launch/knot/KnotServer.class");
        EXPECT_FALSE(loader.empty());
        const std::string version = kFabricLoader;
        const std::string maven = "https://maven.fabricmc.net/net/fabricmc/";
        const auto library = [&](const std::string& name, const std::string& bytes) {
            return json{{"name", "net.fabricmc:" + name},
                        {"url", "https://maven.fabricmc.net/"},
                        {"sha1", vt::fixture_sha1(bytes)},
                        {"size", bytes.size()}};
        };
        const std::string intermediary = vt::make_zip({{"intermediary.txt", kGame}});
        const std::string meta = "https://meta.fabricmc.net/v2/versions/loader/1.19.4/" + version;
        fake.serve(meta, json({{"loader", {{"version", version}, {"stable", true}}},
                               {"intermediary", {{"version", kGame}}},
                               {"launcherMeta",
                                {{"mainClass", {{"server", loaders::kFabricServerMainClass}}},
                                 {"min_java_version", 17}}}})
                             .dump());
        fake.serve(meta + "/server/json", json({{"id", "fabric-loader-" + version + "-1.19.4"},
                                                {"inheritsFrom", kGame},
                                                {"mainClass", loaders::kFabricServerMainClass},
                                                {"libraries",
                                                 {library("intermediary:1.19.4", intermediary),
                                                  library("fabric-loader:" + version, loader)}}})
                                              .dump());
        fake.serve(maven + "intermediary/1.19.4/intermediary-1.19.4.jar", intermediary);
        fake.serve(maven + "fabric-loader/" + version + "/fabric-loader-" + version + ".jar",
                   loader);
        return create(free_port(), "127.0.0.1", 512, "fabric", version);
    }

    static constexpr auto kForgePin = "1.19.4-45.1.0";
    servers::LocalServer forge_server() {
        const std::string pin = kForgePin;
        const std::string shim = "forge-" + pin + "-shim.jar";
        vt::write_file(dir / "shim.jar", jar_);
        const std::string properties =
            "write.0=libraries/net/minecraftforge/forge/" + pin + "/unix_args.txt\n" +
            "text.0=-jar " + shim + "\\n\n" + "write.1=libraries/a/lib.jar\ntext.1=lib\n" +
            "copy.0=" + shim + "\ncopyfrom.0=" + (dir / "shim.jar").string() + "\n";
        EXPECT_TRUE(serve_installer("https://maven.minecraftforge.net/net/minecraftforge/forge",
                                    "forge", pin, properties));
        const servers::LocalServer s = create(free_port(), "127.0.0.1", 512, "forge", pin);
        plan(s, "prefix=[12:00:00] [Server thread/INFO] [minecraft/DedicatedServer]: \n");
        return s;
    }

    servers::LocalServer neoforge_server() {
        const std::string boot = loader_jar("BootstrapLauncher.java",
                                            "cpw/mods/bootstraplauncher/BootstrapLauncher.class");
        EXPECT_FALSE(boot.empty());
        vt::write_file(dir / "boot.jar", boot);
        const std::string pin = "19.4.8";
        const std::string properties =
            "write.0=libraries/net/neoforged/neoforge/" + pin + "/unix_args.txt\n" +
            "text.0=-cp libraries/cpw/boot.jar cpw.mods.bootstraplauncher.BootstrapLauncher "
            "--launchTarget neoforgeserver --fml.mcVersion 1.19.4\\n\n" +
            "copy.0=libraries/cpw/boot.jar\ncopyfrom.0=" + (dir / "boot.jar").string() + "\n";
        EXPECT_TRUE(serve_installer("https://maven.neoforged.net/releases/net/neoforged/neoforge",
                                    "neoforge", pin, properties));
        const servers::LocalServer s = create(free_port(), "127.0.0.1", 512, "neoforge", pin);
        plan(s, "prefix=[12:00:00] [Server thread/INFO] [minecraft/DedicatedServer]: \n");
        return s;
    }

    std::string custom_sha256() const {
        return platform::digest_hex(platform::HashKind::sha256, jar_);
    }
    // A registered JAR, which the start copies into the server folder.
    servers::LocalServer custom_server() {
        const std::string sha256 = custom_sha256();
        const fs::path store = core->data_root() / "server-jars";
        fs::create_directories(store);
        vt::write_file(store / (sha256 + ".jar"), jar_);
        const servers::custom_jar::Entry entry{
            sha256 + "-17", "my-server.jar", sha256, jar_.size(), "FakeServer", 17, 17};
        vt::write_file(store / (entry.id + ".json"), record::write(entry));
        return create(free_port(), "127.0.0.1", 512, "custom", entry.id);
    }

    bool runs(const servers::LocalServer& s) {
        start(s);
        return reaches(s, "running");
    }
    bool stops(const servers::LocalServer& s) { return send(s, "exit 0") && reaches(s, "stopped"); }
    // The next launcher on the same data root, every one of whose hosts leads to a port nobody
    // listens on.
    void reopen_without_hosts() {
        const fs::path root = core->data_root();
        vt::release_and_wait(core);
        app::CoreOptions options;
        options.http = fake.client_options();
        const std::uint16_t closed = free_port();
        for (auto& [host, port] : options.http.loopback_routes) port = closed;
        core = app::Core::create(root, std::move(options)).value();
    }
};

TEST_F(ServerKinds, APaperServerRunsFromItsStableBuild) {
    const servers::LocalServer s = paper_server();
    ASSERT_TRUE(runs(s));
    EXPECT_NE(run_file(s).find("arg=paper-1.19.4-77.jar\narg=--nogui\n"), std::string::npos)
        << run_file(s);
}

TEST_F(ServerKinds, APurpurServerRunsFromItsCheckedBuild) {
    const servers::LocalServer s = purpur_server();
    ASSERT_TRUE(runs(s));
    EXPECT_NE(run_file(s).find("arg=-Xmx512M\narg=-jar\narg=purpur-1.19.4-41.jar\narg=--nogui\n"),
              std::string::npos)
        << run_file(s);
}

TEST_F(ServerKinds, AFabricServerRunsTheLoaderOnTheClassPath) {
    const servers::LocalServer s = fabric_server();
    ASSERT_TRUE(runs(s));
    const std::string run = run_file(s);
    const fs::path game = folder(s) / "fabric-vanilla-1.19.4.jar";
    EXPECT_NE(run.find("arg=-Dfabric.gameJarPath=" + game.string() + "\narg=-cp\n"),
              std::string::npos)
        << run;
    EXPECT_NE(run.find(game.string() + "\narg=" + std::string(loaders::kFabricServerMainClass) +
                       "\narg=nogui\n"),
              std::string::npos)
        << run;
}

// The Forge installer's arguments start the server: "-jar" and the shim, after the terminal
// options and the memory.
TEST_F(ServerKinds, AForgeServerInstallsItsLoaderThenRuns) {
    const servers::LocalServer s = forge_server();
    ASSERT_TRUE(runs(s));
    EXPECT_TRUE(console_has(s, "[설치] done"));
    EXPECT_NE(run_file(s).find("arg=-Dterminal.ansi=false\narg=-Dterminal.jline=false\narg=-Xms512M"
                               "\narg=-Xmx512M\narg=-jar\narg=forge-" +
                               std::string(kForgePin) + "-shim.jar\narg=nogui\n"),
              std::string::npos)
        << run_file(s);
    EXPECT_TRUE(fs::exists(folder(s) / "loader-install.json"));
}

// The NeoForge installer writes the bootstrap's arguments; the server runs from its libraries.
TEST_F(ServerKinds, ANeoForgeServerInstallsItsLoaderThenRuns) {
    const servers::LocalServer s = neoforge_server();
    ASSERT_TRUE(runs(s));
    EXPECT_NE(run_file(s).find("arg=-Dterminal.ansi=false\narg=-Dterminal.jline=false\narg=-Xms512M"
                               "\narg=-Xmx512M\narg=-cp\narg=libraries/cpw/boot.jar\narg=cpw.mods."
                               "bootstraplauncher.BootstrapLauncher\n"),
              std::string::npos)
        << run_file(s);
    EXPECT_NE(run_file(s).find("main=--launchTarget\nmain=neoforgeserver\nmain=--fml.mcVersion\n"
                               "main=1.19.4\nmain=nogui\n"),
              std::string::npos)
        << run_file(s);
}

TEST_F(ServerKinds, ACustomJarServerRunsItsCopy) {
    const servers::LocalServer s = custom_server();
    ASSERT_TRUE(runs(s));
    EXPECT_NE(run_file(s).find("arg=-Xmx512M\narg=-jar\narg=custom-" + custom_sha256() +
                               ".jar\narg=nogui\n"),
              std::string::npos)
        << run_file(s);
}

// An installed server of every kind starts again while no host gives an answer: from the stored,
// checked version document and the build its service confirmed at the install, and the console
// says so. A start that reached the hosts says nothing. Without what was stored there is nothing
// to start from.
TEST_F(ServerKinds, EveryInstalledKindStartsWithoutItsHosts) {
    struct Kind {
        const char* name;
        servers::LocalServer (ServerKinds::*make)();
        // What the install stored beside the version document, below the server folder.
        const char* stored;
    };
    const Kind kinds[] = {
        {"vanilla", &ServerKinds::vanilla_server, nullptr},
        {"paper", &ServerKinds::paper_server, servers::kSoftwareChoiceName.data()},
        {"purpur", &ServerKinds::purpur_server, servers::kSoftwareChoiceName.data()},
        {"fabric", &ServerKinds::fabric_server, servers::kSoftwareChoiceName.data()},
        {"forge", &ServerKinds::forge_server, "loader-install.json"},
        {"neoforge", &ServerKinds::neoforge_server, "loader-install.json"},
        {"custom", &ServerKinds::custom_server, nullptr},
    };
    std::vector<servers::LocalServer> made;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        made.push_back((this->*kind.make)());
        ASSERT_TRUE(runs(made.back()));
        EXPECT_FALSE(console_has(made.back(), app::sentence::server_offline_start));
        ASSERT_TRUE(stops(made.back()));
    }

    reopen_without_hosts();
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        ASSERT_TRUE(runs(made[i]));
        EXPECT_TRUE(console_has(made[i], app::sentence::server_offline_start));
        ASSERT_TRUE(stops(made[i]));
    }

    for (std::size_t i = 0; i < made.size(); ++i) {
        if (!kinds[i].stored) continue;
        SCOPED_TRACE(kinds[i].name);
        fs::remove(folder(made[i]) / kinds[i].stored);
        start(made[i]);
        ASSERT_TRUE(reaches(made[i], "failed"));
    }
    fs::remove_all(core->data_root() / "versions");
    start(made.front());
    ASSERT_TRUE(reaches(made.front(), "failed"));
    EXPECT_FALSE(console_has(made.front(), app::sentence::server_offline_start));
}

// A manifest host that answers with a page instead of the manifest (busy, or a network's login
// page) is no answer either: an installed server starts from its stored document, and says so.
TEST_F(ServerKinds, AnInstalledServerStartsWhileTheManifestHostServesAPage) {
    const servers::LocalServer s = vanilla_server();
    ASSERT_TRUE(runs(s));
    ASSERT_TRUE(stops(s));
    fake.serve(std::string(minecraft::kVersionManifestUrl), "<html>busy</html>", {.status = 503});
    ASSERT_TRUE(runs(s));
    EXPECT_TRUE(console_has(s, app::sentence::server_offline_start));
    ASSERT_TRUE(stops(s));
}

// A manifest host that holds the start, silent or trickling a manifest of the real size at
// 4,000 B/s (a minute's worth, never quiet): an installed server starts from its stored
// document once the look's few seconds have passed, and says so.
TEST_F(ServerKinds, AnInstalledServerStartsWhileTheManifestHostIsSilentOrTrickles) {
    const servers::LocalServer s = vanilla_server();
    ASSERT_TRUE(runs(s));
    ASSERT_TRUE(stops(s));
    const std::string manifest(minecraft::kVersionManifestUrl);
    const std::string full =
        vt::padded_manifest(vt::server_version(jar_).manifest, vt::kOfficialManifestBytes);
    for (const auto& h : vt::holding_hosts(fake, manifest, full)) {
        SCOPED_TRACE(h.kind);
        h.hold();
        const std::size_t asked = fake.request_count(manifest);
        ASSERT_TRUE(runs(s));
        EXPECT_TRUE(console_has(s, app::sentence::server_offline_start));
        EXPECT_EQ(fake.request_count(manifest), asked + 1);
        ASSERT_TRUE(stops(s));
    }
}

}  // namespace
