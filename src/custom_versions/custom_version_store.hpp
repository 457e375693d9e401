#pragma once
// The custom version records in the database, and the lookup every reader of version documents
// asks before it looks anywhere else.

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/record.hpp"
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
inline constexpr std::string_view kImportConsentMessage =
    "버전의 출처와 실행 내용을 확인하고 가져오기에 동의해 주세요.";
inline constexpr std::string_view kNoReviewMessage = "다시 JSON 파일을 선택해 주세요.";
inline constexpr std::string_view kReviewExpiredMessage = "검토 시간이 지났습니다. 파일을 다시 선택해 주세요.";
inline constexpr std::string_view kSourceChangedMessage = "검토 후 원본 파일이 바뀌었습니다. 다시 선택해 주세요.";
inline constexpr std::string_view kImportUnconfirmedMessage = "가져온 버전을 확인할 수 없습니다.";
inline constexpr std::string_view kListSeparator = " · ";

class CustomVersionReviews;

// A stored custom version as an entry of the version picker, shaped like an official one.
struct CustomVersionEntry {
    std::string id;
    std::string label;  // the version's name, " · ", its base
    std::string type = "custom";
    std::string url;
    std::string sha1;
    std::string releaseTime;  // when it was imported

    static constexpr std::string_view record_name = "CustomVersionEntry";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &CustomVersionEntry::id),
                               record::field("label", &CustomVersionEntry::label),
                               record::field("type", &CustomVersionEntry::type),
                               record::field("url", &CustomVersionEntry::url),
                               record::field("sha1", &CustomVersionEntry::sha1),
                               record::field("releaseTime", &CustomVersionEntry::releaseTime));
    }
};

bool is_custom_version_id(std::string_view id);

// The text a custom version's document is stored as, and the reader the lookup reads it back with.
std::string stored_document_text(const nlohmann::json& document);
Result<nlohmann::json> read_stored_document(std::string_view text);

// None for an id that is not a custom version (the caller goes on with the official manifest).
// Otherwise the stored document, after writing its text to versions/<id>/<id>.json, where the
// database row is the only source of truth.
Result<std::optional<nlohmann::json>> load_custom_version(const storage::StoragePaths& paths,
                                                          std::string_view id);

// The stored custom versions, newest first, without the versions of official installations
// (their source hash is their id).
Result<std::vector<CustomVersionEntry>> list_custom_versions(const storage::StoragePaths& paths);

// Stores the reviewed document of review `id` once its source is proven unchanged, and answers
// its entry; a source imported before answers the earlier entry. The review is used up only on
// success. The caller holds the change lock throughout.
Result<CustomVersionEntry> import_reviewed_version(const storage::StoragePaths& paths, CustomVersionReviews& reviews,
                                                   const std::string& id, base::Clock& clock);

}  // namespace varuno::custom_versions
