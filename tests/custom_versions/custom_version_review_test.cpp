// Choosing, reviewing, importing and listing custom versions through the commands, against the
// fake official and Maven hosts, with a recording file dialog and a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "accounts/accounts.hpp"
#include "app/dispatcher.hpp"
#include "base/uuid.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "downloads/job.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/java_stand_in.hpp"
#include "instances/instance_store.hpp"
#include "minecraft/version_fixture.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/sqlite.hpp"
#include "storage/database.hpp"
#include "storage/store.hpp"
#include "support/recording_dialogs.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;
using varuno::testing::fixture_sha1;
using varuno::testing::kFixtureData;
using varuno::testing::kFixtureLibraries;
using varuno::testing::kFixtureMeta;
using varuno::testing::kFixtureManifestUrl;
using varuno::testing::write_file;

namespace {

const std::string kMaven = "https://maven.fabricmc.net/";

// The test clock, which can also look at something each time the wall clock is read.
struct ProbedClock : base::FakeClock {
    std::function<void()> on_system_now;
    std::chrono::system_clock::time_point system_now() override {
        if (on_system_now) on_system_now();
        return FakeClock::system_now();
    }
};

struct Library {
    std::string name;
    std::string path;
    std::string host;  // with the trailing slash
    std::string body;
    std::string url() const { return host + path; }
};

struct CustomVersions : ::testing::Test {
    fakes::FakeHttps fake;
    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<ProbedClock> clock = std::make_shared<ProbedClock>();
    varuno::testing::VersionFixture fx = varuno::testing::make_version_fixture();
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    std::shared_ptr<varuno::testing::RecordingDialogs> dialogs = std::make_shared<varuno::testing::RecordingDialogs>();
    fs::path file = dir / "My pack.json";

    // Published with a .sha1 file; one with its own checksum and size; one named only, from the
    // official library host.
    Library measured{"net.fx:extra:1.0", "net/fx/extra/1.0/extra-1.0.jar", kMaven, "extra library"};
    Library pinned{"net.fx:pinned:1.0", "net/fx/pinned/1.0/pinned-1.0.jar", kMaven, "pinned library"};
    Library named{"org.fx:named:1.0", "org/fx/named/1.0/named-1.0.jar", kFixtureLibraries + "/", "named library"};

    // The clock the test moves, or (for a game that really runs) the real one.
    explicit CustomVersions(bool test_clock = true) : core(make_core(test_clock)) {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        fx.serve(fake);
        for (const Library* l : {&measured, &named}) {
            fake.serve(l->url(), l->body);
            fake.serve(l->url() + ".sha1", fixture_sha1(l->body) + "  " + fs::path(l->path).filename().string() + "\n");
        }
        fake.serve(pinned.url(), pinned.body);
        write_document(inheriting());
        dialogs->answer = file;
    }
    ~CustomVersions() {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }

    std::shared_ptr<app::Core> make_core(bool test_clock) {
        fs::create_directories(root);
        app::CoreOptions options;
        options.http = fake.client_options();
        if (test_clock) options.clock = clock;
        auto made = app::Core::create(root, std::move(options));
        EXPECT_TRUE(made) << made.error().message;
        return made.value_or(nullptr);
    }

    json inheriting() const {
        return {{"id", "My pack"},
                {"inheritsFrom", fx.id},
                {"type", "release"},
                {"mainClass", "net.fx.Modded"},
                {"libraries",
                 {{{"name", measured.name}, {"url", measured.host}},
                  {{"name", pinned.name},
                   {"url", "https://maven.fabricmc.net"},
                   {"sha1", fixture_sha1(pinned.body)},
                   {"size", pinned.body.size()}},
                  {{"name", named.name}}}},
                {"arguments", {{"jvm", {"-Dfx.modded=true"}}, {"game", {"--demo"}}}}};
    }
    void write_document(const json& document, const fs::path& where = {}) {
        write_file(where.empty() ? file : where, document.dump(2));
    }

