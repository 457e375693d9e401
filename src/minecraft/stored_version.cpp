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
        if (!document) continue;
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
