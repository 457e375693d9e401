// The resource-pack order in options.txt through the dispatcher: the golden cases under
// tests/fixtures/pack-order (each an options.txt, the instance's version and ZIPs, an order to
// apply and the expected file or sentence), then the guards of the write itself: an outside
// rewrite between the read and the replacement, a write-protected file, stale revisions and
// files that are not plain.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// Sits beside options.txt in the game folder and holds the text from before the apply.
constexpr const char* kBackup = "options.txt.varuno-packs.bak";

// googletest builds a fresh fixture for each TEST_F, so the tests share no instances, but all
// golden cases run against one core. Member order matters: make_core() uses dir and its hook reads
// on_step, so both must be declared before core.
struct PackOrder : ::testing::Test {
    vt::TempDir dir;
    std::function<void(std::string_view, const fs::path&)> on_step;
    std::shared_ptr<app::Core> core = make_core();
    app::Dispatcher dispatcher;
    int next = 1;

    PackOrder() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    // Members are destroyed only after this body, so dir and on_step still exist while the core is
    // being released.
    ~PackOrder() override {
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }
    std::shared_ptr<app::Core> make_core() {
        app::CoreOptions options;
        // The hook looks up on_step at call time, which lets a test install its callback after the
        // core has been built. An empty on_step is skipped.
        options.on_step = [this](std::string_view step, const fs::path& subject) {
            if (on_step) on_step(step, subject);
        };
        return *app::Core::create(dir / "root", std::move(options));
    }
    // A new instance of `version` whose game folder holds `options` and the named ZIPs.
    std::string instance(const std::string& version, const std::optional<std::string>& options,
                         const std::vector<std::string>& zips = {}) {
        instances::Instance record;
        // Zero padding keeps the id in UUID shape: next = 1 gives
        // 00000000-0000-4000-8000-000000000001. Counting up gives each instance in a test its own
        // game folder.
        record.id = fmt::format("00000000-0000-4000-8000-{:012}", next++);
        record.name = record.id;
        record.version = version;
        record.loader = "vanilla";
        // EXPECT rather than ASSERT, because googletest's fatal assertions only compile in
        // functions returning void.
        EXPECT_TRUE(instances::upsert_instance(core->storage, record));
        const fs::path game = game_dir(record.id);
        fs::create_directories(game / "resourcepacks");
        // nullopt leaves options.txt absent, which the missing-file and symlink cases rely on.
        if (options) vt::write_file(game / "options.txt", *options);
        for (const auto& zip : zips) vt::write_file(game / "resourcepacks" / zip, "zip");
        return record.id;
    }
    fs::path game_dir(const std::string& id) {
        return instances::instance_game_dir(core->storage, id).value();
    }
    app::Reply call(const std::string& name, json args) {
        return vt::call_command(dispatcher, name, std::move(args));
    }
    // A success yields the empty string, so comparing with an expected refusal also fails when the
    // call unexpectedly succeeds. A refusal's reply is a JSON string, and parsing it removes the
    // quotes and escapes.
    static std::string sentence(const app::Reply& r) {
        return r.ok ? "" : json::parse(r.json).get<std::string>();
    }
    json read(const std::string& id) {
        auto r = call("resource_pack_selection", {{"id", id}});
        EXPECT_TRUE(r.ok) << r.json;
        return r.ok ? json::parse(r.json) : json();
    }
    app::Reply apply(const std::string& id, const std::string& revision, json order,
                     bool confirmed = true) {
        return call("apply_resource_pack_selection", {{"id", id},
                                                      {"revision", revision},
                                                      {"order", std::move(order)},
                                                      {"confirmed", confirmed}});
    }
    // Temporary files still lying directly in the game folder; subfolders are not searched.
    std::vector<std::string> leftovers(const std::string& id) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(game_dir(id)))
            if (e.path().filename().string().starts_with(".va-packs-"))
                out.push_back(e.path().filename());
        return out;
    }
};

