#pragma once
// What an update check of installed mods answers: one file's finding and, for the check of a
// whole folder, one row per file. The checks and the planning that reuses them share these.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"

namespace varuno::mods {

inline constexpr std::string_view kNoChangelog = "제작자가 변경사항을 제공하지 않았습니다.";
inline constexpr std::string_view kUpdateCheckWarning =
    "게임 버전·로더와 공식 배포 정보를 확인했습니다. 다른 모드와의 실행 호환성은 별도 확인이 "
    "필요합니다.";

// The newest allowed release for one installed catalog mod, against the installed one.
struct UpdateInfo {
    std::string current_version{};
    std::string latest_version{};
    std::string version_id{};
    bool available = false;
    bool install_allowed = false;  // false under the policy "notify"
    std::string current_channel{};
    std::string channel{};  // "release", "beta" or "alpha"
    std::string game_version{};
    std::string loader{};
    std::string file_name{};  // the file an update would install
    std::string changelog{};
    std::uint64_t added_dependencies = 0;
    std::uint64_t removed_dependencies = 0;
    std::vector<std::string> warnings{};

    bool operator==(const UpdateInfo&) const = default;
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

// One file of a folder's update check: exactly one of `info`, `error` and `skipped` is set.
struct UpdateCheckResult {
    std::string file_name{};
    std::optional<UpdateInfo> info{};
    std::optional<std::string> error{};    // the file's failure sentence
    std::optional<std::string> skipped{};  // why the file was left out of the check

    bool operator==(const UpdateCheckResult&) const = default;
    static constexpr std::string_view record_name = "UpdateCheckResult";
    static constexpr auto fields() {
        return std::make_tuple(record::field("file_name", &UpdateCheckResult::file_name),
                               record::field("info", &UpdateCheckResult::info),
                               record::field("error", &UpdateCheckResult::error),
                               record::field("skipped", &UpdateCheckResult::skipped));
    }
};

}  // namespace varuno::mods
