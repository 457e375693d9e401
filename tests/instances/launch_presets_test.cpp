// Launch presets through the dispatcher: the stored row, the save rules, applying a preset to the
// instance record, the shared file and one launch with a preset.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/guards.hpp"
#include "app/install.hpp"
#include "base/uuid.hpp"
#include "instances/launch_presets.hpp"
#include "instances/lifecycle.hpp"
#include "support/recording_dialogs.hpp"
#include "worlds/world_fixture.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
namespace presets = instances::launch_presets;
using nlohmann::json;

namespace {

// Runs the preset commands against one stored instance and follows a preset into the places it can
// reach: the settings row that holds the list, the instance record, an exported file and the copy
// handed to a launch. Saving and removing rewrite the row, applying changes the record, and a
// launch with a preset changes neither. The fixture stores the instance with the fixed revision
// kRevision, which apply must quote until its first success replaces it. Refusals are mostly
// followed by a second look at the row or record to show that nothing was written.
constexpr const char* kRevision = "2025-01-01T00:00:00+00:00";
const std::string kRowKey = std::string("launch-presets:") + vt::kInstanceA;

// The defaults lie inside all the limits, so a case that changes one value can only be refused for
// that value.
json options(std::uint32_t memory = 4096, std::uint32_t width = 1280, std::uint32_t height = 720) {
    return {{"memory_mb", memory}, {"java_path", "/opt/java/bin/java"}, {"jvm_args", {"-XX:+UseG1GC"}},
            {"width", width},      {"height", height},                  {"fullscreen", true}};
}
// The instance as options() with these numbers leave it.
instances::Instance with_options(instances::Instance instance, std::uint32_t memory, std::uint32_t width,
                                 std::uint32_t height) {
    // Only the six settings a preset carries are set here. Name, loader, notes and launch behavior
    // stay, so comparing whole records also catches a field that should not have been touched.
    instance.memory_mb = memory;
    instance.java_path = "/opt/java/bin/java";
    // The list is replaced, not extended: the fixture's -Dkeep=1 is gone after a preset is used.
    instance.jvm_args = {"-XX:+UseG1GC"};
    instance.display.width = width;
    instance.display.height = height;
    instance.display.fullscreen = true;
    return instance;
}
// An empty id asks the save command for a new preset, and any other id must name a stored one to
// replace.
json preset(const std::string& name, json opts = options(), const std::string& id = "") {
    return {{"id", id}, {"name", name}, {"options", opts}};
}

struct Presets : vt::WorldFixture {
    // Passed only to the export calls. It records each dialog opened, and while answer is unset it
    // behaves like a user who cancels.
    std::shared_ptr<vt::RecordingDialogs> dialogs = std::make_shared<vt::RecordingDialogs>();

    Presets() {
        auto instance = stored();
        instance.name = "Survival";
        instance.loader = "fabric";
        instance.loader_version = "0.16.0";
        // Java path, memory and JVM arguments differ from those in options(), so a setting that
        // apply fails to copy shows up in the comparison.
        instance.java_path = "/usr/bin/java";
        instance.memory_mb = 2048;
        instance.jvm_args = {"-Dkeep=1"};
        // Presets don't carry these two display fields, which sit beside width, height and
        // fullscreen and have to survive an apply.
        instance.display.notes = "notes";
        instance.display.launch_behavior = "hide";
        instance.created_at = instance.updated_at = kRevision;
        // EXPECT, because GoogleTest's ASSERT macros return from the function and can't be used in
        // a constructor.
        EXPECT_TRUE(instances::upsert_instance(core->storage, instance));
    }
    // Reads from storage on every call, so a test sees what a command really wrote and not an
    // older copy.
    instances::Instance stored() const { return instances::load_instance(core->storage, vt::kInstanceA).value(); }
    std::string row() const { return storage::get_setting(core->storage, kRowKey).value(); }
    // The id of a newly saved preset (the last of the answer).
    std::string save_new(const std::string& name, json opts = options()) {
        auto list = ok("save_launch_preset", {{"preset", preset(name, opts)}});
        // Counts on new presets going to the end of the list. The empty check keeps back() from
        // being called on an empty array when the save has failed.
        return list.empty() ? "" : list.back()["id"].get<std::string>();
    }
    // "null" after a success, else the refusal's sentence.
    std::string apply(const std::string& preset_id, const std::string& revision, bool accepted = true) {
        auto reply = call("apply_launch_preset",
                          {{"preset", preset_id}, {"updatedAt", revision}, {"accepted", accepted}});
        // A refusal arrives as a JSON string, so parsing it strips the quotes and lets callers
        // compare it with the plain sentence.
        return reply.ok ? reply.json : json::parse(reply.json).get<std::string>();
    }
};

std::string fixture(const std::string& name) {
    return vt::read_file(fs::path(VARUNO_SOURCE_DIR) / "tests/fixtures/launch-preset" / name);
}

}  // namespace

