#include "minecraft/install_version.hpp"

#include <fcntl.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json_member.hpp"
#include "base/record.hpp"
#include "downloads/download_batch.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/scheduling/checkpoints.hpp"
#include "instances/environments.hpp"
#include "minecraft/natives.hpp"
#include "minecraft/version_json.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "storage/store.hpp"

namespace varuno::minecraft {

using base::json_at;
using base::json_member;
using base::json_text_member;

namespace {

struct InstallReceipt {
    std::string installed_at;
    std::string version;

    static constexpr std::string_view record_name = "InstallReceipt";
    static constexpr auto fields() {
        return std::make_tuple(record::field("installed_at", &InstallReceipt::installed_at),
                               record::field("version", &InstallReceipt::version));
    }
};

struct AssetObject {
    std::string name;
    const std::filesystem::path* folder;  // assets/objects/<hh>, in AssetIndex::folders
    std::string hash;

    // assets/objects/<hh>/<hash>, made only for the legacy copies.
    std::filesystem::path path() const { return *folder / hash; }
};

struct AssetIndex {
    std::string id;
    std::vector<AssetObject> objects;  // ascending byte order of the names; legacy layouts only
    bool virtual_layout = false;
    bool map_to_resources = false;
    // Joined once per two-character folder; the objects point into it, so an index is moved,
    // never copied.
    std::map<std::string, std::filesystem::path, std::less<>> folders{};
};

bool flag(const nlohmann::json& document, std::string_view name) {
    const nlohmann::json* value = json_member(document, name);
    return value && value->is_boolean() && value->get<bool>();
}

// Reads the verified index and appends one item per object to `items`.
Result<AssetIndex> read_asset_index(const std::filesystem::path& data_root,
                                    const downloads::DownloadItem& index_file, std::string id,
                                    std::vector<downloads::DownloadItem>& items) {
    // The file was just verified at its official size; no more is read.
    VARUNO_TRY(
        text, platform::read_whole_file(index_file.path, index_file.size, message::bad_asset_list));
    VARUNO_TRY(document, record::read<nlohmann::json>(text));
    const nlohmann::json* objects_member = json_member(document, "objects");
    if (!objects_member || !objects_member->is_object())
        return fail(std::string(message::bad_asset_list));
    const nlohmann::json& objects = *objects_member;

    AssetIndex index{.id = std::move(id),
                     .objects = {},
                     .virtual_layout = flag(document, "virtual"),
                     .map_to_resources = flag(document, "map_to_resources")};
    // Only the copies of a legacy layout need the objects' names again.
    const bool copies = index.virtual_layout || index.map_to_resources;
    if (copies) index.objects.reserve(objects.size());
    items.reserve(items.size() + objects.size());
    // An object's own name is a checked digest, a plain name: whether a link stands there is
    // left to its fetch, which never follows one (a link there is not the file, and the rename
    // replaces it), so an object costs no look at the disk here.
    auto& folders = index.folders;
    std::filesystem::path objects_root;
    // Object members iterate in ascending byte order of their names.
    for (const auto& [name, entry] : objects.items()) {
        const std::string* hash = json_text_member(entry, "hash");
        if (!hash) return fail(std::string(message::no_asset_hash));
        if (!platform::is_digest_hex(platform::HashKind::sha1, *hash))
            return fail(std::string(message::bad_asset_hash));
        const std::string_view prefix = std::string_view(*hash).substr(0, 2);
        const nlohmann::json* size = json_member(entry, "size");
        if (!size || !is_unsigned_whole(*size)) return fail(std::string(message::no_asset_size));
        auto folder = folders.find(prefix);
        if (folder == folders.end()) {
            // The folder above all of them is joined once, when the first object needs it.
            if (objects_root.empty()) {
                VARUNO_TRY(joined, platform::resolve_safe_path(data_root, "assets/objects"));
                objects_root = std::move(joined);
            }
            VARUNO_TRY(joined, platform::resolve_safe_path(objects_root, prefix));
            folder = folders.emplace(prefix, std::move(joined)).first;
        }
        // Each text built in one piece: thousands of objects make every copy count.
        std::string url;
        url.reserve(kAssetObjectHost.size() + 4 + hash->size());
        url.append(kAssetObjectHost).append("/").append(prefix).append("/").append(*hash);
        std::string path;
        path.reserve(folder->second.native().size() + 1 + hash->size());
        path.append(folder->second.native()).append("/").append(*hash);
        items.push_back({.url = std::move(url),
                         .path = std::move(path),
                         .size = size->get<std::uint64_t>(),
                         .checksum = {downloads::ChecksumKind::sha1, *hash}});
        if (copies) index.objects.push_back({name, &folder->second, *hash});
    }
    return index;
}

// Keeps the first item of every target: objects sharing a hash are fetched once. The targets are
// compared where they stand and the kept items close up in place, so no path is copied.
void drop_repeated_targets(std::vector<downloads::DownloadItem>& items) {
    std::vector<bool> repeated(items.size());
    {
        std::unordered_set<std::string_view> seen;
        seen.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            repeated[i] = !seen.insert(items[i].path.native()).second;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (repeated[i]) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

// The resources folder of the instance's game folder is joined like any other name: a link
// there would carry the copies out of the data root.
Result<std::filesystem::path> legacy_copy_folder(const storage::StoragePaths& paths,
                                                 const instances::Instance& instance,
                                                 const AssetIndex& index) {
    if (index.map_to_resources) {
        VARUNO_TRY(game_dir, instances::instance_game_dir(paths, instance.id));
        return platform::resolve_safe_path(game_dir, "resources");
    }
    return platform::resolve_safe_path(paths.data_root, "assets/virtual/" + index.id);
}

Status copy_legacy_assets(const storage::StoragePaths& paths, const instances::Instance& instance,
                          const AssetIndex& index, const downloads::JobControl& control) {
    if (!index.map_to_resources && !index.virtual_layout) return {};
    VARUNO_TRY(folder, legacy_copy_folder(paths, instance, index));
    VARUNO_CHECK(platform::create_folders(folder));
    for (const AssetObject& object : index.objects) {
        VARUNO_CHECK(downloads::wait_if_paused(control));
        VARUNO_TRY(destination, platform::resolve_safe_path(folder, object.name));
        VARUNO_CHECK(platform::create_folders(destination.parent_path()));
        VARUNO_CHECK(platform::copy_file_over(object.path(), destination));
    }
    return {};
}

Status write_receipt(const std::filesystem::path& data_root, std::string_view version_id,
                     const instances::Instance& instance, base::Clock& clock) {
    const std::string v(version_id);
    VARUNO_TRY(path, platform::resolve_safe_path(
                         data_root, "versions/" + v + "/" + std::string(kInstallReceiptName)));
    InstallReceipt receipt{record::format_time(clock.system_now()), instance.version};
    VARUNO_TRY(fd, platform::open_file(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
    VARUNO_CHECK(platform::write_all(fd.get(), record::write(receipt)));
    return fd.close();
}

Status install_locked(platform::HttpClient& client, const storage::StoragePaths& paths,
                      const CustomVersionLookup& custom, const instances::Instance& instance,
                      downloads::JobManager& jobs, std::string_view job_id,
                      downloads::JobControl& control, bool download_only) {
    const std::filesystem::path& root = paths.data_root;
    VARUNO_CHECK(downloads::wait_if_paused(control));
    jobs.set_job_running(job_id, downloads::phase::metadata, message::metadata_step);

    const std::string v = instance_version_id(instance);
    VARUNO_TRY(document, ensure_version_json(client, paths, custom, instance, &control));
    if (document.contains("inheritsFrom")) return fail(std::string(message::inherited_version));

    VARUNO_TRY(libraries, resolve_libraries(root, document));
    std::vector<downloads::DownloadItem> items = std::move(libraries.downloads);

    VARUNO_TRY(client_jar, read_download_entry(root, "versions/" + v + "/" + v + ".jar",
                                               json_at(document, {"downloads", "client"})));
    items.push_back(std::move(client_jar));

    const nlohmann::json& asset_entry = json_at(document, {"assetIndex"});
    const std::string* index_id = json_text_member(asset_entry, "id");
    if (!index_id) return fail(std::string(message::no_asset_index_id));
    const std::string asset_index_id = *index_id;
    VARUNO_TRY(index_file, read_download_entry(root, "assets/indexes/" + asset_index_id + ".json",
                                               asset_entry));
    // The index is read whole into memory; a document may not make that unbounded.
    if (index_file.size > kAssetIndexLimit) return fail(std::string(message::asset_list_too_large));
    VARUNO_CHECK(downloads::download_file(client, index_file, control));
    VARUNO_TRY(asset_index, read_asset_index(root, index_file, asset_index_id, items));

    drop_repeated_targets(items);
    std::uint64_t total = 0;
    for (const auto& item : items) total += item.size;

    downloads::reset_job_rate(control);
    jobs.set_job_running(job_id, downloads::phase::downloads, message::downloads_step);
    jobs.set_job_status(job_id, downloads::status::running, message::downloads_step, 0, total);
    Status fetched = downloads::download_batch(std::move(items), client, control, jobs, job_id);
    if (!fetched) control.clear_all_in_flight();
    jobs.tick_job_rate(job_id);
    VARUNO_CHECK(std::move(fetched));

    VARUNO_CHECK(downloads::wait_if_paused(control));
    if (download_only) return {};

    jobs.set_job_running(job_id, downloads::phase::natives, message::natives_step);
    jobs.set_job_status(job_id, downloads::status::running, message::natives_progress, total,
                        total);
    VARUNO_TRY(natives_dir, instance_natives_dir(root, instance, job_id));
    VARUNO_CHECK(platform::create_folders(natives_dir));
    for (const auto& archive : libraries.natives)
        VARUNO_CHECK(extract_natives(archive, natives_dir));

    VARUNO_CHECK(copy_legacy_assets(paths, instance, asset_index, control));
    return write_receipt(root, v, instance, *control.clock);
}

}  // namespace

base::PermitLock& version_files_lock() {
    static const std::shared_ptr<base::PermitLock> lock = base::PermitLock::create();
    return *lock;
}

Status install_version_files(platform::HttpClient& client, const storage::StoragePaths& paths,
                             const CustomVersionLookup& custom, const instances::Instance& instance,
                             downloads::JobManager& jobs, std::string_view job_id,
                             downloads::JobControl& control, bool download_only) {
    VARUNO_TRY(permit, downloads::wait_for_permit(version_files_lock(), control));
    return install_locked(client, paths, custom, instance, jobs, job_id, control, download_only);
}

}  // namespace varuno::minecraft
