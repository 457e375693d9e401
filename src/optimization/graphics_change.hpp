#pragma once
// The graphics change of an instance: reading its options file, rewriting the reviewed values
// into it, and making the change through a protective backup and a verified copy.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "backups/snapshot_record.hpp"
#include "base/result.hpp"
#include "optimization/settings_files.hpp"

namespace varuno::optimization {

inline constexpr std::string_view kOptionsFile = "options.txt";
inline constexpr std::string_view kGraphicsProtectionLabel = "그래픽 최적화 전 보호 백업";

namespace sentence {
inline constexpr std::string_view graphics_backup_missing = "그래픽 백업 파일 누락";
inline constexpr std::string_view settings_changed =
    "백업 준비 중 설정이 변경되었습니다. 다시 확인해 주세요.";
}  // namespace sentence

using OptionValues = std::map<std::string, std::string>;

// Each line keeps its ending; a line whose key (before its first ':') is changed gets the new
// value. No line is added or removed.
std::string collect_option_lines(std::string_view text, const OptionValues& values);

// The reviewed graphics values written into the instance's options file through a protective
// backup; `expected_hash` is the file's SHA-256 at review time. The caller holds the change
// lock and raises the data-protection flag around the call.
Result<backups::Summary> protect_before_graphics_change(const backups::BackupContext& context,
                                                        std::string_view instance_id,
                                                        std::string_view description,
                                                        const backups::BackupProgress& progress,
                                                        std::string_view expected_hash,
                                                        const OptionValues& values);

}  // namespace varuno::optimization
