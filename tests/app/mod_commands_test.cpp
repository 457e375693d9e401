// The installed-mods commands through the dispatcher on a temporary data root: the inventory of
// two instances sharing one mods folder, switching mods on and off with its refusals and undo,
// the window-thread commands that never wait for the change lock, and pins.
#include "app/commands/mod_commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/mod_switching.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_file_name.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_match.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "support/command_call.hpp"
#include "support/jar_fixture.hpp"
#include "support/png_fixture.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

std::string uuid(int n) {
    return fmt::format("00000000-0000-4000-8000-{:012}", n);
}

struct ModCommands : ::testing::Test {
    vt::TempDir dir;
    std::vector<fs::path> opened;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    instances::Instance source, sharing, alone;

    void SetUp() override {
        app::CoreOptions options;
        options.opener = [this](const fs::path& p) -> Status {
            opened.push_back(p);
            return {};
        };
        auto created = app::Core::create(dir / "root", std::move(options));
        ASSERT_TRUE(created) << created.error().message;
        core = *created;
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        source = put(1);
        alone = put(2);
        sharing = put(3, {"isolated", std::nullopt, {{"mods", source.id}}, true});
    }
    void TearDown() override {
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }
    instances::Instance put(int n, instances::Environment environment = {}) {
        instances::Instance instance;
        instance.id = uuid(n);
        instance.name = fmt::format("I{}", n);
        instance.version = "1.20.1";
        instance.loader = "fabric";
        instance.environment = std::move(environment);
        EXPECT_TRUE(instances::upsert_instance(core->storage, instance));
        return instance;
    }
    fs::path mods(const instances::Instance& instance) {
        const fs::path folder = mods::resolve_mods_folder(core->storage, instance).value();
        fs::create_directories(folder);
        return folder;
    }
    json ok(const std::string& name, json args) {
        auto reply = vt::call_command(dispatcher, name, std::move(args));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
        return reply.ok ? json::parse(reply.json) : json();
    }
    std::string refusal(const std::string& name, json args) {
        auto reply = vt::call_command(dispatcher, name, std::move(args));
        EXPECT_FALSE(reply.ok) << name;
        return reply.ok ? "" : json::parse(reply.json).get<std::string>();
    }
    json toggle(const instances::Instance& instance, const std::string& file, bool enabled,
                bool shared = false) {
        return {{"id", instance.id},
                {"fileName", file},
                {"enabled", enabled},
                {"sharedAccepted", shared}};
    }
    std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.push_back(entry.path().filename());
        std::ranges::sort(out);
        return out;
    }
};

TEST_F(ModCommands, TwoInstancesShareOneInventory) {
    const fs::path folder = mods(source);
    vt::write_jar(folder / "sodium.jar", {{"fabric.mod.json", R"({"id":"sodium"})"},
                                          {"META-INF/mods.toml", ""},
                                          {"net/x/A.class", "c"},
                                          {"assets/sodium/icon.png", vt::make_png(16, 16)}});
    const auto size = fs::file_size(folder / "sodium.jar");
    vt::write_file(
        folder / mods::kJournalFileName,
        fmt::format(R"([{{"file_name":"sodium.jar","project_id":"AANobbMI","version_id":"v1",)"
                    R"("title":"Sodium","version":"0.5.3","bytes":{},"sha1":"ab"}}])",
                    size));
    const json listed = ok("installed_mods", {{"id", source.id}});
    EXPECT_EQ(listed, ok("installed_mods", {{"id", sharing.id}}));
    // The journal's writer, keys in declared order.
    EXPECT_EQ(vt::call_command(dispatcher, "installed_mods", {{"id", source.id}}).json,
              fmt::format(R"([{{"automatic_dependency":false,"pinned":false,"enabled":true,)"
                          R"("file_name":"sodium.jar","project_id":"AANobbMI","version_id":"v1",)"
                          R"("title":"Sodium","version":"0.5.3","bytes":{},"sha1":"ab",)"
                          R"("entry":"sodium.jar"}}])",
                          size));
    EXPECT_EQ(ok("installed_mods", {{"id", alone.id}}), json::array());
    EXPECT_EQ(ok("mod_folder_shared", {{"id", source.id}}), true);
    EXPECT_EQ(ok("mod_folder_shared", {{"id", sharing.id}}), true);
    EXPECT_EQ(ok("mod_folder_shared", {{"id", alone.id}}), false);
    EXPECT_EQ(refusal("installed_mods", {{"id", uuid(9)}}), "인스턴스를 찾을 수 없습니다.");
    EXPECT_EQ(refusal("mod_folder_shared", {{"id", uuid(9)}}), "인스턴스를 찾을 수 없습니다.");
}