    std::future<app::Reply> start(const std::string& name, json args = json::object()) {
        auto answer = std::make_shared<std::promise<app::Reply>>();
        auto future = answer->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), dialogs,
                                        [answer](app::Reply r) { answer->set_value(std::move(r)); }));
        return future;
    }
    app::Reply call(const std::string& name, json args = json::object()) { return start(name, std::move(args)).get(); }
    static std::string sentence(const app::Reply& reply) {
        return reply.ok ? "(ok) " + reply.json : json::parse(reply.json).get<std::string>();
    }
    // A successful review's summary.
    json review() {
        auto reply = call("choose_custom_version");
        EXPECT_TRUE(reply.ok) << reply.json;
        return reply.ok ? json::parse(reply.json) : json();
    }
    app::Reply import(const std::string& id, bool confirmed = true) {
        return call("import_custom_version", {{"id", id}, {"confirmed", confirmed}});
    }
    json imported(const std::string& id) {
        auto reply = import(id);
        EXPECT_TRUE(reply.ok) << reply.json;
        return reply.ok ? json::parse(reply.json) : json();
    }
    std::size_t rows() const {
        auto db = storage::open_database(core->storage).value();
        auto stmt = db.prepare("SELECT count(*) FROM custom_versions").value();
        EXPECT_TRUE(stmt.step().value());
        return static_cast<std::size_t>(stmt.column_int64(0));
    }
};

TEST_F(CustomVersions, AnInheritingDocumentIsCompletedMergedAndKept) {
    const fs::path link = dir / "link.json";
    fs::create_symlink(file, link);
    dialogs->answer = link;
    const json summary = review();
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(dialogs->opened, std::vector<std::string>{"가져올 사용자 지정 버전 JSON|Minecraft 버전 JSON|json"});
    const std::string id = summary["id"];
    EXPECT_EQ(summary, (json{{"id", id}, {"label", "My pack"}, {"base", fx.id}, {"source_name", "My pack.json"}, {"libraries", 3}}));
    EXPECT_TRUE(id.starts_with("custom-"));
    EXPECT_TRUE(base::parse_uuid(id.substr(7)));
    EXPECT_EQ(id.size(), 7u + 36u);

    const auto kept = core->custom_version_reviews.find(id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->source_path, fs::canonical(file));
    EXPECT_EQ(kept->source_sha256, platform::digest_hex(platform::HashKind::sha256, varuno::testing::read_file(file)));
    const json& merged = kept->document;
    EXPECT_EQ(merged["id"], id);
    EXPECT_EQ(merged["type"], "custom");
    EXPECT_EQ(merged["mainClass"], "net.fx.Modded");
    EXPECT_EQ(merged["arguments"]["jvm"], (json{"-cp", "${classpath}", "-Dfx.modded=true"}));
    EXPECT_EQ(merged["arguments"]["game"], (json{"--version", "${version_name}", "--demo"}));
    EXPECT_EQ(merged["assetIndex"], json::parse(fx.document_text)["assetIndex"]);
    const json& libraries = merged["libraries"];
    ASSERT_EQ(libraries.size(), json::parse(fx.document_text)["libraries"].size() + 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const Library& l = i == 0 ? measured : i == 1 ? pinned : named;
        const json& artifact = libraries[libraries.size() - 3 + i]["downloads"]["artifact"];
        EXPECT_EQ(artifact, (json{{"path", l.path}, {"url", l.url()}, {"sha1", fixture_sha1(l.body)}, {"size", l.body.size()}}))
            << l.name;
    }
    // A library stating its checksum and size costs no request; the others one checksum file and
    // one HEAD each, and their files are not fetched during a review.
    EXPECT_EQ(fake.request_count(pinned.url()) + fake.request_count(pinned.url() + ".sha1"), 0u);
    for (const Library* l : {&measured, &named}) {
        EXPECT_EQ(fake.request_count(l->url() + ".sha1"), 1u) << l->name;
        ASSERT_EQ(fake.requests(l->url()).size(), 1u) << l->name;
        EXPECT_EQ(fake.requests(l->url())[0].method, "HEAD");
    }
    EXPECT_FALSE(fs::exists(root / "libraries" / measured.path));
    EXPECT_FALSE(fs::exists(root / "import-preview"));

    // The same file again is a second review with an id of its own.
    dialogs->answer = file;
    const json again = review();
    EXPECT_NE(again["id"], id);
    EXPECT_EQ(core->custom_version_reviews.size(), 2u);
}

// The fixture's base has libraries that give only native classifiers; a full document naming them
// would have a main artifact looked up for each, which does not exist, so this one leaves them out.
json without_classifier_only(json full) {
    json kept = json::array();
    for (const json& library : full["libraries"])
        if (library["downloads"].contains("artifact")) kept.push_back(library);
    full["libraries"] = std::move(kept);
    return full;
}

