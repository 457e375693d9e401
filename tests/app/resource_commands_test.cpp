// The resource-pack and shader-pack commands through the dispatcher on a temporary data root
// against the fake catalog: the inventory, catalog and local plans, the install job (which never
// overwrites), switching, the archive with damaged records, and the leftovers of jobs.
#include "app/commands/resource_commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "downloads/job.hpp"
#include "fakes/fake_catalog.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "platform/hashing.hpp"
#include "support/jar_fixture.hpp"
#include "support/recording_dialogs.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

constexpr const char* kMeta = R"({"pack":{"pack_format":15,"description":"test"}})";
constexpr const char* kKept = "같은 이름의 파일을 보존했습니다.";
constexpr const char* kTaken = "같은 이름의 파일이 있습니다. 기존 파일은 보존했습니다.";
constexpr const char* kPlainName = "일반 ZIP 파일 이름을 사용해 주세요.";

std::string uuid(int n) {
    return fmt::format("00000000-0000-4000-8000-{:012}", n);
}

// Writes the file, making its folder first.
void put_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    vt::write_file(path, content);
}

std::string pack_zip(const std::string& marker = "") {
    return fakes::build_jar({{"pack.mcmeta", kMeta}, {"assets/minecraft/x.txt", marker}}).bytes;
}

fakes::CatalogWorld world() {
    fakes::CatalogWorld w;
    w.projects = {
        {.id = "PackP", .title = "Faithful", .project_type = "resourcepack", .categories = {}},
        {.id = "ShadeP", .title = "Shade", .project_type = "shader", .categories = {}},
        {.id = "BetaP", .title = "Beta", .project_type = "resourcepack", .categories = {}},
        {.id = "OffP", .title = "Off", .project_type = "resourcepack", .categories = {}},
    };
    w.versions = {
        {.id = "newer",
         .project_id = "PackP",
         .version_number = "2.0",
         .loaders = {"minecraft"},
         .files = {{.filename = "faithful.zip", .bytes = pack_zip("new")}},
         .dependencies = {{.project_id = "A"}, {.project_id = "B"}, {.type = "optional"}},
         .date_published = "2024-05-01T00:00:00Z"},
        {.id = "older",
         .project_id = "PackP",
         .version_number = "1.0",
         .loaders = {"minecraft"},
         .files = {{.filename = "faithful-old.zip", .bytes = pack_zip("old")}},
         .date_published = "2024-01-01T00:00:00Z"},
        {.id = "beta1",
         .project_id = "BetaP",
         .version_type = "beta",
         .loaders = {"minecraft"},
         .files = {{.filename = "beta.zip", .bytes = pack_zip("beta")}}},
        {.id = "off1",
         .project_id = "OffP",
         .loaders = {"minecraft"},
         .files = {{.filename = "off.zip.disabled", .bytes = pack_zip()}}},
    };
    return w;
}