TEST(LaunchPresets, SaveReplaceAndRemoveRewriteTheWholeRowInListOrder) {
    Presets f;
    EXPECT_EQ(f.ok("list_launch_presets", json::object()), json::array());
    // A row that was never written lists as empty, and listing does not create it.
    EXPECT_EQ(f.row(), "");

    // The outer spaces are dropped on saving while the one between the words stays, as the name
    // check below shows.
    auto saved = f.call("save_launch_preset", {{"preset", preset("  빠른 실행 ")}});
    ASSERT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(f.row(), saved.json) << "the row is the compact list the command answers";
    auto list = json::parse(saved.json);
    ASSERT_EQ(list.size(), 1u);
    const std::string first = list[0]["id"];
    // 36 characters is a UUID with its hyphens. Lower case is checked separately, since parsing
    // alone need not tell the two cases apart.
    EXPECT_EQ(first.size(), 36u);
    EXPECT_TRUE(base::parse_uuid(first));
    EXPECT_TRUE(std::ranges::none_of(first, [](char c) { return c >= 'A' && c <= 'Z'; }));
    EXPECT_EQ(list[0]["name"], "빠른 실행");
    EXPECT_EQ(list[0]["options"], options());

    const auto second = f.save_new("둘째");
    const auto third = f.save_new("셋째");
    // Saving with a known id overwrites in place: the preset keeps its id and position 0, and the
    // list still has three entries.
    auto replaced = f.ok("save_launch_preset", {{"preset", preset("첫째", options(8192), first)}});
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[0]["id"], first);
    EXPECT_EQ(replaced[0]["name"], "첫째");
    EXPECT_EQ(replaced[0]["options"]["memory_mb"], 8192);
    EXPECT_EQ(f.ok("list_launch_presets", json::object()), replaced);

    const auto before = f.row();
    // An id that matches nothing is refused and does not fall back to adding a preset under that
    // id.
    EXPECT_EQ(f.refusal("save_launch_preset", {{"preset", preset("x", options(), "not-a-preset")}}),
              presets::sentence::nothing_to_replace);
    EXPECT_EQ(f.refusal("remove_launch_preset", {{"preset", "not-a-preset"}}), presets::sentence::nothing_to_remove);
    EXPECT_EQ(f.row(), before);

    auto rest = f.ok("remove_launch_preset", {{"preset", second}});
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0]["id"], first);
    EXPECT_EQ(rest[1]["id"], third);
    f.ok("remove_launch_preset", {{"preset", first}});
    EXPECT_EQ(f.ok("remove_launch_preset", {{"preset", third}}), json::array());
    // Removing the last preset leaves an empty list in the row, not the empty text of a row never
    // written.
    EXPECT_EQ(f.row(), "[]");
}