// The preview is built for a stand-in offline account with the placeholder token, so no account of
// the user and no sign-in token takes part in a review.
TEST_F(CustomVersions, ThePreviewCommandLineUsesThePreviewAccountAndToken) {
    const json summary = review();
    const std::string id = summary["id"];
    json document = core->custom_version_reviews.find(id)->document;
    for (const char* a : {"--username", "${auth_player_name}", "--uuid", "${auth_uuid}", "--accessToken",
                          "${auth_access_token}", "--gameDir", "${game_directory}"})
        document["arguments"]["game"].push_back(a);
    auto line = custom_versions::preview_command_line(root, document, "My pack", id);
    ASSERT_TRUE(line) << line.error().message;
    auto after = [&](const std::string& flag) {
        auto it = std::ranges::find(*line, flag);
        return it != line->end() && std::next(it) != line->end() ? *std::next(it) : std::string("(none)");
    };
    EXPECT_EQ(after("--username"), "Preview");
    EXPECT_EQ(after("--uuid"), std::string(32, '0'));
    EXPECT_EQ(after("--accessToken"), "preview");
    EXPECT_EQ(after("--gameDir"), (root / "import-preview").string());
    EXPECT_EQ(after("--version"), id);
    EXPECT_EQ(std::vector<std::string>(line->begin(), line->begin() + 2), (std::vector<std::string>{"-Xms1024M", "-Xmx1024M"}));
    EXPECT_EQ(std::vector<std::string>(line->end() - 4, line->end()),
              (std::vector<std::string>{"--width", "1280", "--height", "720"}));
    EXPECT_FALSE(fs::exists(root / "import-preview"));

    // A placeholder the builder does not fill passes the rules but not the review.
    json unfilled = inheriting();
    unfilled["arguments"]["jvm"] = {"-Dfx.mode=${nope}"};
    write_document(unfilled);
    EXPECT_EQ(sentence(call("choose_custom_version")), "가져올 버전의 실행 구성을 확인하지 못했습니다.");
    // The session word leads the added list, but the line puts it after the base's flags: the
    // rule refuses it there, with the sentence of a secret out of its place.
    json session = inheriting();
    session["arguments"]["game"] = {"${auth_session}"};
    write_document(session);
    EXPECT_EQ(sentence(call("choose_custom_version")), "계정·저장 경로를 덮어쓰는 실행 구성은 가져오지 않습니다.");
    EXPECT_EQ(core->custom_version_reviews.size(), 1u);
}

TEST_F(CustomVersions, AFullDocumentIsReducedAgainstItsBase) {
    json full = without_classifier_only(json::parse(fx.document_text));
    full["id"] = "Full pack";
    full["jar"] = fx.id;
    full["libraries"].push_back({{"name", measured.name}, {"url", measured.host}});
    full["arguments"]["game"].push_back("--demo");
    write_document(full);
    const json summary = review();
    EXPECT_EQ(summary["label"], "Full pack");
    EXPECT_EQ(summary["base"], fx.id);
    EXPECT_EQ(summary["libraries"], full["libraries"].size());
    const auto kept = core->custom_version_reviews.find(summary["id"]);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->document["arguments"]["game"], (json{"--version", "${version_name}", "--demo"}));
    EXPECT_EQ(kept->document["downloads"], json::parse(fx.document_text)["downloads"]);
    // Fetched once for the reduction and once more for the merge.
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), 2u);

    full["logging"] = {{"client", json::object()}};
    write_document(full);
    EXPECT_EQ(sentence(call("choose_custom_version")), "전체 버전 JSON의 logging는 공식 기본 버전과 같아야 합니다.");
}