TEST_F(ModCommands, ToggleSwitchesAndRefuses) {
    const fs::path folder = mods(alone);
    vt::write_fabric_jar(folder / "a.jar", R"({"id":"a"})");
    ok("toggle_mod", toggle(alone, "a.jar", false));
    EXPECT_EQ(names(folder), std::vector<std::string>{"a.jar.disabled"});
    ok("toggle_mod",
       toggle(alone, "a.jar.disabled", true, true));  // the flag is ignored for an isolated folder
    EXPECT_EQ(names(folder), std::vector<std::string>{"a.jar"});

    vt::write_file(folder / "a.jar.disabled", "other");
    fs::create_directories(folder / "dir.jar");
    const std::vector<std::pair<json, std::string>> cases = {
        {toggle(alone, "a.jar.disabled", true), "같은 이름의 a.jar 파일이 이미 있습니다."},
        {toggle(alone, "a.jar", false), "같은 이름의 a.jar.disabled 파일이 이미 있습니다."},
        {toggle(alone, "a.jar.disabled", false), std::string(mods::message::mod_state_changed)},
        {toggle(alone, "a.jar", true), std::string(mods::message::mod_state_changed)},
        {toggle(alone, "dir.jar", false), std::string(mods::message::not_a_mod_file)},
        {toggle(alone, "../a.jar", false), std::string(mods::kModFileNameRefused)},
        {toggle(alone, "A.JAR", false), std::string(mods::kModFileNameRefused)},
        {toggle(source, "a.jar", false), std::string(mods::message::shared_folder_unconfirmed)},
    };
    for (const auto& [args, sentence] : cases)
        EXPECT_EQ(refusal("toggle_mod", args), sentence) << args.dump();
    EXPECT_EQ(names(folder), (std::vector<std::string>{"a.jar", "a.jar.disabled", "dir.jar"}));

    const fs::path shared = mods(source);
    vt::write_fabric_jar(shared / "s.jar", R"({"id":"s"})");
    ok("toggle_mod", toggle(sharing, "s.jar", false, true));
    EXPECT_EQ(names(shared), std::vector<std::string>{"s.jar.disabled"});
}

TEST_F(ModCommands, ToggleWaitsForNoRunningGame) {
    vt::write_fabric_jar(mods(alone) / "a.jar", R"({"id":"a"})");
    {
        std::lock_guard lock(core->running_games.mutex);
        core->running_games.value["run"] = source.id;
    }
    EXPECT_EQ(refusal("toggle_mod", toggle(alone, "a.jar", false)), app::sentence::storage_busy);
    std::lock_guard lock(core->running_games.mutex);
    core->running_games.value.clear();
}

