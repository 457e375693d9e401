#include "instances/launch_options.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>

#include "instances/instance_store.hpp"
#include "storage/store.hpp"

namespace varuno::instances::launch_window {

namespace {

constexpr std::array<std::string_view, 2> kReadySignalVersions = {"1.20.1", "1.21.1"};
constexpr std::array<std::string_view, 3> kReadySignalLoaders = {"forge", "fabric", "neoforge"};

constexpr std::string_view kReadySignalText =
    R"(^\[(?:\d{2}[A-Za-z]{3}\d{4} )?\d{2}:\d{2}:\d{2}(?:\.\d{3})?\] )"
    R"((?:\[Render thread/WARN\] ?\[ModernFix/\]|\[Render thread\] \[ModernFix/WARN\]))"
    R"(: Game took [0-9]+(?:\.[0-9]+)? seconds to start$)";
constexpr std::string_view kAnsiColorText = R"(\x1b\[[0-9;]*m)";
static_assert(kReadySignalText.size() == 190 && kAnsiColorText.size() == 14);

std::string setting_key(std::string_view instance_id) {
    std::string key(kSettingPrefix);
    key += instance_id;
    return key;
}

}  // namespace

bool supports_ready_signal(const Instance& instance) {
    return std::ranges::count(kReadySignalVersions, instance.version) != 0 &&
           std::ranges::count(kReadySignalLoaders, instance.loader) != 0;
}

Result<Options> load_local_launch_options(const storage::StoragePaths& paths, std::string_view instance_id) {
    VARUNO_TRY(stored, storage::get_setting(paths, setting_key(instance_id)));
    if (stored.empty()) return Options{};
    return record::read<Options>(stored);
}

Result<WindowOptionsView> launch_window_options(const storage::StoragePaths& paths, std::string_view instance_id) {
    VARUNO_TRY(instance, load_instance(paths, instance_id));
    VARUNO_TRY(options, load_local_launch_options(paths, instance_id));
    WindowOptionsView view;
    view.options = std::move(options);
    view.can_notify = supports_ready_signal(instance);
    return view;
}

Result<WindowOptionsView> save_window_options(const storage::StoragePaths& paths, std::string_view instance_id,
                                              const Options& options) {
    VARUNO_TRY(view, launch_window_options(paths, instance_id));
    if (!options.monitor.empty() &&
        std::ranges::none_of(view.screens, [&](const ScreenArea& s) { return s.id == options.monitor; }))
        return fail(std::string(sentence::monitor_changed));
    if (options.notify && !view.can_notify) return fail(std::string(sentence::no_ready_signal));
    VARUNO_CHECK(storage::put_setting(paths, setting_key(instance_id), record::write(options)));
    view.options = options;
    return view;
}

const re2::RE2& ready_signal_pattern() {
    static const re2::RE2 pattern(re2::StringPiece(kReadySignalText.data(), kReadySignalText.size()));
    return pattern;
}

const re2::RE2& ansi_color_pattern() {
    static const re2::RE2 pattern(re2::StringPiece(kAnsiColorText.data(), kAnsiColorText.size()));
    return pattern;
}

bool is_ready_signal_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::string plain(line);
    re2::RE2::GlobalReplace(&plain, ansi_color_pattern(), "");
    return re2::RE2::PartialMatch(plain, ready_signal_pattern());
}

}  // namespace varuno::instances::launch_window