TEST_F(CustomVersions, RefusalsOfTheReview) {
    const std::size_t manifests = fake.request_count(kFixtureManifestUrl);
    struct Refusal {
        json document;
        std::string sentence;
    };
    json inherit_custom = inheriting();
    inherit_custom["inheritsFrom"] = "custom-" + platform::new_uuid_v4();
    json full_custom = json::parse(fx.document_text);
    full_custom["id"] = "custom-" + platform::new_uuid_v4();
    json nameless = json::parse(fx.document_text);
    nameless.erase("id");
    json bad_url = inheriting();
    bad_url["libraries"][0]["url"] = "https://maven.fabricmc.net/?key=1";
    const std::vector<Refusal> offline = {
        {inherit_custom, "공식 기본 버전을 확인해 주세요."},
        {full_custom, "공식 기본 버전 형식 오류"},
        {nameless, "전체 버전 JSON에 공식 기본 id 또는 jar 버전이 필요합니다."},
        {bad_url, "인증 정보가 붙은 다운로드 주소는 가져올 수 없습니다."},
    };
    for (const Refusal& r : offline) {
        write_document(r.document);
        EXPECT_EQ(sentence(call("choose_custom_version")), r.sentence) << r.document.dump();
    }
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), manifests);

    json unknown = inheriting();
    unknown["inheritsFrom"] = "fx-9.9";
    write_document(unknown);
    EXPECT_EQ(sentence(call("choose_custom_version")), "공식 버전 목록에서 찾을 수 없습니다.");
    write_file(file, "not json");
    EXPECT_EQ(sentence(call("choose_custom_version")), "올바른 버전 JSON 파일을 선택해 주세요.");
    EXPECT_EQ(core->custom_version_reviews.size(), 0u);

    // Cancelling answers null and keeps nothing; the data guard is asked after the dialog and
    // before the file is read.
    dialogs->answer.reset();
    EXPECT_EQ(call("choose_custom_version").json, "null");
    dialogs->answer = dir / "missing.json";
    core->recovering_runs = 1;
    EXPECT_EQ(sentence(call("choose_custom_version")),
              "이전 실행의 추적·복구 중입니다. 기존 게임이 끝나고 복구를 마친 뒤 환경을 변경해 주세요.");
    core->recovering_runs = 0;
    core->protecting_data.raise();
    EXPECT_EQ(sentence(call("choose_custom_version")), "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.");
    core->protecting_data.lower();
    EXPECT_EQ(dialogs->opened.size(), offline.size() + 5);
    EXPECT_EQ(core->custom_version_reviews.size(), 0u);
}

// Each network phase ends 30 seconds after it began on the clock, however long the host takes.
TEST_F(CustomVersions, TheTwoNetworkPhasesEndAfterThirtySeconds) {
    // Resolution: the checksum file of a library hangs.
    const std::string sha1_url = measured.url() + ".sha1";
    fake.quirk_next(sha1_url, {.stall_after = 0});
    auto hanging = start("choose_custom_version");
    ASSERT_TRUE(fake.wait_stalled(1));
    clock->advance(std::chrono::seconds(29));
    fake.release_stalls();
    EXPECT_TRUE(hanging.get().ok);
    ASSERT_TRUE(fake.wait_unstalled());

    fake.quirk_next(sha1_url, {.stall_after = 0});
    hanging = start("choose_custom_version");
    ASSERT_TRUE(fake.wait_stalled(1));
    clock->advance(std::chrono::seconds(30));
    EXPECT_EQ(sentence(hanging.get()), "버전 확인 시간이 초과되었습니다. 연결을 확인하고 다시 시도해 주세요.");
    fake.release_stalls();
    ASSERT_TRUE(fake.wait_unstalled());

    // The base of a full document: the manifest hangs.
    json full = without_classifier_only(json::parse(fx.document_text));
    full["id"] = "Full pack";
    write_document(full);
    fake.quirk_next(kFixtureManifestUrl, {.stall_after = 0});
    hanging = start("choose_custom_version");
    ASSERT_TRUE(fake.wait_stalled(1));
    clock->advance(std::chrono::seconds(30));
    EXPECT_EQ(sentence(hanging.get()), "기본 버전 확인 시간 초과");
    fake.release_stalls();
    ASSERT_TRUE(fake.wait_unstalled());
    EXPECT_EQ(core->custom_version_reviews.size(), 1u);
}