// An update holds the change lock through its whole protective backup: the window-thread
// commands answer at once with the guard sentence instead of waiting for it.
TEST_F(ModCommands, WindowCommandsNeverWaitForTheChangeLock) {
    vt::write_fabric_jar(mods(alone) / "a.jar", R"({"id":"a"})");
    std::mutex m;
    std::condition_variable cv;
    bool held = false, answered = false;
    std::thread holder([&] {
        std::lock_guard change(core->guard_lock);
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return answered; });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return held; });
    }
    core->protecting_data.raise();
    EXPECT_EQ(refusal("toggle_mod", toggle(alone, "a.jar", false)), app::sentence::protection);
    EXPECT_EQ(refusal("open_mods_folder", {{"id", alone.id}}), app::sentence::protection);
    core->protecting_data.lower();
    {
        std::lock_guard lock(m);
        answered = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(fs::exists(mods(alone) / "a.jar"));
}

TEST_F(ModCommands, OpenModsFolderMakesItFirst) {
    const fs::path folder = mods::resolve_mods_folder(core->storage, alone).value();
    ASSERT_FALSE(fs::exists(folder));
    EXPECT_EQ(ok("open_mods_folder", {{"id", alone.id}}), json());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(opened, std::vector<fs::path>{folder});
    EXPECT_EQ(refusal("open_mods_folder", {{"id", uuid(9)}}), "인스턴스를 찾을 수 없습니다.");
}

TEST_F(ModCommands, FailedSwitchLeavesTheFolderAsItWas) {
    const fs::path folder = mods(alone);
    vt::write_fabric_jar(folder / "a.jar.disabled", R"({"id":"a"})");
    vt::write_fabric_jar(folder / "b.jar.disabled", R"({"id":"b"})");
    const std::vector<std::string> both = {"a.jar.disabled", "b.jar.disabled"};
    const std::vector<std::string> before = names(folder);

    // A folder without hard links (FAT, exFAT) refuses in the link phase.
    mods::SwitchFileOps no_links = mods::system_switch_ops();
    no_links.link = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    std::lock_guard change(core->guard_lock);
    EXPECT_EQ(app::set_mod_enabled(*core, alone.id, both, true, false, no_links).error().message,
              mods::message::link_phase_failed);
    EXPECT_EQ(names(folder), before);

    // The second link fails: the first one is taken back.
    mods::SwitchFileOps second_link = mods::system_switch_ops();
    int links = 0;
    second_link.link = [&](const char* from, const char* to) {
        if (++links == 2) return errno = EXDEV, -1;
        return ::link(from, to);
    };
    EXPECT_EQ(app::set_mod_enabled(*core, alone.id, both, true, false, second_link).error().message,
              mods::message::link_phase_failed);
    EXPECT_EQ(names(folder), before);

    // The second old name cannot be removed: the first is linked back, both new names go.
    mods::SwitchFileOps second_unlink = mods::system_switch_ops();
    int unlinks = 0;
    second_unlink.unlink = [&](const char* path) {
        if (++unlinks == 2) return errno = EIO, -1;
        return ::unlink(path);
    };
    EXPECT_EQ(
        app::set_mod_enabled(*core, alone.id, both, true, false, second_unlink).error().message,
        mods::message::unlink_phase_failed);
    EXPECT_EQ(names(folder), before);

    ASSERT_TRUE(app::set_mod_enabled(*core, alone.id, both, true, false));
    EXPECT_EQ(names(folder), (std::vector<std::string>{"a.jar", "b.jar"}));
}

TEST_F(ModCommands, SwitchingOnTwoFabricModsOfOneIdIsRefused) {
    const fs::path folder = mods(alone);
    vt::write_fabric_jar(folder / "x-1.jar.disabled", R"({"id":"x"})");
    vt::write_fabric_jar(folder / "x-2.jar.disabled", R"({"id":"x"})");
    vt::write_fabric_jar(folder / "y.jar", R"({"id":"y"})");
    vt::write_fabric_jar(folder / "y-old.jar.disabled", R"({"id":"y"})");
    vt::write_fabric_jar(folder / "z.jar.disabled", R"({"id":"z"})");
    const std::vector<std::string> before = names(folder);
    std::unique_lock change(core->guard_lock);
    for (const std::vector<std::string>& request :
         {std::vector<std::string>{"x-1.jar.disabled", "x-2.jar.disabled"},
          std::vector<std::string>{"z.jar.disabled", "y-old.jar.disabled"}}) {
        auto refused = app::set_mod_enabled(*core, alone.id, request, true, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, mods::message::duplicate_fabric_id);
    }
    EXPECT_EQ(names(folder), before);
    change.unlock();
    // One file alone is not checked.
    ok("toggle_mod", toggle(alone, "x-1.jar.disabled", true));
    EXPECT_TRUE(fs::exists(folder / "x-1.jar"));
}

