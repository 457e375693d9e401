#pragma once
// A Core for the kill tests and their drivers: no desktop opener, no events, and a volume with
// room for any move.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/core.hpp"

namespace varuno::testing {

struct QuietApp : app::AppHandle {
    void emit(std::string_view, std::string) override {}
};

inline app::CoreOptions quiet_options() {
    app::CoreOptions options;
    options.opener = [](const std::filesystem::path&) -> Status { return {}; };
    options.volume_space = [](const std::filesystem::path&) {
        return std::optional<storage::VolumeSpace>({1ull << 41, 1ull << 40});
    };
    return options;
}

// A driver's Core on `root` that kills the process the `nth` time it reaches `step`; null, with
// the reason on stderr, when it cannot start.
inline std::shared_ptr<app::Core> start_killed_core(const std::filesystem::path& root,
                                                    app::CoreOptions options, std::string step,
                                                    int nth) {
    options.on_step = [step = std::move(step), nth, seen = 0](
                          std::string_view at, const std::filesystem::path&) mutable {
        if (at == step && ++seen == nth) ::raise(SIGKILL);
    };
    auto core = app::Core::create(root, std::move(options));
    if (!core) {
        std::fprintf(stderr, "%s\n", core.error().message.c_str());
        return nullptr;
    }
    return *core;
}

}  // namespace varuno::testing