TEST_F(CustomVersions, AtMostEightReviewsWaitAndNoneLongerThanItsTime) {
    std::vector<std::string> ids;
    for (int i = 0; i < 9; ++i) {
        ids.push_back(review()["id"]);
        clock->advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(core->custom_version_reviews.size(), 8u);
    EXPECT_FALSE(core->custom_version_reviews.contains(ids[0]));
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_TRUE(core->custom_version_reviews.contains(ids[i])) << i;

    clock->advance(std::chrono::seconds(292));  // the first kept one is now 300 seconds old
    const std::string last = review()["id"];
    EXPECT_FALSE(core->custom_version_reviews.contains(ids[1]));
    EXPECT_EQ(core->custom_version_reviews.size(), 8u);
    clock->advance(std::chrono::seconds(300));
    review();
    EXPECT_EQ(core->custom_version_reviews.size(), 1u);
    EXPECT_FALSE(core->custom_version_reviews.contains(last));
}

TEST_F(CustomVersions, ImportStoresTheReviewedDocumentOnce) {
    EXPECT_EQ(sentence(import("custom-unknown", false)), "버전의 출처와 실행 내용을 확인하고 가져오기에 동의해 주세요.");
    EXPECT_EQ(sentence(import("custom-unknown")), "다시 JSON 파일을 선택해 주세요.");

    const std::string first = review()["id"];
    const json reviewed = core->custom_version_reviews.find(first)->document;
    EXPECT_EQ(sentence(import(first, false)), "버전의 출처와 실행 내용을 확인하고 가져오기에 동의해 주세요.");
    clock->advance(std::chrono::milliseconds(299'999));
    const json entry = imported(first);
    EXPECT_EQ(entry, (json{{"id", first},
                           {"label", "My pack · " + fx.id},
                           {"type", "custom"},
                           {"url", ""},
                           {"sha1", ""},
                           {"releaseTime", record::format_time(clock->system_now())}}));
    EXPECT_FALSE(core->custom_version_reviews.contains(first));
    EXPECT_EQ(sentence(import(first)), "다시 JSON 파일을 선택해 주세요.");

    // What was stored is the reviewed document, and it is what the lookup serves.
    auto loaded = custom_versions::load_custom_version(core->storage, first);
    ASSERT_TRUE(loaded && *loaded) << (loaded ? "" : loaded.error().message);
    EXPECT_EQ(**loaded, reviewed);
    EXPECT_EQ(json::parse(varuno::testing::read_file(root / "versions" / first / (first + ".json"))), reviewed);

    // The same bytes reviewed again answer the earlier import and store nothing new.
    const std::string second = review()["id"];
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(imported(second), entry);
    EXPECT_EQ(rows(), 1u);
    EXPECT_FALSE(core->custom_version_reviews.contains(second));

    // Too late, or a changed source: refused, and the review stays.
    const std::string late = review()["id"];
    clock->advance(std::chrono::seconds(300));
    EXPECT_EQ(sentence(import(late)), "검토 시간이 지났습니다. 파일을 다시 선택해 주세요.");
    EXPECT_TRUE(core->custom_version_reviews.contains(late));

    const std::string changed = review()["id"];
    const std::string original = varuno::testing::read_file(file);
    std::string edited = original;
    edited[edited.find("My pack")] = 'N';
    write_file(file, edited);
    EXPECT_EQ(sentence(import(changed)), "검토 후 원본 파일이 바뀌었습니다. 다시 선택해 주세요.");
    EXPECT_TRUE(core->custom_version_reviews.contains(changed));
    core->recovering_runs = 1;
    EXPECT_EQ(sentence(import(changed)), "이전 실행의 추적·복구 중입니다. 기존 게임이 끝나고 복구를 마친 뒤 환경을 변경해 주세요.");
    core->recovering_runs = 0;
    write_file(file, original);
    EXPECT_EQ(imported(changed)["id"], first);
    EXPECT_EQ(rows(), 1u);
}

// The import waits for the change lock and only then reads the source, so a change made while
// another file operation holds the lock is seen; and it stamps and stores its row with the lock
// still held, which another thread finds taken at that moment.
TEST_F(CustomVersions, ImportRunsUnderTheChangeLock) {
    const std::string original = varuno::testing::read_file(file);
    const std::string changed = review()["id"];
    std::unique_lock held(core->guard_lock);
    auto waiting = start("import_custom_version", {{"id", changed}, {"confirmed", true}});
    write_file(file, "{}");
    held.unlock();
    EXPECT_EQ(sentence(waiting.get()), "검토 후 원본 파일이 바뀌었습니다. 다시 선택해 주세요.");

    write_file(file, original);
    const std::string id = review()["id"];
    std::optional<bool> free_while_stored;
    clock->on_system_now = [&] {
        free_while_stored = std::async(std::launch::async, [&] {
                                std::unique_lock probe(core->guard_lock, std::try_to_lock);
                                return probe.owns_lock();
                            }).get();
    };
    imported(id);
    clock->on_system_now = nullptr;
    ASSERT_TRUE(free_while_stored.has_value());
    EXPECT_FALSE(*free_while_stored);
}

// The picked file is read as the store reads its documents: one leading byte-order mark is
// skipped (the hash still covers it), and whatever that reader refuses, nesting too deep
// included, is no version JSON. A document that is reviewed can be loaded once imported.
TEST_F(CustomVersions, TheFileIsReadAsTheStoreReadsItsDocuments) {
    // A conditional JVM argument whose rules are `depth` arrays one inside the other; the
    // document around them adds four levels.
    auto nested_rules = [&](std::size_t depth) {
        json document = inheriting();
        document["arguments"]["jvm"] = {{{"rules", "@"}, {"value", "-Dfx.deep=true"}}};
        std::string text = document.dump();
        text.replace(text.find("\"@\""), 3, std::string(depth, '[') + std::string(depth, ']'));
        return text;
    };
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"127 levels", nested_rules(123), true},
        {"128 levels", nested_rules(124), false},
        {"130 levels", nested_rules(126), false},
        {"100,000 levels", nested_rules(100'000), false},
        {"one byte-order mark", bom + inheriting().dump(2), true},
        {"two byte-order marks", bom + bom + inheriting().dump(2), false},
    };
    for (const Case& c : cases) {
        write_file(file, c.text);
        const app::Reply reply = call("choose_custom_version");
        if (!c.accepted) {
            EXPECT_EQ(sentence(reply), "올바른 버전 JSON 파일을 선택해 주세요.") << c.what;
            continue;
        }
        ASSERT_TRUE(reply.ok) << c.what << ": " << reply.json;
        const std::string id = json::parse(reply.json)["id"];
        EXPECT_EQ(core->custom_version_reviews.find(id)->source_sha256,
                  platform::digest_hex(platform::HashKind::sha256, c.text))
            << c.what;
        imported(id);
        auto loaded = custom_versions::load_custom_version(core->storage, id);
        EXPECT_TRUE(loaded && *loaded) << c.what << ": " << (loaded ? "" : loaded.error().message);
    }
    EXPECT_EQ(rows(), 2u);
}

TEST_F(CustomVersions, ListingIsNewestFirstWithoutOfficialImports) {
    EXPECT_EQ(call("list_custom_versions").json, "[]");
    const auto t0 = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1};
    clock->set_system_time(t0);
    const std::string older = imported(review()["id"])["id"];

    json other = inheriting();
    other["id"] = "Other pack";
    const fs::path second_file = dir / "other.json";
    write_document(other, second_file);
    dialogs->answer = second_file;
    clock->set_system_time(t0 + std::chrono::milliseconds(250));
    const std::string newer = imported(review()["id"])["id"];

    // A row of an official installation's import: its source hash is its id.
    const std::string official = "custom-" + platform::new_uuid_v4();
    {
        const std::string text = R"({"id":")" + official + R"("})";
        auto db = storage::open_database(core->storage).value();
        auto stmt = db.prepare("INSERT INTO custom_versions VALUES(?1,?2,?3,'Official','1.20.1',?1,'2030-01-01T00:00:00+00:00')")
                        .value();
        ASSERT_TRUE(stmt.bind_text(1, official) && stmt.bind_text(2, text) &&
                    stmt.bind_text(3, platform::digest_hex(platform::HashKind::sha256, text)));
        ASSERT_TRUE(stmt.run());
    }

    const json listed = json::parse(call("list_custom_versions").json);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], newer);
    EXPECT_EQ(listed[0]["label"], "Other pack · " + fx.id);
    EXPECT_EQ(listed[0]["releaseTime"], "2025-03-01T00:00:00.250+00:00");
    EXPECT_EQ(listed[1]["id"], older);
    EXPECT_EQ(listed[1]["releaseTime"], "2025-03-01T00:00:00+00:00");
}

