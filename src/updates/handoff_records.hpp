#pragma once
// The hand-off files of a launcher update: the updating side (outside this program) and the
// started launcher talk only through these small records under the data root.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::updates {

inline constexpr std::size_t kRecordFileLimit = 131'072;
inline constexpr const char* kUpdateLinkSentence = "업데이트 경로에 링크를 사용할 수 없습니다.";
inline constexpr const char* kPendingFileName = ".launcher-update-pending.json";
inline constexpr const char* kStartErrorFileName = "update-start-error.json";

// One apply attempt.
struct Reference {
    std::string package;
    std::string attempt;
    bool operator==(const Reference&) const = default;

    static constexpr std::string_view record_name = "Reference";
    static constexpr bool closed = true;
    static constexpr auto fields() {
        return std::make_tuple(record::field("package", &Reference::package),
                               record::field("attempt", &Reference::attempt));
    }
};

enum class UpdatePhase { prepared, replacing, probation, committed, restoring, rolled_back };

}  // namespace varuno::updates

template <>
struct varuno::record::enum_words<varuno::updates::UpdatePhase> {
    using P = varuno::updates::UpdatePhase;
    static constexpr std::string_view name = "UpdatePhase";
    static constexpr std::array<std::pair<P, std::string_view>, 6> words{
        {{P::prepared, "prepared"},
         {P::replacing, "replacing"},
         {P::probation, "probation"},
         {P::committed, "committed"},
         {P::restoring, "restoring"},
         {P::rolled_back, "rolled_back"}}};
};

namespace varuno::updates {

// The updating side's journal of one attempt; only `reference` and `phase` are used here.
struct Journal {
    Reference reference;
    UpdatePhase phase = UpdatePhase::prepared;
    std::string target;
    std::string previous_version;
    std::string version;
    std::string old_app;
    std::string old_db;
    std::string db_content;
    std::int64_t created = 0;
    std::optional<std::string> acceptance;

    static constexpr std::string_view record_name = "Journal";
    static constexpr bool closed = true;
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("reference", &Journal::reference),
            record::field("phase", &Journal::phase), record::field("target", &Journal::target),
            record::field("previous_version", &Journal::previous_version),
            record::field("version", &Journal::version),
            record::field("old_app", &Journal::old_app), record::field("old_db", &Journal::old_db),
            record::field("db_content", &Journal::db_content),
            record::field("created", &Journal::created),
            record::field("acceptance", &Journal::acceptance));
    }
};

// An open hand-off as the start-up hands it over.
struct PendingUpdate {
    std::filesystem::path root;
    Reference reference;
    std::optional<std::string> note;
    bool recovery_start = false;
};

// updates/<package>/apply/<attempt> under the root; both must be UUID texts. Nothing is created.
Result<std::filesystem::path> update_record_path(const Reference& reference,
                                                 const std::filesystem::path& root);
Result<std::filesystem::path> update_journal_path(const std::filesystem::path& root,
                                                  const Reference& reference);
// The page has loaded: the attempt's reference written into its apply folder.
Status frontend_ready_marker(const PendingUpdate& pending);

Result<Reference> read_reference_file(const std::filesystem::path& path);
Result<Journal> read_update_journal(const std::filesystem::path& path);
// The pending record under the root, or none when there is no such file.
Result<std::optional<Reference>> read_pending_update(const std::filesystem::path& root);

// Atomic replacement through a fresh ".record-<uuid>.tmp" beside the target.
Status write_update_reference(const std::filesystem::path& path, const Reference& reference);
Status write_update_text(const std::filesystem::path& path, std::string_view text);

// The canonical path, refused when it or any ancestor is a symbolic link.
Result<std::filesystem::path> check_executable_path(const std::filesystem::path& path);

}  // namespace varuno::updates