TEST_F(ModCommands, PinsOfficialInstallsOnly) {
    const fs::path folder = mods(alone);
    vt::write_fabric_jar(folder / "lithium.jar.disabled", R"({"id":"lithium"})");
    vt::write_fabric_jar(folder / "manual.jar", R"({"id":"manual"})");
    const auto size = fs::file_size(folder / "lithium.jar.disabled");
    const std::string sha1 = mods::hash_mod_file_sha1(folder / "lithium.jar.disabled").value();
    mods::Installed entry = mods::manual_install("lithium.jar", size);
    entry.title = "Lithium";
    entry.project_id = "gvQqBUqZ";
    entry.version_id = "v9";
    entry.sha1 = sha1;
    vt::write_file(folder / mods::kJournalFileName, mods::write_mods_journal({entry}));
    const auto pin = [&](const std::string& file, bool pinned) {
        return json{{"id", alone.id}, {"fileName", file}, {"pinned", pinned}};
    };

    EXPECT_EQ(ok("set_mod_pin", pin("lithium.jar.disabled", true)), json());
    auto journal = mods::read_mods_journal(folder).value();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_TRUE(journal[0].pinned);
    EXPECT_TRUE(ok("installed_mods", {{"id", alone.id}})[0]["pinned"].get<bool>());
    ok("set_mod_pin", pin("lithium.jar.disabled", false));
    EXPECT_FALSE(mods::read_mods_journal(folder).value()[0].pinned);

    EXPECT_EQ(refusal("set_mod_pin", pin("manual.jar", true)),
              mods::message::pin_needs_official_install);
    EXPECT_EQ(refusal("set_mod_pin", pin("gone.jar", true)), mods::message::mod_list_changed);
    EXPECT_EQ(refusal("set_mod_pin", pin("lithium.jar", true)), mods::message::mod_list_changed);
    // Replaced by another file of the same size.
    std::string bytes = vt::read_file(folder / "lithium.jar.disabled");
    bytes.back() ^= 1;
    vt::write_file(folder / "lithium.jar.disabled", bytes);
    EXPECT_EQ(refusal("set_mod_pin", pin("lithium.jar.disabled", true)),
              mods::message::mod_file_changed);
    EXPECT_EQ(refusal("set_mod_pin", {{"id", sharing.id}, {"fileName", "x.jar"}, {"pinned", true}}),
              "통합·공유 환경은 보호 백업 후 모드 변경을 아직 지원하지 않습니다. 새 인스턴스를 "
              "분리 환경으로 만든 뒤 "
              "모드를 관리해 주세요.");
}

TEST_F(ModCommands, MatchSnapshotAsATask) {
    vt::write_file(mods(alone) / "a.jar", "abc");
    EXPECT_EQ(refusal("mod_match_snapshot", {{"id", alone.id}}),
              mods::message::match_loader_version);
    alone.loader_version = "0.15.7";
    ASSERT_TRUE(instances::upsert_instance(core->storage, alone));
    EXPECT_EQ(vt::call_command(dispatcher, "mod_match_snapshot", {{"id", alone.id}}).json,
              R"({"version":"1.20.1","loader":"fabric","loader_version":"0.15.7",)"
              R"("files":[{"name":"a.jar","enabled":true,"fingerprint":"ungWv48Bz-pBQUDe"}]})");
}

}  // namespace
