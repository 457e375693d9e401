#include "minecraft/version_manifest.hpp"

#include <fcntl.h>

#include <cstdio>
#include <system_error>

#include "app/core.hpp"
#include "base/record.hpp"
#include "platform/safe_path.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "downloads/hosts.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"

namespace varuno::minecraft {

namespace {

// Ordered, so the entries reach the page with their members as published.
Result<nlohmann::ordered_json> fetch_manifest(platform::HttpClient& client) {
    // The status is not looked at: an error page fails as JSON.
    VARUNO_TRY(response, client.fetch({.url = std::string(kVersionManifestUrl)},
                                      kVersionManifestLimit, message::manifest_too_large));
    return record::read<nlohmann::ordered_json>(response.body);
}

const nlohmann::ordered_json* listed_entry(const nlohmann::ordered_json& versions,
                                           std::string_view id) {
    for (const nlohmann::ordered_json& entry : versions) {
        if (!entry.is_object()) continue;
        auto it = entry.find("id");
        if (it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == id)
            return &entry;
    }
    return nullptr;
}

// Writes the verified bytes beside the target, then renames over it: the old file stays whole
// until the new one takes its place.
Status store_document(const std::filesystem::path& data_root, std::string_view id,
                      std::string_view body) {
    const std::string name(id);
    VARUNO_TRY(target,
               platform::resolve_safe_path(data_root, "versions/" + name + "/" + name + ".json"));
    const std::filesystem::path folder = target.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail_os(ec.value());
    VARUNO_TRY(temp, platform::resolve_safe_path(folder, target.filename().native() + ".tmp"));
    VARUNO_TRY(fd, platform::open_file(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
    VARUNO_CHECK(platform::write_all(fd.get(), body));
    VARUNO_CHECK(fd.close());
    if (std::rename(temp.c_str(), target.c_str()) != 0) return fail_os(errno);
    return {};
}

Result<VersionJson> fetch_official(platform::HttpClient& client,
                                   const std::filesystem::path& data_root, std::string_view id) {
    VARUNO_TRY(manifest, fetch_manifest(client));
    auto versions = manifest.is_object() ? manifest.find("versions") : manifest.end();
    if (versions == manifest.end() || !versions->is_array())
        return fail(std::string(message::manifest_malformed));
    const nlohmann::ordered_json* entry = listed_entry(*versions, id);
    if (!entry) return fail(std::string(message::version_not_listed));
    auto url = entry->find("url");
    if (url == entry->end() || !url->is_string())
        return fail(std::string(message::version_url_missing));
    const std::string& address = url->get_ref<const std::string&>();
    VARUNO_CHECK(downloads::check_download_host(address));

    VARUNO_TRY(response,
               client.fetch({.url = address}, kVersionDocumentLimit, message::version_integrity));
    auto sha1 = entry->find("sha1");
    if (sha1 == entry->end() || !sha1->is_string() ||
        platform::digest_hex(platform::HashKind::sha1, response.body) !=
            sha1->get_ref<const std::string&>())
        return fail(std::string(message::version_integrity));
    VARUNO_TRY(document, record::read<nlohmann::json>(response.body));
    VARUNO_CHECK(store_document(data_root, id, response.body));
    return document;
}

}  // namespace

Result<nlohmann::ordered_json> list_versions(platform::HttpClient& client) {
    VARUNO_TRY(manifest, fetch_manifest(client));
    if (!manifest.is_object()) return nlohmann::ordered_json(nullptr);
    auto versions = manifest.find("versions");
    return versions == manifest.end() ? nlohmann::ordered_json(nullptr) : std::move(*versions);
}

base::PermitLock& version_document_lock() {
    static const std::shared_ptr<base::PermitLock> lock = base::PermitLock::create();
    return *lock;
}

Result<VersionJson> fetch_version_json(platform::HttpClient& client,
                                       const storage::StoragePaths& paths, std::string_view id) {
    base::Permit permit = version_document_lock().acquire();
    VARUNO_TRY(custom, custom_versions::load_custom_version(paths, id));
    if (custom) return std::move(*custom);
    return fetch_official(client, paths.data_root, id);
}

std::string instance_version_id(const instances::Instance& instance) {
    if (instance.imported_version) return *instance.imported_version;
    return instance.version;
}

Result<VersionJson> ensure_version_json(platform::HttpClient& client, const app::Core& core,
                                        const instances::Instance& instance) {
    return fetch_version_json(client, core.storage, instance_version_id(instance));
}

}  // namespace varuno::minecraft