// A base version whose client is the stand-in game, served by the fake official hosts, and a
// custom version on it that adds a Maven library and a game argument.
struct PlayedCustomVersion : CustomVersions {
    PlayedCustomVersion() : CustomVersions(false) {}

    const std::string base_id = "fx-game";
    Library played{"net.fx:played:1.0", "net/fx/played/1.0/played-1.0.jar", kMaven,
                   varuno::testing::make_zip({{"net/fx/played.txt", "played"}})};

    void serve_game_base(const std::string& client_jar) {
        const std::string index = R"({"objects":{}})";
        const std::string client_url = kFixtureData + "/v1/objects/" + fixture_sha1(client_jar) + "/client.jar";
        const std::string index_url = kFixtureMeta + "/v1/packages/" + fixture_sha1(index) + "/" + base_id + ".json";
        const json document = {
            {"id", base_id},
            {"type", "release"},
            {"mainClass", "FakeGame"},
            {"javaVersion", {{"majorVersion", 17}}},
            {"downloads", {{"client", {{"url", client_url}, {"sha1", fixture_sha1(client_jar)}, {"size", client_jar.size()}}}}},
            {"assetIndex", {{"id", base_id}, {"url", index_url}, {"sha1", fixture_sha1(index)}, {"size", index.size()}}},
            {"assets", base_id},
            {"libraries", json::array()},
            {"arguments",
             {{"game", {"--username", "${auth_player_name}", "--accessToken", "${auth_access_token}", "--gameDir",
                        "${game_directory}"}}}},
        };
        const std::string text = document.dump();
        const std::string document_url = kFixtureMeta + "/v1/packages/" + fixture_sha1(text) + "/" + base_id + ".json";
        const json manifest = {{"versions", {{{"id", base_id}, {"type", "release"}, {"url", document_url}, {"sha1", fixture_sha1(text)}}}}};
        fake.serve(kFixtureManifestUrl, manifest.dump());
        fake.serve(document_url, text);
        fake.serve(client_url, client_jar);
        fake.serve(index_url, index);
        fake.serve(played.url(), played.body);
        fake.serve(played.url() + ".sha1", fixture_sha1(played.body));
    }
};

