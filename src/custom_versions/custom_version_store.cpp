#include "custom_versions/custom_version_store.hpp"

#include <filesystem>
#include <string>

#include "base/record.hpp"
#include "base/uuid.hpp"
#include "custom_versions/custom_version_review.hpp"
#include "minecraft/stored_version.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/safe_path.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/sqlite.hpp"

namespace varuno::custom_versions {

namespace {

// The entry with `id` among the listed versions, if there is one.
Result<std::optional<CustomVersionEntry>> listed_entry(const storage::StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(entries, list_custom_versions(paths));
    for (CustomVersionEntry& entry : entries)
        if (entry.id == id) return std::optional<CustomVersionEntry>(std::move(entry));
    return std::optional<CustomVersionEntry>{};
}

// The entry of the version imported earlier from the same source bytes; none on any failure.
std::optional<CustomVersionEntry> earlier_import(const storage::StoragePaths& paths, const std::string& source_sha256) {
    auto db = storage::open_database(paths);
    if (!db) return std::nullopt;
    auto stmt = db->prepare("SELECT id FROM custom_versions WHERE source_sha256=?1");
    if (!stmt || !stmt->bind_text(1, source_sha256)) return std::nullopt;
    auto row = stmt->step();
    if (!row || !*row) return std::nullopt;
    auto id = stmt->text_column(0);
    if (!id) return std::nullopt;
    auto entry = listed_entry(paths, *id);
    return entry ? std::move(*entry) : std::nullopt;
}

}  // namespace

std::string stored_document_text(const nlohmann::json& document) {
    return document.dump();
}

Result<nlohmann::json> read_stored_document(std::string_view text) {
    return record::read<nlohmann::json>(text);
}

bool is_custom_version_id(std::string_view id) {
    return id.starts_with(kCustomVersionPrefix);
}

Result<std::optional<nlohmann::json>> load_custom_version(const storage::StoragePaths& paths,
                                                          std::string_view id) {
    if (!is_custom_version_id(id)) return std::optional<nlohmann::json>{};
    VARUNO_CHECK(base::parse_uuid(id.substr(kCustomVersionPrefix.size())));

    // The shared opener waits out a concurrent writer instead of reading it as a damaged record.
    VARUNO_TRY(db, storage::open_database(paths));
    auto stmt = db.prepare("SELECT json,sha256 FROM custom_versions WHERE id=?1");
    if (!stmt || !stmt->bind_text(1, id)) return fail(std::string(kRecordMissingMessage));
    auto row = stmt->step();
    if (!row || !*row) return fail(std::string(kRecordMissingMessage));
    auto json_text = stmt->text_column(0);
    auto sha256 = stmt->text_column(1);
    if (!json_text || !sha256) return fail(std::string(kRecordMissingMessage));

    if (json_text->size() > kStoredDocumentLimit ||
        platform::digest_hex(platform::HashKind::sha256, *json_text) != *sha256)
        return fail(std::string(kRecordIntegrityMessage));

    VARUNO_TRY(document, read_stored_document(*json_text));
    auto stored_id = document.find("id");
    if (!document.is_object() || stored_id == document.end() || !stored_id->is_string() ||
        stored_id->get_ref<const std::string&>() != id)
        return fail(std::string(kRecordMismatchMessage));

    VARUNO_TRY(target, minecraft::version_document_path(paths.data_root, id));
    VARUNO_CHECK(platform::create_folders(target.parent_path()));
    VARUNO_CHECK(platform::write_file_atomic(target, *json_text));
    return std::optional<nlohmann::json>(std::move(document));
}

Result<std::vector<CustomVersionEntry>> list_custom_versions(const storage::StoragePaths& paths) {
    VARUNO_TRY(db, storage::open_database(paths));
    VARUNO_TRY(stmt, db.prepare("SELECT id,label,base,created FROM custom_versions WHERE source_sha256<>id "
                                "ORDER BY created DESC"));
    std::vector<CustomVersionEntry> entries;
    for (;;) {
        VARUNO_TRY(row, stmt.step());
        if (!row) break;
        VARUNO_TRY(id, stmt.text_column(0));
        VARUNO_TRY(label, stmt.text_column(1));
        VARUNO_TRY(base, stmt.text_column(2));
        VARUNO_TRY(created, stmt.text_column(3));
        CustomVersionEntry entry;
        entry.id = std::move(id);
        entry.label = label + std::string(kListSeparator) + base;
        entry.releaseTime = std::move(created);
        entries.push_back(std::move(entry));
    }
    return entries;
}

Result<CustomVersionEntry> import_reviewed_version(const storage::StoragePaths& paths, CustomVersionReviews& reviews,
                                                   const std::string& id, base::Clock& clock) {
    auto found = reviews.find(id);
    if (!found) return fail(std::string(kNoReviewMessage));
    const CustomVersionReview& review = *found;
    if (clock.now() - review.reviewed_at >= kReviewLifetime) return fail(std::string(kReviewExpiredMessage));

    // The second read only proves the source unchanged; what is stored is the reviewed document.
    VARUNO_TRY(source, read_version_file(review.source_path));
    if (platform::digest_hex(platform::HashKind::sha256, source.bytes) != review.source_sha256)
        return fail(std::string(kSourceChangedMessage));

    const std::string json_text = stored_document_text(review.document);
    const std::string sha256 = platform::digest_hex(platform::HashKind::sha256, json_text);
    const std::string created = record::format_time(clock.system_now());
    {
        VARUNO_TRY(db, storage::open_database(paths));
        VARUNO_TRY(stmt, db.prepare("INSERT OR IGNORE INTO custom_versions VALUES(?1,?2,?3,?4,?5,?6,?7)"));
        VARUNO_CHECK(stmt.bind_text(1, review.id));
        VARUNO_CHECK(stmt.bind_text(2, json_text));
        VARUNO_CHECK(stmt.bind_text(3, sha256));
        VARUNO_CHECK(stmt.bind_text(4, review.label));
        VARUNO_CHECK(stmt.bind_text(5, review.base));
        VARUNO_CHECK(stmt.bind_text(6, review.source_sha256));
        VARUNO_CHECK(stmt.bind_text(7, created));
        VARUNO_CHECK(stmt.run());
    }

    VARUNO_TRY(entry, listed_entry(paths, review.id));
    if (!entry) entry = earlier_import(paths, review.source_sha256);
    if (!entry) return fail(std::string(kImportUnconfirmedMessage));
    reviews.remove(id);
    return std::move(*entry);
}

}  // namespace varuno::custom_versions
