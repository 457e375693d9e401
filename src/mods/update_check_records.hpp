#pragma once
// What an update check tells the page: one file's answer, and one row of the whole folder's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"

namespace varuno::mods {

struct UpdateInfo {
    std::string current_version{};
    std::string latest_version{};
    std::string version_id{};
    bool available = false;
    bool install_allowed = false;
    std::string current_channel{};
    std::string channel{};
    std::string game_version{};
    std::string loader{};
    std::string file_name{};
    std::string changelog{};
    std::uint64_t added_dependencies = 0;
    std::uint64_t removed_dependencies = 0;
    std::vector<std::string> warnings{};

    static constexpr std::string_view record_name = "UpdateInfo";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("current_version", &UpdateInfo::current_version),
            record::field("latest_version", &UpdateInfo::latest_version),
            record::field("version_id", &UpdateInfo::version_id),
            record::field("available", &UpdateInfo::available),
            record::field("install_allowed", &UpdateInfo::install_allowed),
            record::field("current_channel", &UpdateInfo::current_channel),
            record::field("channel", &UpdateInfo::channel),
            record::field("game_version", &UpdateInfo::game_version),
            record::field("loader", &UpdateInfo::loader),
            record::field("file_name", &UpdateInfo::file_name),
            record::field("changelog", &UpdateInfo::changelog),
            record::field("added_dependencies", &UpdateInfo::added_dependencies),
            record::field("removed_dependencies", &UpdateInfo::removed_dependencies),
            record::field("warnings", &UpdateInfo::warnings));
    }
};

// Exactly one of `info`, `error` and `skipped` is set.
struct UpdateCheckResult {
    std::string file_name{};
    std::optional<UpdateInfo> info{};
    std::optional<std::string> error{};
    std::optional<std::string> skipped{};

    static constexpr std::string_view record_name = "UpdateCheckResult";
    static constexpr auto fields() {
        return std::make_tuple(record::field("file_name", &UpdateCheckResult::file_name),
                               record::field("info", &UpdateCheckResult::info),
                               record::field("error", &UpdateCheckResult::error),
                               record::field("skipped", &UpdateCheckResult::skipped));
    }
};

}  // namespace varuno::mods