// An imported custom version is prepared and played through the launch pipeline: the document
// comes from its record, never from the manifest.
TEST_F(PlayedCustomVersion, AnImportedVersionStartsTheStandInGame) {
    const fs::path classes = dir / "classes";
    fs::create_directories(classes);
    ASSERT_TRUE(varuno::testing::compile_java_stand_in("game/FakeGame.java", classes));
    ASSERT_TRUE(varuno::testing::pack_java_stand_in(classes, dir / "client.jar"));
    serve_game_base(varuno::testing::read_file(dir / "client.jar"));
    write_document({{"id", "Played pack"},
                    {"inheritsFrom", base_id},
                    {"libraries", {{{"name", played.name}, {"url", played.host}}}},
                    {"arguments", {{"game", {"--demo"}}}}});
    const std::string id = imported(review()["id"])["id"];

    auto account = accounts::make_offline_account("Steve", true);
    ASSERT_TRUE(account);
    ASSERT_TRUE(storage::upsert_account(core->storage, *account));
    ASSERT_TRUE(storage::put_setting(core->storage, "active_account_id", account->id));
    instances::Instance instance;
    instance.id = platform::new_uuid_v4();
    instance.name = "Played";
    instance.version = id;
    instance.loader = "vanilla";
    instance.memory_mb = 1024;
    instance.jvm_args = {"-Dfakegame.exit=0"};
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    const fs::path game_dir = root / "instances" / instance.id / "minecraft";
    fs::create_directories(game_dir);
    const std::size_t manifests = fake.request_count(kFixtureManifestUrl);

    auto reply = call("install_instance", {{"id", instance.id}, {"launch", true}});
    ASSERT_TRUE(reply.ok) << reply.json;
    const std::string job_id = json::parse(reply.json)["id"];
    std::optional<downloads::Job> job;
    for (int i = 0; i < 6000; ++i) {
        job = core->downloads->find_job(job_id);
        if (job && !downloads::is_active_status(job->status) && job->phase != downloads::phase::game_running) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, "completed") << job->message;
    EXPECT_EQ(job->message, "게임을 정상 종료했습니다. (종료 코드 0)");
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), manifests);
    EXPECT_EQ(varuno::testing::read_file(root / "libraries" / played.path), played.body);
    const std::string record = varuno::testing::read_file(game_dir / "fakegame-record.txt");
    EXPECT_NE(record.find("arg\t--gameDir\narg\t" + game_dir.string() + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("arg\t--demo\n"), std::string::npos) << record;
}

}  // namespace