struct ResourceCommands : ::testing::Test {
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, world()};
    vt::TempDir dir;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    std::function<void(std::string_view, const fs::path&)> on_step;
    std::shared_ptr<app::Core> core = make_core();
    std::shared_ptr<vt::RecordingDialogs> dialogs = std::make_shared<vt::RecordingDialogs>();
    app::Dispatcher dispatcher;
    std::string id = put(1);
    std::string other = put(2);

    ResourceCommands() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    ~ResourceCommands() override {
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }
    std::shared_ptr<app::Core> make_core() {
        app::CoreOptions options;
        options.http = https.client_options();
        options.clock = clock;
        options.on_step = [this](std::string_view step, const fs::path& subject) {
            if (on_step) on_step(step, subject);
        };
        return *app::Core::create(dir / "root", std::move(options));
    }
    std::string put(int n, instances::Environment environment = {},
                    std::string version = "1.20.1") {
        instances::Instance instance;
        instance.id = uuid(n);
        instance.name = fmt::format("I{}", n);
        instance.version = std::move(version);
        instance.loader = "vanilla";
        instance.environment = std::move(environment);
        EXPECT_TRUE(instances::upsert_instance(core->storage, instance));
        return instance.id;
    }
    fs::path folder(const std::string& instance, const std::string& kind = "resourcepacks") {
        const fs::path f = instances::instance_game_dir(core->storage, instance).value() / kind;
        fs::create_directories(f);
        return f;
    }

    app::Reply reply(const std::string& name, json args) {
        auto promise = std::make_shared<std::promise<app::Reply>>();
        auto answer = promise->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), dialogs, [promise](app::Reply r) {
            promise->set_value(std::move(r));
        }));
        return answer.get();
    }
    json ok(const std::string& name, json args) {
        auto r = reply(name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.json;
        return r.ok ? json::parse(r.json) : json();
    }
    std::string refusal(const std::string& name, json args) {
        auto r = reply(name, std::move(args));
        EXPECT_FALSE(r.ok) << name << ": " << r.json;
        return r.ok ? "" : json::parse(r.json).get<std::string>();
    }
    json inventory(const std::string& kind = "resourcepacks") {
        return ok("resource_inventory", {{"id", id}, {"kind", kind}});
    }
    std::string toggle(const std::string& name) {
        auto r = reply("toggle_resource", {{"id", id}, {"kind", "resourcepacks"}, {"name", name}});
        return r.ok ? "" : json::parse(r.json).get<std::string>();
    }

    // The job's end, once the protection it raised is lowered again.
    downloads::Job wait_job(const std::string& job_id) {
        for (int i = 0; i < 2000; ++i) {
            auto job = core->downloads->find_job(job_id);
            if (job && !downloads::is_active_status(job->status) && !core->protecting_data.load())
                return *job;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the job did not end";
        return {};
    }
    downloads::Job install(const std::string& plan_id) {
        auto job_id = ok("install_resource", {{"planId", plan_id}, {"accepted", true}});
        return wait_job(job_id.get<std::string>());
    }
    json choose(const fs::path& picked, const std::string& kind = "resourcepacks") {
        dialogs->answer = picked;
        return ok("choose_resource", {{"id", id}, {"kind", kind}});
    }
    std::vector<std::string> names(const fs::path& f) {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(f)) out.push_back(entry.path().filename());
        std::ranges::sort(out);
        return out;
    }
};

TEST_F(ResourceCommands, InventoryListsTheFolderZips) {
    EXPECT_EQ(inventory(), json::array());  // no folder yet
    EXPECT_EQ(refusal("resource_inventory", {{"id", id}, {"kind", "resourcepack"}}),
              "리소스팩 또는 셰이더를 선택해 주세요.");
    EXPECT_EQ(refusal("resource_inventory", {{"id", id}, {"kind", "ResourcePacks"}}),
              "리소스팩 또는 셰이더를 선택해 주세요.");
    const fs::path f = folder(id);
    vt::write_file(f / "b.zip", "bb");
    vt::write_file(f / "B.zip", "B");
    vt::write_file(f / "Pack.ZIP", "pack");
    vt::write_file(f / "Pack.zip.disabled", "off");
    vt::write_file(f / "notes.txt", "n");
    fs::create_directories(f / "Unpacked");
    EXPECT_EQ(inventory(), json::parse(R"([
        {"file_name":"B.zip","bytes":1,"enabled":true},
        {"file_name":"Pack.ZIP","bytes":4,"enabled":true},
        {"file_name":"Pack.zip.disabled","bytes":3,"enabled":false},
        {"file_name":"b.zip","bytes":2,"enabled":true}])"));

    vt::write_file(f / "Pack.zip.DISABLED", "x");
    EXPECT_EQ(refusal("resource_inventory", {{"id", id}, {"kind", "resourcepacks"}}), kPlainName);
    fs::remove(f / "Pack.zip.DISABLED");
    fs::create_symlink(f / "b.zip", f / "x.zip");
    EXPECT_EQ(refusal("resource_inventory", {{"id", id}, {"kind", "resourcepacks"}}),
              "256 MiB 이하의 일반 ZIP 파일만 지원합니다.");
}

