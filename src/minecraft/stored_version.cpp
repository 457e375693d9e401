#include "minecraft/stored_version.hpp"

#include <string>

#include "base/record.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::minecraft {

namespace {

constexpr std::size_t kSha1Length = 40;
constexpr std::string_view kSha1Suffix = ".sha1";

Result<std::filesystem::path> sha1_path(const std::filesystem::path& document) {
    return platform::resolve_safe_path(document.parent_path(),
                                       document.filename().native() + std::string(kSha1Suffix));
}

}  // namespace

Result<std::filesystem::path> version_document_path(const std::filesystem::path& data_root,
                                                    std::string_view id) {
    const std::string name(id);
    return platform::resolve_safe_path(data_root, "versions/" + name + "/" + name + ".json");
}

Status store_version_sha1(const std::filesystem::path& document, std::string_view sha1) {
    VARUNO_TRY(target, sha1_path(document));
    const std::string temp_name = target.filename().native() + ".tmp";
    VARUNO_CHECK(platform::resolve_safe_path(target.parent_path(), temp_name));
    return platform::write_file_atomic(target, sha1, temp_name);
}

Result<VersionJson> read_stored_version(const std::filesystem::path& data_root,
                                        std::string_view id) {
    const std::string integrity(message::version_integrity);
    VARUNO_TRY(document, version_document_path(data_root, id));
    VARUNO_TRY(checksum_file, sha1_path(document));
    VARUNO_TRY(sha1, platform::read_whole_file(checksum_file, kSha1Length, integrity));
    VARUNO_TRY(body, platform::read_whole_file(document, kVersionDocumentLimit, integrity));
    if (sha1.size() != kSha1Length || platform::digest_hex(platform::HashKind::sha1, body) != sha1)
        return fail(integrity);
    return record::read<nlohmann::json>(body);
}

}  // namespace varuno::minecraft