TEST(LaunchPresets, SaveRulesInTheirOrder) {
    Presets f;
    // Takes opts by value, so every case changes its own copy of valid options.
    auto with = [](const char* key, json value, json opts = options()) {
        opts[key] = std::move(value);
        return opts;
    };
    // 80 of these syllables take 240 bytes in UTF-8, so passing shows that the name limit counts
    // characters. The next case adds one letter and fails at 81.
    std::string korean_80;
    for (int i = 0; i < 80; ++i) korean_80 += "가";
    const std::string pass;  // no refusal
    const std::string bad_memory(instances::sentence::bad_memory);
    const std::string bad_screen(presets::sentence::bad_screen);
    const std::string bad_java(presets::sentence::bad_java_path);
    const std::string bad_jvm(presets::sentence::bad_jvm_arguments);
    const std::string bad_name(presets::sentence::bad_name);
    json args_64 = json::array(), args_65 = json::array();
    for (int i = 0; i < 64; ++i) args_64.push_back("-Dk" + std::to_string(i) + "=v");
    // Copied from the list of 64 plus one more, so only the count separates the passing case from
    // the refused one.
    args_65 = args_64;
    args_65.push_back("-Dlast=v");
    // Limits are tested in pairs, the last value that passes and the first that fails. The Java
    // path and argument limits count bytes: "-D" plus 4094 letters makes 4096 and passes. Cases
    // with two errors fix the order: memory comes before screen size, and the length of every
    // argument is checked before any argument is judged by its meaning, so -Xmx8G followed by one
    // of 4097 bytes gets the general sentence.
    const struct {
        std::string label;
        json preset;
        std::string sentence;
    } cases[] = {
        {"80 Korean syllables", preset(korean_80), pass},
        {"81 characters", preset(korean_80 + "a"), bad_name},
        {"only spaces", preset(" \u3000 "), bad_name},
        {"a tab inside", preset("a\tb"), bad_name},
        {"a C1 control", preset("a\u0085b"), bad_name},
        {"memory 512", preset("m", options(512)), pass},
        {"memory 65536", preset("m", options(65536)), pass},
        {"memory 511", preset("m", options(511)), bad_memory},
        {"memory 65537", preset("m", options(65537)), bad_memory},
        {"640x360", preset("s", options(4096, 640, 360)), pass},
        {"7680x4320", preset("s", options(4096, 7680, 4320)), pass},
        {"width 639", preset("s", options(4096, 639, 720)), bad_screen},
        {"height 4321", preset("s", options(4096, 1280, 4321)), bad_screen},
        {"memory and size wrong", preset("s", options(511, 639, 720)), bad_memory},
        {"empty Java path", preset("j", with("java_path", "")), pass},
        {"Java path of 32768 bytes", preset("j", with("java_path", std::string(32768, 'j'))), pass},
        {"Java path of 32769 bytes", preset("j", with("java_path", std::string(32769, 'j'))), bad_java},
        {"Java path with DEL", preset("j", with("java_path", "/bin/java\x7f")), bad_java},
        {"64 JVM arguments", preset("a", with("jvm_args", args_64)), pass},
        {"65 JVM arguments", preset("a", with("jvm_args", args_65)), bad_jvm},
        {"argument of 4096 bytes", preset("a", with("jvm_args", {"-D" + std::string(4094, 'a')})), pass},
        {"argument of 4097 bytes", preset("a", with("jvm_args", {"-D" + std::string(4095, 'a')})), bad_jvm},
        {"memory argument", preset("a", with("jvm_args", {"-Xmx8G"})), std::string(instances::sentence::bad_jvm_argument)},
        {"too long before refused", preset("a", with("jvm_args", {"-Xmx8G", std::string(4097, 'a')})), bad_jvm},
    };
    for (const auto& c : cases) {
        // Read anew for each case, because every passing case adds a preset and the row grows
        // during the loop.
        const auto before = f.row();
        auto reply = f.call("save_launch_preset", {{"preset", c.preset}});
        if (c.sentence.empty()) {
            EXPECT_TRUE(reply.ok) << c.label << ": " << reply.json;
        } else {
            EXPECT_EQ(reply.json, json(c.sentence).dump()) << c.label;
            EXPECT_EQ(f.row(), before) << c.label;
        }
    }
    // The argument reader: every member required, numbers non-negative and within 32 bits.
    auto no_fullscreen = options();
    no_fullscreen.erase("fullscreen");
    // 4294967296 is one more than 32 bits can hold. The last entry has no id at all, which is
    // refused even though an empty id is fine.
    for (const auto& bad : {preset("x", no_fullscreen), preset("x", with("memory_mb", -1)),
                            preset("x", with("width", 4294967296LL)), json{{"name", "x"}, {"options", options()}}})
        EXPECT_FALSE(f.call("save_launch_preset", {{"preset", bad}}).ok) << bad.dump();
}

TEST(LaunchPresets, AnUnreadableRowFailsEveryPresetCommandAndStays) {
    Presets f;
    // Valid JSON, but the options lack every member except memory_mb. One such entry makes the
    // whole list unreadable; it is not skipped.
    const std::string broken = R"([{"id":"a","name":"n","options":{"memory_mb":4096}}])";
    // Two complete lists in a row: the reader has to reach the end of the text and not stop after
    // the first valid value.
    const std::string trailing = "[] []";
    for (const auto& text : {broken, trailing}) {
        ASSERT_TRUE(storage::put_setting(f.core->storage, kRowKey, text));
        const std::string unreadable(presets::sentence::unreadable_row);
        EXPECT_EQ(f.refusal("list_launch_presets", json::object()), unreadable);
        EXPECT_EQ(f.refusal("save_launch_preset", {{"preset", preset("n")}}), unreadable);
        EXPECT_EQ(f.refusal("remove_launch_preset", {{"preset", "a"}}), unreadable);
        EXPECT_EQ(f.apply("a", kRevision), unreadable);
        EXPECT_EQ(f.refusal("export_launch_preset", {{"preset", "a"}}, f.dialogs), unreadable);
        // No command repairs, clears or replaces the text, so whatever it holds can still be
        // recovered by hand.
        EXPECT_EQ(f.row(), text);
    }
    // Export reads the row before it opens a dialog, so nobody is asked for a place when there is
    // nothing to write.
    EXPECT_TRUE(f.dialogs->opened.empty());
    EXPECT_EQ(f.refusal("list_launch_presets", {{"id", vt::kInstanceB}}), storage::kInstanceNotFoundMessage);
}