TEST_F(ResourceCommands, SharedEnvironmentListsTheSourceAndRefusesChanges) {
    const std::string sharing = put(3, {"isolated", std::nullopt, {{"resourcepacks", id}}, true});
    vt::write_file(folder(id) / "a.zip", "a");
    EXPECT_EQ(
        ok("resource_inventory", {{"id", sharing}, {"kind", "resourcepacks"}})[0]["file_name"],
        "a.zip");
    const std::string refused =
        "통합·공유 환경은 보호 백업 후 모드 변경을 아직 지원하지 않습니다. 새 인스턴스를 분리 "
        "환경으로 만든 뒤 모드를 관리해 주세요.";
    EXPECT_EQ(
        refusal("toggle_resource", {{"id", sharing}, {"kind", "resourcepacks"}, {"name", "a.zip"}}),
        refused);
    // The source is used by another instance: it may not change either.
    EXPECT_EQ(toggle("a.zip"), refused);
}

TEST_F(ResourceCommands, CatalogPlanChoosesTheNewestReleaseAndTheJobAddsIt) {
    auto answer = reply(
        "plan_resource",
        {{"id", id}, {"kind", "resourcepacks"}, {"projectId", "PackP"}, {"minecraft", "1.20.1"}});
    ASSERT_TRUE(answer.ok) << answer.json;
    const json plan = json::parse(answer.json);
    const auto served = catalog.file("newer", "faithful.zip");
    EXPECT_EQ(answer.json,
              fmt::format(R"({{"id":"{}","kind":"resourcepacks","file_name":"faithful.zip",)"
                          R"("bytes":{},"title":"Faithful","version":"2.0","sha256":null,)"
                          R"("required_dependencies":2}})",
                          plan["id"].get<std::string>(), served.bytes.size()));

    const std::string plan_id = plan["id"];
    const auto job = install(plan_id);
    EXPECT_EQ(job.status, "completed") << job.message;
    EXPECT_EQ(job.instance_id, "resources:" + id);
    const fs::path f = folder(id);
    EXPECT_EQ(vt::read_file(f / "faithful.zip"), served.bytes);
    EXPECT_EQ(names(f), std::vector<std::string>{"faithful.zip"});
    // The download's staging folder goes with its job.
    EXPECT_FALSE(fs::exists(core->data_root() / "downloads/resources" / plan_id));
    EXPECT_EQ(refusal("install_resource", {{"planId", plan_id}, {"accepted", true}}),
              "확인 정보가 없습니다.");
}

