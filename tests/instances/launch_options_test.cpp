// Launch-window options through the dispatcher, and the ready-signal line of the game's output.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <nlohmann/json.hpp>

#include "app/guards.hpp"
#include "instances/launch_options.hpp"
#include "worlds/world_fixture.hpp"

using namespace varuno;
namespace vt = varuno::testing;
namespace window = instances::launch_window;
using nlohmann::json;

namespace {

// Drives the launch_options and save_launch_options commands against one stored instance and
// compares each reply with the settings row read straight from storage, then checks the
// ready-signal line matcher on its own. set_game rewrites the instance record, because the version
// and loader decide whether notify may be used. Row and record carry over from step to step inside
// a test, so the steps can't be reordered freely.
const std::string kRowKey = std::string("local-launch-options:") + vt::kInstanceA;

struct LaunchOptions : vt::WorldFixture {
    // Loads the record and writes it back, so fields other than version and loader keep their
    // values. A failed ASSERT here leaves only this helper, and the calling test runs on with the
    // old game.
    void set_game(const std::string& version, const std::string& loader) {
        auto instance = instances::load_instance(core->storage, vt::kInstanceA).value();
        instance.version = version;
        instance.loader = loader;
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    }
    // A key that was never written reads as an empty string, which is how a test tells "nothing
    // stored" from stored defaults.
    std::string row() const { return storage::get_setting(core->storage, kRowKey).value(); }
    app::Reply save(json options) { return call("save_launch_options", {{"options", std::move(options)}}); }
};

// Anchor and monitor are free text on purpose, so the refusal cases can send values such as
// "Center" or "top".
json options(const std::string& monitor, const std::string& anchor, bool notify) {
    return {{"monitor", monitor}, {"anchor", anchor}, {"notify", notify}};
}

}  // namespace

TEST(LaunchOptions, DefaultsAndWhichGamesCanNotify) {
    LaunchOptions f;
    // The pair decides, not either half: fabric gives true with 1.20.1 and false with 1.20.4.
    // Loader names are case-sensitive, and an unknown loader gives false even on 1.21.1, where
    // forge gives true.
    const struct {
        const char* version;
        const char* loader;
        bool can_notify;
    } cases[] = {
        {"1.20.1", "fabric", true},    {"1.20.1", "forge", true},  {"1.20.1", "neoforge", true},
        {"1.21.1", "forge", true},     {"1.20.1", "vanilla", false}, {"1.20.4", "fabric", false},
        {"1.21.1", "Fabric", false},   {"1.21.1", "optifine", false}, {"1.21", "neoforge", false},
    };
    for (const auto& c : cases) {
        f.set_game(c.version, c.loader);
        auto reply = f.call("launch_options", json::object());
        // Compared as text, so the key order and the compact form of the reply count too, not only
        // its values.
        EXPECT_EQ(reply.json, std::string(R"({"options":{"monitor":"","anchor":"center","notify":false},)") +
                                  R"("screens":[],"can_position":false,"can_notify":)" +
                                  (c.can_notify ? "true}" : "false}"))
            << c.version << " " << c.loader;
    }
    // The replies above showed defaults, so these are filled in while reading and never reach the
    // row.
    EXPECT_EQ(f.row(), "") << "reading writes nothing";
    // An unknown instance is refused instead of being answered with the defaults.
    EXPECT_EQ(f.refusal("launch_options", {{"id", vt::kInstanceB}}), storage::kInstanceNotFoundMessage);
}