TEST_F(PackOrder, GoldenCases) {
    const fs::path cases = fs::path(VARUNO_SOURCE_DIR) / "tests/fixtures/pack-order";
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(cases))
        if (entry.is_directory()) folders.push_back(entry.path());
    // Directory iteration order is unspecified; sorting makes each run visit the cases in the same
    // order.
    std::ranges::sort(folders);
    // Without a minimum, an empty fixture folder would pass with nothing tested.
    ASSERT_GE(folders.size(), 15u);
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.filename().string());
        const json c = json::parse(vt::read_file(folder / "case.json"));
        const std::string options = vt::read_file(folder / "options.txt");
        std::vector<std::string> zips = c["enabled"];
        // Both lists go into the same resourcepacks folder, so a disabled pack differs from an
        // enabled one only by its file name in case.json.
        for (const auto& off : c.value("disabled", json::array())) zips.push_back(off);
        const std::string id = instance(c["version"], options, zips);

        auto first = call("resource_pack_selection", {{"id", id}});
        // The keys of case.json choose the path: "read" expects the first call to be refused,
        // "sentence" expects the apply to be refused, and with neither the result must equal
        // expected.txt.
        if (c.contains("read")) {
            EXPECT_EQ(sentence(first), c["read"]);
            continue;
        }
        ASSERT_TRUE(first.ok) << first.json;
        const json state = json::parse(first.json);
        // Checked on the raw text because nlohmann's json sorts object keys, so the parsed value
        // no longer shows which key came first.
        EXPECT_EQ(first.json.substr(0, 9), R"({"order":)");
        EXPECT_EQ(state["revision"].get<std::string>().size(), 64u);
        EXPECT_EQ(state["unavailable"], c.value("unavailable", json::array()));

        auto applied = apply(id, state["revision"], c["order"]);
        const fs::path game = game_dir(id);
        if (c.contains("sentence")) {
            EXPECT_EQ(sentence(applied), c["sentence"]);
            // These refusals must leave the file byte for byte as it was and come before any
            // backup is written.
            EXPECT_EQ(vt::read_file(game / "options.txt"), options);
            EXPECT_FALSE(fs::exists(game / kBackup));
            continue;
        }
        ASSERT_TRUE(applied.ok) << applied.json;
        EXPECT_EQ(vt::read_file(game / "options.txt"), vt::read_file(folder / "expected.txt"));
        EXPECT_EQ(vt::read_file(game / kBackup), options);
        // The mode must be exactly 0600; the mask drops the set-id and sticky bits from the
        // comparison.
        EXPECT_EQ(fs::status(game / "options.txt").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(leftovers(id), std::vector<std::string>{});
        // The first apply changed the file: its revision is spent.
        EXPECT_EQ(sentence(apply(id, state["revision"], state["order"])),
                  "설정 또는 파일 목록이 달라졌거나 적용할 변경 사항이 없습니다. 다시 확인해 "
                  "주세요.");
    }
}

TEST_F(PackOrder, AnOutsideRewriteBetweenReadAndReplaceIsDetected) {
    const std::string before = "resourcePacks:[\"vanilla\"]\nfov:0.0\n";
    // Only fov differs, so comparing just the resourcePacks line would miss this rewrite.
    const std::string theirs = "resourcePacks:[\"vanilla\"]\nfov:1.0\n";
    const std::string id = instance("1.20.1", before, {"a.zip"});
    const json state = read(id);
    on_step = [&](std::string_view step, const fs::path& game) {
        // Runs in the middle of the apply call, after the revision has been accepted; other steps
        // pass untouched.
        if (step == "pack-order-reread") vt::write_file(game / "options.txt", theirs);
    };
    EXPECT_EQ(sentence(apply(id, state["revision"], {"vanilla", "file/a.zip"})),
              "다른 앱이 옵션을 변경했습니다. 다시 확인해 주세요.");
    EXPECT_EQ(vt::read_file(game_dir(id) / "options.txt"), theirs);
    // The backup holds the text as first read, not the other program's version.
    EXPECT_EQ(vt::read_file(game_dir(id) / kBackup), before);
    EXPECT_EQ(leftovers(id), std::vector<std::string>{});
}