TEST_F(ResourceCommands, CatalogPlanRefusals) {
    struct Case {
        const char* name;
        json args;
        std::string sentence;
    };
    const Case cases[] = {
        {"only betas", {{"projectId", "BetaP"}}, "이 게임 버전에 맞는 정식 배포본이 없습니다."},
        {"other project's version",
         {{"projectId", "PackP"}, {"versionId", "beta1"}},
         "선택한 배포본이 이 프로젝트 또는 인스턴스에 맞지 않습니다."},
        {"wrong type", {{"projectId", "ShadeP"}}, "선택한 종류의 프로젝트가 아닙니다."},
        {"game version moved",
         {{"projectId", "PackP"}, {"minecraft", "1.19.4"}},
         "선택한 인스턴스의 Minecraft 버전이 바뀌었습니다. 상세 정보를 다시 열어 주세요."},
        {"disabled file",
         {{"projectId", "OffP"}},
         "공식 CDN의 256 MiB 이하 ZIP 배포본만 지원합니다."},
        {"bad id", {{"projectId", "no/such"}}, "잘못된 Modrinth 식별자입니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json args = c.args;
        args["id"] = id;
        args["kind"] = "resourcepacks";
        EXPECT_EQ(refusal("plan_resource", args), c.sentence);
    }
    EXPECT_EQ(core->resource_reviews.size(), 0u);
    // A beta the user picked is accepted.
    EXPECT_EQ(ok("plan_resource", {{"id", id},
                                   {"kind", "resourcepacks"},
                                   {"projectId", "BetaP"},
                                   {"versionId", "beta1"}})["file_name"],
              "beta.zip");
}

TEST_F(ResourceCommands, PlansExpireAndTheStoreHoldsEight) {
    const fs::path zip = dir / "Mine.ZIP";
    vt::write_file(zip, pack_zip());
    std::vector<std::string> plans;
    for (int i = 0; i < 8; ++i) plans.push_back(choose(zip)["id"]);
    dialogs->answer = zip;
    EXPECT_EQ(refusal("choose_resource", {{"id", id}, {"kind", "resourcepacks"}}),
              "리소스 확인 창을 닫고 잠시 후 다시 시도해 주세요.");
    clock->advance(std::chrono::seconds(300));
    EXPECT_EQ(refusal("install_resource", {{"planId", plans[0]}, {"accepted", false}}),
              "파일과 적용 범위를 확인해 주세요.");
    // Exactly 300 seconds old: still valid, so the store is still full and the plan installs.
    EXPECT_EQ(refusal("choose_resource", {{"id", id}, {"kind", "resourcepacks"}}),
              "리소스 확인 창을 닫고 잠시 후 다시 시도해 주세요.");
    EXPECT_EQ(install(plans[0]).status, "completed");
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(refusal("install_resource", {{"planId", plans[1]}, {"accepted", true}}),
              "확인 정보가 만료되었습니다.");
    EXPECT_TRUE(choose(zip).is_object());
    EXPECT_EQ(core->resource_reviews.size(), 1u);
}

TEST_F(ResourceCommands, LocalPlanIsInspectedAndCheckedAgainBeforeCopying) {
    dialogs->answer = std::nullopt;
    EXPECT_EQ(ok("choose_resource", {{"id", id}, {"kind", "resourcepacks"}}), json());
    EXPECT_EQ(dialogs->opened.back(), "|ZIP resource|zip");
    EXPECT_EQ(core->resource_reviews.size(), 0u);

    const fs::path off = dir / "Pack.zip.disabled";
    vt::write_file(off, pack_zip());
    dialogs->answer = off;
    EXPECT_EQ(refusal("choose_resource", {{"id", id}, {"kind", "resourcepacks"}}),
              "추가할 ZIP 파일을 선택해 주세요.");
    const fs::path zip = dir / "Pack.ZIP";
    vt::write_file(zip, pack_zip("one"));
    dialogs->answer = zip;
    EXPECT_EQ(refusal("choose_resource", {{"id", id}, {"kind", "shaderpacks"}}),
              "ZIP 루트에 pack.mcmeta 또는 shaders/ 구성이 없습니다. 선택한 파일 종류를 확인해 "
              "주세요.");

    auto plan = choose(zip);
    EXPECT_EQ(plan["title"], "Pack.ZIP");
    EXPECT_EQ(plan["version"], "로컬 파일");
    EXPECT_EQ(plan["sha256"], platform::digest_hex(platform::HashKind::sha256, vt::read_file(zip)));
    EXPECT_EQ(plan["required_dependencies"], 0);

    // Edited after the choice, same size: refused, nothing added.
    vt::write_file(zip, pack_zip("two"));
    auto job = install(plan["id"]);
    EXPECT_EQ(job.status, "failed");
    EXPECT_EQ(job.message, "선택 후 원본 파일이 변경되었습니다.");
    EXPECT_EQ(names(folder(id)), std::vector<std::string>{});

    job = install(choose(zip)["id"]);
    EXPECT_EQ(job.status, "completed") << job.message;
    EXPECT_EQ(vt::read_file(folder(id) / "Pack.ZIP"), vt::read_file(zip));
}

TEST_F(ResourceCommands, InstallNeverOverwrites) {
    const fs::path zip = dir / "pack.zip";
    vt::write_file(zip, pack_zip("new"));
    const fs::path f = folder(id);

    // A switched-off twin blocks the name; both files stay as they were.
    vt::write_file(f / "pack.zip.disabled", "mine");
    auto job = install(choose(zip)["id"]);
    EXPECT_EQ(job.message, kTaken);
    EXPECT_EQ(vt::read_file(f / "pack.zip.disabled"), "mine");
    EXPECT_EQ(vt::read_file(zip), pack_zip("new"));
    EXPECT_EQ(names(f), std::vector<std::string>{"pack.zip.disabled"});
    fs::remove(f / "pack.zip.disabled");

    // A file that appears at the target after the check is kept.
    on_step = [](std::string_view step, const fs::path& subject) {
        if (step == "resource-link") vt::write_file(subject, "appeared");
    };
    job = install(choose(zip)["id"]);
    EXPECT_EQ(job.message, "기존 파일을 보존하며 추가하지 못했습니다.");
    EXPECT_EQ(vt::read_file(f / "pack.zip"), "appeared");
    EXPECT_EQ(names(f), std::vector<std::string>{"pack.zip"});
}

TEST_F(ResourceCommands, InstallIsRefusedWhileItsJobRunsAndAfterTheInstanceChanged) {
    const fs::path zip = dir / "pack.zip";
    vt::write_file(zip, pack_zip());
    const std::string first = choose(zip)["id"], second = choose(zip)["id"];
    auto instance = instances::load_instance(core->storage, id).value();
    instance.name = "renamed";
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    EXPECT_EQ(refusal("install_resource", {{"planId", first}, {"accepted", true}}),
              "설정이 변경되었습니다. 다시 확인해 주세요.");
    const std::string third = choose(zip)["id"];
    // While the first job runs its protection refuses the next confirmation.
    std::promise<void> release;
    auto released = release.get_future().share();
    on_step = [released](std::string_view step, const fs::path&) {
        if (step == "resource-link") released.wait();
    };
    auto job_id =
        ok("install_resource", {{"planId", third}, {"accepted", true}}).get<std::string>();
    for (int i = 0; i < 2000 && core->downloads->find_job(job_id)->phase != "resources_apply"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(refusal("install_resource", {{"planId", second}, {"accepted", true}}),
              "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.");
    EXPECT_EQ(toggle("x.zip"), "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.");
    release.set_value();
    EXPECT_EQ(wait_job(job_id).status, "completed");
}

TEST_F(ResourceCommands, ToggleSwitchesWithoutReplacing) {
    const fs::path f = folder(id);
    vt::write_file(f / "A.zip", "a");
    EXPECT_EQ(toggle("A.zip"), "");
    EXPECT_EQ(names(f), std::vector<std::string>{"A.zip.disabled"});
    EXPECT_EQ(toggle("A.zip.disabled"), "");
    EXPECT_EQ(names(f), std::vector<std::string>{"A.zip"});
    vt::write_file(f / "B.ZIP", "b");
    EXPECT_EQ(toggle("B.ZIP"), "");
    EXPECT_TRUE(fs::exists(f / "B.ZIP.disabled"));

    vt::write_file(f / "A.zip.disabled", "twin");
    EXPECT_EQ(toggle("A.zip"), kKept);
    EXPECT_EQ(toggle("A.zip.disabled"), kKept);
    EXPECT_EQ(vt::read_file(f / "A.zip"), "a");
    EXPECT_EQ(vt::read_file(f / "A.zip.disabled"), "twin");
    EXPECT_EQ(toggle("none.zip"), "No such file or directory");
    fs::create_symlink(f / "A.zip", f / "L.zip");
    EXPECT_EQ(toggle("L.zip"), "256 MiB 이하의 일반 ZIP 파일만 지원합니다.");
}

TEST_F(ResourceCommands, ToggleKeepsAFileThatAppearsAtTheNewName) {
    const fs::path f = folder(id);
    vt::write_file(f / "A.zip", "a");
    on_step = [](std::string_view step, const fs::path& subject) {
        if (step == "resource-move") vt::write_file(subject, "appeared");
    };
    EXPECT_EQ(toggle("A.zip"), kKept);
    EXPECT_EQ(vt::read_file(f / "A.zip"), "a");
    EXPECT_EQ(vt::read_file(f / "A.zip.disabled"), "appeared");
}

TEST_F(ResourceCommands, ToggleRefusesANameThatWouldOutgrowTheRule) {
    const fs::path f = folder(id);
    const std::string fits = std::string(167, 'a') + ".zip";  // 171 bytes: 180 when switched off
    const std::string too_long = std::string(168, 'a') + ".zip";
    vt::write_file(f / fits, "a");
    vt::write_file(f / too_long, "b");
    EXPECT_EQ(toggle(fits), "");
    EXPECT_EQ(toggle(too_long),
              "파일 이름이 길어 끌 수 없습니다. 파일 이름을 줄인 뒤 다시 시도해 주세요.");
    EXPECT_TRUE(fs::exists(f / too_long));
    EXPECT_EQ(inventory().size(), 2u);  // the folder stays listable
    EXPECT_EQ(toggle(fits + ".disabled"), "");
}

TEST_F(ResourceCommands, ChangesWaitForIdleStorage) {
    vt::write_file(folder(id) / "A.zip", "a");
    {
        std::lock_guard lock(core->running_games.mutex);
        core->running_games.value["run"] = other;
    }
    EXPECT_EQ(toggle("A.zip"), "게임·서버·다운로드가 모두 끝난 후 저장 공간을 관리해 주세요.");
    EXPECT_EQ(inventory().size(), 1u);  // reading still works
    std::lock_guard lock(core->running_games.mutex);
    core->running_games.value.clear();
}

// ---- archive

struct ResourceArchive : ResourceCommands {
    json archives(const std::string& instance = "", const std::string& kind = "resourcepacks") {
        return ok("resource_archives", {{"id", instance.empty() ? id : instance}, {"kind", kind}});
    }
    std::string archive(const std::string& name, bool accepted = true) {
        auto r =
            reply("archive_resource",
                  {{"id", id}, {"kind", "resourcepacks"}, {"name", name}, {"accepted", accepted}});
        return r.ok ? "" : json::parse(r.json).get<std::string>();
    }
    std::string restore(const std::string& key, const std::string& instance = "") {
        auto r = reply("restore_resource", {{"id", instance.empty() ? id : instance},
                                            {"kind", "resourcepacks"},
                                            {"key", key},
                                            {"accepted", true}});
        return r.ok ? "" : json::parse(r.json).get<std::string>();
    }
    fs::path root() const { return core->data_root() / "backups/resources"; }
};

TEST_F(ResourceArchive, ArchiveAndRestoreMoveTheFileByteForByte) {
    EXPECT_EQ(archives(), json::array());  // before backups/resources exists
    EXPECT_EQ(refusal("archive_resource",
                      {{"id", "no-such"}, {"kind", "x"}, {"name", "a.zip"}, {"accepted", false}}),
              "보관 이동을 확인해 주세요.");
    const fs::path f = folder(id);
    vt::write_file(f / "A.zip.disabled", "switched off");
    EXPECT_EQ(archive("A.zip.disabled"), "");
    EXPECT_EQ(names(f), std::vector<std::string>{});
    auto listed = archives();
    ASSERT_EQ(listed.size(), 1u);
    const std::string key = listed[0]["id"];
    EXPECT_EQ(listed[0]["item"],
              json::parse(R"({"file_name":"A.zip.disabled","bytes":12,"enabled":false})"));
    EXPECT_EQ(listed[0]["sha256"],
              platform::digest_hex(platform::HashKind::sha256, "switched off"));
    EXPECT_EQ(
        vt::read_file(root() / key / "archive.json"),
        fmt::format(
            R"({{"id":"{}","instance_id":"{}","kind":"resourcepacks","item":{{"file_name":"A.zip.disabled","bytes":12,"enabled":false}},"sha256":"{}"}})",
            key, id, listed[0]["sha256"].get<std::string>()));
    EXPECT_EQ(archives(other), json::array());
    EXPECT_EQ(archives(id, "shaderpacks"), json::array());
    EXPECT_EQ(restore(key, other), "보관 항목이 없습니다.");

    // A twin that appeared meanwhile, enabled or not, keeps the archived file where it is.
    for (const char* twin : {"A.zip", "A.zip.disabled"}) {
        vt::write_file(f / twin, "new");
        EXPECT_EQ(restore(key), kKept);
        fs::remove(f / twin);
    }
    EXPECT_EQ(restore("not a uuid").empty(), false);
    EXPECT_EQ(restore(key), "");
    EXPECT_EQ(vt::read_file(f / "A.zip.disabled"), "switched off");
    EXPECT_FALSE(fs::exists(root() / key));
}

TEST_F(ResourceArchive, RestoreKeepsAFileThatAppearsAtTheTarget) {
    vt::write_file(folder(id) / "A.zip", "archived");
    ASSERT_EQ(archive("A.zip"), "");
    const std::string key = archives()[0]["id"];
    on_step = [](std::string_view step, const fs::path& subject) {
        if (step == "resource-move") vt::write_file(subject, "appeared");
    };
    EXPECT_EQ(restore(key), kKept);
    EXPECT_EQ(vt::read_file(folder(id) / "A.zip"), "appeared");
    EXPECT_EQ(vt::read_file(root() / key / "A.zip"), "archived");
}

TEST_F(ResourceArchive, ChangedArchivedFileStaysInTheArchive) {
    vt::write_file(folder(id, "shaderpacks") / "S.zip", "shader");
    ASSERT_EQ(ok("archive_resource",
                 {{"id", id}, {"kind", "shaderpacks"}, {"name", "S.zip"}, {"accepted", true}}),
              json());
    fs::remove_all(folder(id, "shaderpacks"));
    const std::string key = archives(id, "shaderpacks")[0]["id"];
    put_file(root() / key / "S.zip", "edited");
    auto args = json{{"id", id}, {"kind", "shaderpacks"}, {"key", key}, {"accepted", true}};
    EXPECT_EQ(refusal("restore_resource", args),
              "보관 파일이 변경되었습니다. 원본을 보존했습니다.");
    put_file(root() / key / "S.zip", "shader");
    EXPECT_EQ(ok("restore_resource", args), json());  // the missing folder is made first
    EXPECT_EQ(vt::read_file(folder(id, "shaderpacks") / "S.zip"), "shader");
}

TEST_F(ResourceArchive, DamagedRecordsHideOnlyThemselves) {
    vt::write_file(folder(id) / "A.zip", "a");
    ASSERT_EQ(archive("A.zip"), "");
    const std::string key = archives()[0]["id"];
    // Another instance's record naming another folder, one too large, one that is no JSON.
    const std::string mismatched = uuid(90), large = uuid(91), broken = uuid(92), fits = uuid(93);
    put_file(
        root() / mismatched / "archive.json",
        fmt::format(
            R"({{"id":"{}","instance_id":"{}","kind":"resourcepacks","item":{{"file_name":"x.zip","bytes":1,"enabled":true}},"sha256":"{}"}})",
            uuid(99), other, std::string(64, 'a')));
    std::string record = fmt::format(
        R"({{"id":"{}","instance_id":"{}","kind":"resourcepacks","item":["F.zip",1,true],"sha256":"{}"}})",
        fits, id, platform::digest_hex(platform::HashKind::sha256, "f"));
    record.resize(65'536, ' ');
    put_file(root() / fits / "archive.json", record);
    put_file(root() / fits / "F.zip", "f");
    record.push_back(' ');
    put_file(root() / large / "archive.json", record);
    put_file(root() / broken / "archive.json", "{");
    fs::create_directories(root() / "not-a-uuid");
    fs::create_directories(root() / uuid(94));  // no record

    auto notices = core->notice_tx.subscribe();
    const auto listed = archives();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(
        notices.try_recv().value.value_or("").find("notice:읽을 수 없는 리소스 보관 기록 3개"), 0u);
    EXPECT_EQ(restore(mismatched, other), "리소스 보관 기록 불일치");
    EXPECT_EQ(restore(large), "리소스 보관 기록이 너무 큽니다.");
    EXPECT_EQ(restore(fits), "");
    EXPECT_EQ(restore(key), "");
    EXPECT_EQ(names(folder(id)), (std::vector<std::string>{"A.zip", "F.zip"}));
}

TEST_F(ResourceArchive, JobLeftoversAreCountedByStorageCleanup) {
    const fs::path staging = core->data_root() / "downloads/resources" / uuid(7);
    put_file(staging / "pack.zip", "left");
    fs::create_directories(core->data_root() / "downloads/resources/not-a-plan");
    auto preview = ok("storage_cleanup_preview", {{"kind", "temporary"}});
    ASSERT_EQ(preview["items"].size(), 1u);
    EXPECT_EQ(preview["items"][0]["name"], "resources/" + uuid(7));
    EXPECT_EQ(preview["items"][0]["bytes"], 4);
    EXPECT_EQ(ok("clean_storage", {{"kind", "temporary"}, {"confirmed", true}}), 4);
    EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
