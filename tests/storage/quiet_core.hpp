#pragma once
// A Core for the data-move kill test and its driver: no desktop opener, no events, and a volume
// with room for any move.
#include <filesystem>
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

}  // namespace varuno::testing