TEST(LaunchPresets, ApplyNeedsConsentAndTheRevisionTheUserSaw) {
    Presets f;
    const auto id = f.save_new("고사양", options(6144, 1920, 1080));
    // Taken after the preset was saved and before any apply, as the baseline for both the refusals
    // and the success.
    const auto original = f.stored();
    const std::string not_accepted(presets::sentence::not_accepted);

    f.core->recovering_runs = 1;
    EXPECT_EQ(f.apply(id, kRevision, false), not_accepted) << "consent comes before every guard";
    // The guards are tried one at a time with valid consent, preset and revision, so each sentence
    // has a single cause. Every guard is released before the next step.
    EXPECT_EQ(f.apply(id, kRevision), app::sentence::recovery);
    f.core->recovering_runs = 0;
    f.core->protecting_data.raise();
    EXPECT_EQ(f.apply(id, kRevision), app::sentence::protection);
    f.core->protecting_data.lower();
    {
        // Apply has to answer with the busy sentence while this scope holds the lock. A call that
        // waited for it would never return, since the lock is released only after the call.
        std::lock_guard held(f.core->guard_lock);
        EXPECT_EQ(f.apply(id, kRevision), app::guard_busy_sentence(*f.core));
    }
    // The map's value names the instance that is running; the key is just a label for the run.
    f.core->running_games.value["run"] = vt::kInstanceA;
    EXPECT_EQ(f.apply(id, kRevision), app::sentence::busy_instance);
    f.core->running_games.value.clear();
    // The revision sent differs from the stored updated_at, which means the record changed after
    // the user looked at it.
    EXPECT_EQ(f.apply(id, "2024-12-31T00:00:00+00:00"), presets::sentence::instance_changed);
    EXPECT_EQ(f.apply("missing", kRevision), presets::sentence::no_such_preset);
    // Compares the whole record, updated_at included, so none of the refusals above may even touch
    // the time.
    EXPECT_EQ(f.stored(), original);

    EXPECT_EQ(f.apply(id, kRevision), "null");
    auto expected = with_options(original, 6144, 1920, 1080);
    const auto applied = f.stored();
    EXPECT_NE(applied.updated_at, kRevision);
    EXPECT_TRUE(record::parse_time(applied.updated_at));
    // The new time can't be known beforehand. It is checked for being changed and readable, then
    // copied over so that the rest can be compared in one step.
    expected.updated_at = applied.updated_at;
    EXPECT_EQ(applied, expected);
    EXPECT_EQ(f.apply(id, kRevision), presets::sentence::instance_changed) << "the old revision is stale now";
}

