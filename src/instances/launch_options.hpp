#pragma once
// Launch-window options of an instance, kept under the settings key
// "local-launch-options:<instance id>": where the game window would be placed, and whether the
// launcher tells the user once the game has finished loading. This system never moves the game
// window: it lists no monitors and accepts only an empty one. The ready notice watches the game's
// output for the start-up time line that the ModernFix mod writes. No guard and no lock here;
// the command layer adds both.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace re2 {
class RE2;
}

namespace varuno::instances::launch_window {

inline constexpr std::string_view kSettingPrefix = "local-launch-options:";

namespace sentence {
inline constexpr std::string_view monitor_changed = "모니터 연결 상태가 바뀌었습니다. 다시 선택해 주세요.";
inline constexpr std::string_view no_ready_signal = "준비 신호를 지원하지 않는 버전입니다.";
}  // namespace sentence

enum class Anchor { center, left, right, bottom_left, bottom_right };

}  // namespace varuno::instances::launch_window

template <>
struct varuno::record::enum_words<varuno::instances::launch_window::Anchor> {
    using Anchor = varuno::instances::launch_window::Anchor;
    static constexpr std::string_view name = "Anchor";
    static constexpr std::array<std::pair<Anchor, std::string_view>, 5> words{{{Anchor::center, "center"},
                                                                              {Anchor::left, "left"},
                                                                              {Anchor::right, "right"},
                                                                              {Anchor::bottom_left, "bottom_left"},
                                                                              {Anchor::bottom_right, "bottom_right"}}};
};

namespace varuno::instances::launch_window {

struct Options {
    std::string monitor;  // empty: no placement
    Anchor anchor = Anchor::center;
    bool notify = false;

    bool operator==(const Options&) const = default;

    static constexpr std::string_view record_name = "Options";
    static constexpr auto fields() {
        return std::make_tuple(record::field("monitor", &Options::monitor), record::field("anchor", &Options::anchor),
                               record::field("notify", &Options::notify));
    }
};

// One monitor's work area.
struct ScreenArea {
    std::string id;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    static constexpr std::string_view record_name = "ScreenArea";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &ScreenArea::id), record::field("x", &ScreenArea::x),
                               record::field("y", &ScreenArea::y), record::field("width", &ScreenArea::width),
                               record::field("height", &ScreenArea::height));
    }
};

struct WindowOptionsView {
    Options options;
    std::vector<ScreenArea> screens;  // always empty here
    bool can_position = false;        // always false here
    bool can_notify = false;

    static constexpr std::string_view record_name = "WindowOptionsView";
    static constexpr auto fields() {
        return std::make_tuple(record::field("options", &WindowOptionsView::options),
                               record::field("screens", &WindowOptionsView::screens),
                               record::field("can_position", &WindowOptionsView::can_position),
                               record::field("can_notify", &WindowOptionsView::can_notify));
    }
};

// Whether the instance's game version and loader write the ready line.
bool supports_ready_signal(const Instance& instance);

// The stored options, the defaults when none are stored; a stored row that does not read fails
// with the reader's text.
Result<Options> load_local_launch_options(const storage::StoragePaths& paths, std::string_view instance_id);
Result<WindowOptionsView> launch_window_options(const storage::StoragePaths& paths, std::string_view instance_id);
// Checks the new options against the view and stores them; the instance record is not touched.
Result<WindowOptionsView> save_window_options(const storage::StoragePaths& paths, std::string_view instance_id,
                                              const Options& options);

// Compiled once for the whole process and shared by every game's output readers.
const re2::RE2& ready_signal_pattern();
const re2::RE2& ansi_color_pattern();
// One output line of the game, without its trailing line breaks and colour sequences, against
// the ready pattern.
bool is_ready_signal_line(std::string_view line);

}  // namespace varuno::instances::launch_window
