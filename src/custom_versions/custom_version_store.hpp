#pragma once
// The custom version records in the database, and the lookup every reader of version documents
// asks before it looks anywhere else.

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::custom_versions {

inline constexpr std::string_view kCustomVersionPrefix = "custom-";
// A stored document longer than this is refused at load.
inline constexpr std::size_t kStoredDocumentLimit = 8 * 1024 * 1024;

inline constexpr std::string_view kRecordMissingMessage =
    "가져온 버전 기록이 없거나 손상되었습니다.";
inline constexpr std::string_view kRecordIntegrityMessage =
    "가져온 버전 기록의 무결성을 확인할 수 없습니다.";
inline constexpr std::string_view kRecordMismatchMessage = "버전 기록이 일치하지 않습니다.";

bool is_custom_version_id(std::string_view id);

// versions/<id>/<id>.json under the data root, where every version document is stored, joined by
// the safe-path rule.
Result<std::filesystem::path> version_document_path(const std::filesystem::path& data_root,
                                                    std::string_view id);

// None for an id that is not a custom version (the caller goes on with the official manifest).
// Otherwise the stored document, after writing its text to versions/<id>/<id>.json, where the
// database row is the only source of truth.
Result<std::optional<nlohmann::json>> load_custom_version(const storage::StoragePaths& paths,
                                                          std::string_view id);

}  // namespace varuno::custom_versions