TEST(LaunchPresets, ExportWritesTheSharedFileOnlyWhenAPlaceIsChosen) {
    Presets f;
    // Quotes, a backslash, Korean text and outer spaces in one name put both trimming and JSON
    // escaping to work in the exported file.
    const auto id = f.save_new("  고성능 \"1080p\" C:\\게임 ", options(6144, 1920, 1080));
    const auto out = f.dir / "preset.json";

    // Cancelling the dialog is a normal answer of false, not a refusal, and leaves no file behind.
    EXPECT_EQ(f.ok("export_launch_preset", {{"preset", id}}, f.dialogs), false);
    EXPECT_EQ(f.dialogs->opened, std::vector<std::string>{"공유용 실행 프리셋 저장|JSON|json|varuno-launch-preset.json"});
    EXPECT_FALSE(fs::exists(out));

    f.dialogs->answer = out;
    vt::write_file(out, std::string(1000, 'x'));  // an existing file is truncated
    EXPECT_EQ(f.ok("export_launch_preset", {{"preset", id}}, f.dialogs), true);
    // Compared as text with the stored fixture, so leftover x characters, a different key order or
    // other spacing would fail.
    EXPECT_EQ(vt::read_file(out), fixture("exported.json"));

    EXPECT_EQ(f.refusal("export_launch_preset", {{"preset", "missing"}}, f.dialogs), presets::sentence::no_such_preset);
    // The two dialogs are the cancelled one and the successful one; the preset is looked up before
    // a third could open.
    EXPECT_EQ(f.dialogs->opened.size(), 2u) << "no dialog for a missing preset";
    // The parent folder is missing. Export does not create it and passes on the system's own text
    // for ENOENT.
    f.dialogs->answer = f.dir / "no-such-folder" / "preset.json";
    EXPECT_EQ(f.refusal("export_launch_preset", {{"preset", id}}, f.dialogs), os_error_text(ENOENT));

    // A row written by hand may hold what the save rules refuse; the file is still valid JSON.
    const std::string odd = "tab\there \x01 \"q\" \\ \xc2\x85";
    presets::Preset stored{"b", odd, {4096, "", {}, 1280, 720, false}};
    ASSERT_TRUE(storage::put_setting(f.core->storage, kRowKey, record::write(std::vector{stored})));
    f.dialogs->answer = out;
    EXPECT_EQ(f.ok("export_launch_preset", {{"preset", "b"}}, f.dialogs), true);
    auto written = json::parse(vt::read_file(out));
    EXPECT_EQ(written["name"], odd);
    // The whole object is compared, so a Java path or JVM arguments among the shared options would
    // fail here.
    EXPECT_EQ(written["options"], json::parse(R"({"fullscreen":false,"height":720,"memory_mb":4096,"width":1280})"));
}

TEST(LaunchPresets, OneLaunchUsesThePresetOnItsCopyOnly) {
    Presets f;
    fs::create_directories(f.game());
    std::vector<instances::Instance> handed;
    // Stands in for the real launch task and keeps the instance it is given, so no game starts and
    // the copy can be inspected.
    f.core->services.launch_task = [&](std::shared_ptr<app::Core>, std::string, bool, instances::Instance copy) {
        handed.push_back(std::move(copy));
    };
    // A stored preset is checked again before it is used; nothing is queued then.
    presets::Preset low{"low", "low", {100, "", {}, 1280, 720, false}};
    // Written straight to storage, because saving would refuse 100 MB, which is below the minimum
    // of 512.
    ASSERT_TRUE(storage::put_setting(f.core->storage, kRowKey, record::write(std::vector{low})));
    auto refused = app::install_instance_body(f.core, vt::kInstanceA, true, false, std::string("low"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, instances::sentence::bad_memory);
    EXPECT_TRUE(handed.empty());
    // Empties the list again so that the next part works with a valid preset only.
    ASSERT_TRUE(storage::put_setting(f.core->storage, kRowKey, "[]"));

    const auto id = f.save_new("한 번", options(8192, 2560, 1440));
    const auto stored = f.stored();
    const auto row = f.row();

    auto job = app::install_instance_body(f.core, vt::kInstanceA, true, false, id);
    ASSERT_TRUE(job) << job.error().message;
    ASSERT_EQ(handed.size(), 1u);
    // The copy equals the stored record plus the six preset settings. Its updated_at is the old
    // one, as using a preset for a launch is not an edit.
    EXPECT_EQ(handed[0], with_options(stored, 8192, 2560, 1440));
    // The 8192 MB apply to this launch alone; the next one without a preset starts from the stored
    // 2048 again.
    EXPECT_EQ(f.stored(), stored);
    EXPECT_EQ(f.row(), row);
}

TEST(LaunchPresets, TheRowsOfADeletedInstanceStay) {
    Presets f;
    f.save_new("남는 프리셋");
    // Adds a second kind of row for the same instance, since both are keyed by its id and both
    // have to outlast it.
    f.ok("save_launch_options", {{"options", {{"monitor", ""}, {"anchor", "left"}, {"notify", false}}}});
    const auto presets_row = f.row();
    const auto options_key = std::string("local-launch-options:") + vt::kInstanceA;
    const auto options_row = storage::get_setting(f.core->storage, options_key).value();

    EXPECT_TRUE(f.ok("delete_instance", {{"confirmed", true}}).is_null());
    // The commands refuse a deleted instance before they get to its presets, so the rows can only
    // be checked through storage.
    EXPECT_EQ(f.refusal("list_launch_presets", json::object()), storage::kInstanceNotFoundMessage);
    EXPECT_EQ(f.row(), presets_row);
    EXPECT_EQ(storage::get_setting(f.core->storage, options_key).value(), options_row);
}
