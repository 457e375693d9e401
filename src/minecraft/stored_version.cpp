#include "minecraft/stored_version.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/json_member.hpp"
#include "base/record.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "storage/file_walk.hpp"

namespace varuno::minecraft {

namespace {

constexpr std::size_t kSha1Length = 40;
constexpr std::string_view kSha1Suffix = ".sha1";

// A regular file (not a link) of exactly `size` bytes.
bool in_place(const std::filesystem::path& file, std::uint64_t size) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return false;
    const std::uintmax_t found = std::filesystem::file_size(file, ec);
    return !ec && found == size;
}

// What a finished install left is still there: its receipt, written last, and the client JAR,
// the libraries of this system and the asset index at their official sizes. Sizes only, so the
// list stays quick; a launch checks every file's checksum again before it starts.
bool installed_files_in_place(const std::filesystem::path& data_root, const std::string& id,
                              const VersionJson& document) {
    auto receipt = platform::resolve_safe_path(
        data_root, "versions/" + id + "/" + std::string(kInstallReceiptName));
    std::error_code ec;
    if (!receipt || !std::filesystem::is_regular_file(std::filesystem::symlink_status(*receipt, ec)))
        return false;
    auto libraries = resolve_libraries(data_root, document);
    if (!libraries) return false;
    auto client = read_download_entry(data_root, "versions/" + id + "/" + id + ".jar",
                                      base::json_at(document, {"downloads", "client"}));
    const nlohmann::json& asset_entry = base::json_at(document, {"assetIndex"});
    const std::string* index_id = base::json_text_member(asset_entry, "id");
    if (!client || !index_id) return false;
    auto index = read_download_entry(data_root, "assets/indexes/" + *index_id + ".json", asset_entry);
    if (!index) return false;
    libraries->downloads.push_back(std::move(*client));
    libraries->downloads.push_back(std::move(*index));
    return std::all_of(libraries->downloads.begin(), libraries->downloads.end(),
                       [](const downloads::DownloadItem& item) { return in_place(item.path, item.size); });
}

}  // namespace

Result<std::filesystem::path> stored_sha1_path(const std::filesystem::path& document) {
    return platform::resolve_safe_path(document.parent_path(),
                                       document.filename().native() + std::string(kSha1Suffix));
}

Result<std::filesystem::path> version_document_path(const std::filesystem::path& data_root,
                                                    std::string_view id) {
    const std::string name(id);
    return platform::resolve_safe_path(data_root, "versions/" + name + "/" + name + ".json");
}

std::string stored_temporary_name(const std::filesystem::path& file) {
    return file.filename().native() + ".tmp";
}

std::vector<std::filesystem::path> stored_version_leftovers(const std::filesystem::path& data_root) {
    return storage::named_files_in_folders(data_root / "versions", [](std::string_view id) {
        const std::string document = std::string(id) + ".json";
        return std::vector<std::string>{stored_temporary_name(document),
                                        stored_temporary_name(document + std::string(kSha1Suffix))};
    });
}

Status store_version_sha1(const std::filesystem::path& document, std::string_view sha1) {
    VARUNO_TRY(target, stored_sha1_path(document));
    const std::string temp_name = stored_temporary_name(target);
    VARUNO_CHECK(platform::resolve_safe_path(target.parent_path(), temp_name));
    return platform::write_file_atomic(target, sha1, temp_name);
}

Result<VersionJson> read_stored_version(const std::filesystem::path& data_root,
                                        std::string_view id, std::string_view listed_sha1) {
    const std::string integrity(message::version_integrity);
    VARUNO_TRY(document, version_document_path(data_root, id));
    VARUNO_TRY(checksum_file, stored_sha1_path(document));
    VARUNO_TRY(sha1, platform::read_whole_file(checksum_file, kSha1Length, integrity));
    if (!listed_sha1.empty() && sha1 != listed_sha1) return fail(integrity);
    VARUNO_TRY(body, platform::read_whole_file(document, kVersionDocumentLimit, integrity));
    if (sha1.size() != kSha1Length || platform::digest_hex(platform::HashKind::sha1, body) != sha1)
        return fail(integrity);
    return record::read<nlohmann::json>(body);
}

nlohmann::ordered_json list_stored_versions(const std::filesystem::path& data_root) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    std::error_code ec;
    std::filesystem::directory_iterator it(data_root / "versions", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
        const std::string id = it->path().filename().string();
        auto document = read_stored_version(data_root, id);
        if (!document || !installed_files_in_place(data_root, id, *document)) continue;
        const std::string* type = base::json_text_member(*document, "type");
        const std::string* release = base::json_text_member(*document, "releaseTime");
        const std::string* time = base::json_text_member(*document, "time");
        entries.push_back({{"id", id},
                           {"type", type ? *type : "release"},
                           {"releaseTime", release ? *release : ""},
                           {"time", time ? *time : ""},
                           {"offline", true}});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a["releaseTime"].template get<std::string>() > b["releaseTime"].template get<std::string>();
    });
    return entries;
}

}  // namespace varuno::minecraft