TEST_F(PackOrder, GuardsOfTheFileAndTheCall) {
    const std::string text = "resourcePacks:[\"vanilla\"]\n";
    const std::string id = instance("1.20.1", text, {"a.zip"});
    const json state = read(id);
    // Neither element is itself an array, so nlohmann builds an array of two strings, whereas the
    // nested pairs passed to call() become an object.
    const json order = {"vanilla", "file/a.zip"};
    // Revision and order are both valid here, leaving the missing confirmation as the only reason
    // to refuse.
    EXPECT_EQ(sentence(apply(id, state["revision"], order, false)),
              "순서를 확인한 뒤 적용해 주세요.");
    EXPECT_EQ(sentence(apply(id, std::string(64, '0'), order)),
              "설정 또는 파일 목록이 달라졌거나 적용할 변경 사항이 없습니다. 다시 확인해 주세요.");
    // A new enabled ZIP changes the revision.
    vt::write_file(game_dir(id) / "resourcepacks/b.zip", "b");
    // options.txt is unchanged, so the difference comes from the pack list alone.
    EXPECT_NE(read(id)["revision"], state["revision"]);

    const fs::path options = game_dir(id) / "options.txt";
    // Mode 0444. POSIX lets a rename replace a read-only file, since it is the directory that must
    // be writable, so a write by replacement does not hit this protection by itself.
    fs::permissions(options,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The revision is read again because b.zip made the earlier one stale, which would bring a
    // different sentence.
    EXPECT_EQ(sentence(apply(id, read(id)["revision"], order)),
              "설정 파일 또는 백업이 쓰기 금지 상태입니다.");
    EXPECT_EQ(vt::read_file(options), text);
    EXPECT_EQ(vt::read_file(game_dir(id) / kBackup), text);  // written before the refusal

    const std::string never = instance("1.20.1", std::nullopt);
    EXPECT_EQ(sentence(call("resource_pack_selection", {{"id", never}})),
              "게임 안에서 리소스팩 설정을 저장한 뒤 종료해 주세요.");
    const std::string linked = instance("1.20.1", std::nullopt);
    // The target is a readable regular file with valid content, so the refusal is due to the link
    // itself.
    fs::create_symlink(options, game_dir(linked) / "options.txt");
    EXPECT_EQ(sentence(call("resource_pack_selection", {{"id", linked}})),
              "1 MiB 이하의 일반 options.txt만 지원합니다.");
    std::string large = "resourcePacks:[]\n";
    // Pads the 17-byte line to exactly 1 MiB, which is still accepted; the extra byte added below
    // crosses the limit.
    large.resize(1'048'576, 'x');
    EXPECT_TRUE(call("resource_pack_selection", {{"id", instance("1.20.1", large)}}).ok);
    EXPECT_EQ(sentence(call("resource_pack_selection", {{"id", instance("1.20.1", large + "x")}})),
              "1 MiB 이하의 일반 options.txt만 지원합니다.");
    // The explicit length 18 keeps the trailing NUL, which the plain const char* constructor would
    // cut off.
    EXPECT_EQ(sentence(call("resource_pack_selection",
                            {{"id", instance("1.20.1", std::string("resourcePacks:[]\n\0", 18))}})),
              "options.txt 형식을 확인할 수 없습니다.");
    // The literal is split because a hex escape takes every following hex digit and would swallow
    // the "a". Byte E7 followed by "a" is invalid UTF-8, and the sentence ends with glibc's
    // message for EILSEQ.
    EXPECT_EQ(sentence(call("resource_pack_selection",
                            {{"id", instance("1.20.1", "lang:fran\xE7" "ais\nresourcePacks:[]\n")}})),
              "'options.txt' 파일의 문자 형식을 확인해 주세요: Invalid or incomplete multibyte or wide "
              "character");
}

}  // namespace