TEST(LaunchOptions, SaveStoresTheOptionsOrRefusesAndKeepsTheRow) {
    LaunchOptions f;
    f.set_game("1.20.1", "fabric");
    for (const char* anchor : {"center", "left", "right", "bottom_left", "bottom_right"}) {
        auto saved = f.save(options("", anchor, true));
        ASSERT_TRUE(saved.ok) << saved.json;
        EXPECT_EQ(f.row(), R"({"monitor":"","anchor":")" + std::string(anchor) + R"(","notify":true})");
        // A save answers with the full view, screens and can_ flags included, exactly as a read
        // right after it does.
        EXPECT_EQ(json::parse(saved.json), f.ok("launch_options", json::object()));
        EXPECT_EQ(json::parse(saved.json)["options"], json::parse(f.row()));
    }
    // Holds the loop's last save, bottom_right with notify true. Each refusal below must leave
    // this text as it is.
    const auto kept = f.row();

    // The second case breaks two rules at once, a monitor that is not listed and notify on 1.20.4,
    // and expects the monitor sentence, which fixes the order of the checks. An empty monitor
    // passes that check, so the third case gets as far as notify.
    const struct {
        std::string label;
        std::string version;
        json options;
        std::string sentence;  // empty: the argument reader refuses
    } refusals[] = {
        {"a monitor, none listed", "1.20.1", options("HDMI-1", "center", false), std::string(window::sentence::monitor_changed)},
        {"monitor before notify", "1.20.4", options("HDMI-1", "center", true), std::string(window::sentence::monitor_changed)},
        {"notify unsupported", "1.20.4", options("", "left", true), std::string(window::sentence::no_ready_signal)},
        {"anchor in capitals", "1.20.1", options("", "Center", false), ""},
        {"unknown anchor", "1.20.1", options("", "top", false), ""},
        {"notify missing", "1.20.1", {{"monitor", ""}, {"anchor", "left"}}, ""},
    };
    for (const auto& c : refusals) {
        f.set_game(c.version, "fabric");
        auto reply = f.save(c.options);
        EXPECT_FALSE(reply.ok) << c.label;
        // For the argument reader only the failure and the untouched row are checked, not the
        // wording.
        if (!c.sentence.empty()) {
            EXPECT_EQ(reply.json, json(c.sentence).dump()) << c.label;
        }
        EXPECT_EQ(f.row(), kept) << c.label;
    }

    // The stored wish stays when the game changes; the view says it cannot be used.
    f.set_game("1.20.4", "fabric");
    auto view = f.ok("launch_options", json::object());
    EXPECT_EQ(view["options"]["notify"], true);
    EXPECT_EQ(view["can_notify"], false);
    // The same game refuses notify true, so switching it off is the way to save again after a
    // change of version. This save succeeds and replaces the kept row.
    EXPECT_TRUE(f.save(options("", "right", false)).ok) << "notify false always passes";

    // Each guard is raised alone and cleared before the next one, and the options sent are valid,
    // so the sentence can only come from that guard.
    f.core->recovering_runs = 1;
    EXPECT_EQ(f.refusal("save_launch_options", {{"options", options("", "left", false)}}), app::sentence::recovery);
    f.core->recovering_runs = 0;
    f.core->protecting_data.raise();
    EXPECT_EQ(f.refusal("save_launch_options", {{"options", options("", "left", false)}}), app::sentence::protection);
    f.core->protecting_data.lower();

    // A row that does not read blocks reading and saving with the reader's own text.
    ASSERT_TRUE(storage::put_setting(f.core->storage, kRowKey, R"({"monitor":"","anchor":"middle","notify":false})"));
    const auto unreadable = f.refusal("launch_options", json::object());
    EXPECT_NE(unreadable.find("unknown variant `middle`"), std::string::npos) << unreadable;
    // Valid options are refused as well: a save reads the old row first and does not write over
    // one it can't read.
    EXPECT_EQ(f.refusal("save_launch_options", {{"options", options("", "left", false)}}), unreadable);
}

TEST(LaunchOptions, ReadySignalLines) {
    // RE2 reports a bad pattern through ok() and then matches nothing, so without these checks the
    // false cases below would pass for the wrong reason.
    ASSERT_TRUE(window::ready_signal_pattern().ok());
    ASSERT_TRUE(window::ansi_color_pattern().ok());
    // Most false cases differ from an accepted line in one detail: milliseconds need three digits
    // (.789 passes, .78 does not), the day needs two, and the seconds need digits on both sides of
    // a point, so .5 and 1. fail. A trailing line break is accepted, other text after "start" is
    // not. The last check of this test picks the coloured line by its index 5, so new rows belong
    // after it.
    const struct {
        const char* line;
        bool ready;
    } cases[] = {
        {"[12:34:56] [Render thread/WARN] [ModernFix/]: Game took 12.345 seconds to start", true},
        {"[12:34:56.789] [Render thread/WARN] [ModernFix/]: Game took 20 seconds to start", true},
        {"[05Mar2025 12:34:56.789] [Render thread/WARN] [ModernFix/]: Game took 3.5 seconds to start", true},
        {"[12:34:56] [Render thread/WARN][ModernFix/]: Game took 1 seconds to start", true},
        {"[12:34:56] [Render thread] [ModernFix/WARN]: Game took 7.25 seconds to start", true},
        {"\x1b[32m[12:34:56]\x1b[0m \x1b[1;33m[Render thread/WARN]\x1b[0m [ModernFix/]: Game took 4.0 seconds to "
         "start\x1b[m",
         true},
        {"[12:34:56] [Render thread/WARN] [ModernFix/]: Game took 9 seconds to start\r\n", true},
        {"[12:34:56] [Render thread/WARN] [ModernFix/]: Game took 9 seconds to start!", false},
        {"[12:34:56] [Render thread/WARN] [ModernFix/]: Game took 9 seconds to start\n\n x", false},
        {"[Render thread/WARN] [ModernFix/]: Game took 9 seconds to start", false},
        {"x [12:34:56] [Render thread/WARN] [ModernFix/]: Game took 9 seconds to start", false},
        {"[5Mar2025 12:34:56] [Render thread/WARN] [ModernFix/]: Game took 9 seconds to start", false},
        {"[12:34:56.78] [Render thread/WARN] [ModernFix/]: Game took 9 seconds to start", false},
        {"[12:34:56] [Render thread/INFO] [ModernFix/]: Game took 9 seconds to start", false},
        {"[12:34:56] [Render thread/WARN]  [ModernFix/]: Game took 9 seconds to start", false},
        {"[12:34:56] [Render thread][ModernFix/WARN]: Game took 9 seconds to start", false},
        {"[12:34:56] [Render thread/WARN] [ModernFix/]: Game took .5 seconds to start", false},
        {"[12:34:56] [Render thread/WARN] [ModernFix/]: Game took 1. seconds to start", false},
    };
    for (const auto& c : cases) EXPECT_EQ(window::is_ready_signal_line(c.line), c.ready) << c.line;
    // The colour sequences are what hides the line from the pattern itself.
    EXPECT_FALSE(re2::RE2::PartialMatch(cases[5].line, window::ready_signal_pattern()));
}
