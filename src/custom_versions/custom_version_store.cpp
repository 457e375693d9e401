#include "custom_versions/custom_version_store.hpp"

#include <filesystem>
#include <string>

#include "base/record.hpp"
#include "platform/safe_path.hpp"
#include "base/uuid.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/sqlite.hpp"

namespace varuno::custom_versions {

Result<std::filesystem::path> version_document_path(const std::filesystem::path& data_root,
                                                    std::string_view id) {
    const std::string name(id);
    return platform::resolve_safe_path(data_root, "versions/" + name + "/" + name + ".json");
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

    VARUNO_TRY(document, record::read<nlohmann::json>(*json_text));
    auto stored_id = document.find("id");
    if (!document.is_object() || stored_id == document.end() || !stored_id->is_string() ||
        stored_id->get_ref<const std::string&>() != id)
        return fail(std::string(kRecordMismatchMessage));

    VARUNO_TRY(target, version_document_path(paths.data_root, id));
    VARUNO_CHECK(platform::create_folders(target.parent_path()));
    VARUNO_CHECK(platform::write_file_atomic(target, *json_text));
    return std::optional<nlohmann::json>(std::move(document));
}

}  // namespace varuno::custom_versions
