#include "minecraft/install_version.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_member.hpp"
#include "base/record.hpp"
#include "base/runtime.hpp"
#include "downloads/download_batch.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/checkpoints.hpp"
#include "instances/environments.hpp"
#include "minecraft/asset_objects.hpp"
#include "minecraft/natives.hpp"
#include "minecraft/stored_version.hpp"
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
    const std::filesystem::path* folder;  // assets/objects/<hh>, in the index's ObjectFolders
    std::string hash;

    // assets/objects/<hh>/<hash>, made only for the legacy copies.
    std::filesystem::path path() const { return *folder / hash; }
};

struct AssetIndex {
    std::string id;
    std::vector<AssetObject> objects;  // ascending byte order of the names; legacy layouts only
    bool virtual_layout = false;
    bool map_to_resources = false;
};

bool flag(const nlohmann::json& document, std::string_view name) {
    const nlohmann::json* value = json_member(document, name);
    return value && value->is_boolean() && value->get<bool>();
}

// Objects one reader of the index takes at least, and the readers at most: thousands of objects
// make each one's few allocations count, and the downloads wait for all of them.
constexpr std::size_t kObjectsPerReader = 512;
constexpr std::size_t kIndexReaders = 4;

using ObjectEntry = std::pair<const std::string*, const nlohmann::json*>;

std::size_t target_hash(const downloads::DownloadItem& item) {
    return std::hash<std::string_view>{}(item.path.native());
}

// Checks the objects of `entries` in order and makes their items, and the hashes of their
// targets, at the same places of `items` and `hashes` (and of `objects`, when the legacy layouts
// need them); stops at the first bad one.
Status read_objects(std::span<const ObjectEntry> entries, ObjectFolders& folders,
                    std::span<downloads::DownloadItem> items, std::span<std::size_t> hashes,
                    std::span<AssetObject> objects) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, entry] = entries[i];
        const std::string* hash = json_text_member(*entry, "hash");
        if (!hash) return fail(std::string(message::no_asset_hash));
        if (!platform::is_digest_hex(platform::HashKind::sha1, *hash))
            return fail(std::string(message::bad_asset_hash));
        const std::string_view prefix = std::string_view(*hash).substr(0, 2);
        const nlohmann::json* size = json_member(*entry, "size");
        if (!size || !is_unsigned_whole(*size)) return fail(std::string(message::no_asset_size));
        VARUNO_TRY(folder, folders.folder(prefix));
        // Each text built with one allocation: thousands of objects make every copy count.
        std::string url;
        url.reserve(kAssetObjectHost.size() + 4 + hash->size());
        url.append(kAssetObjectHost).append("/").append(prefix).append("/").append(*hash);
        std::string path;
        path.reserve(folder->native().size() + 1 + hash->size());
        path.append(folder->native()).append("/").append(*hash);
        items[i] = {.url = std::move(url),
                    .path = std::move(path),
                    .size = size->get<std::uint64_t>(),
                    .checksum = {downloads::ChecksumKind::sha1, *hash}};
        hashes[i] = target_hash(items[i]);
        if (!objects.empty()) objects[i] = {*name, folder, *hash};
    }
    return {};
}

// Reads the text of the verified index and appends one item per object to `items`; `hashes`
// then holds the hash of every item's target. The objects point into `folders`.
Result<AssetIndex> read_asset_index(std::string_view text, ObjectFolders& folders, std::string id,
                                    std::vector<downloads::DownloadItem>& items,
                                    std::vector<std::size_t>& hashes) {
    VARUNO_TRY(document, record::read<nlohmann::json>(text));
    const nlohmann::json* objects_member = json_member(document, "objects");
    if (!objects_member || !objects_member->is_object())
        return fail(std::string(message::bad_asset_list));

    AssetIndex index{.id = std::move(id),
                     .objects = {},
                     .virtual_layout = flag(document, "virtual"),
                     .map_to_resources = flag(document, "map_to_resources")};
    // An object's own name is a checked digest, a plain name: whether a link stands there is
    // left to its fetch, which never follows one (a link there is not the file, and the rename
    // replaces it), so an object costs no look at the disk here.
    // Object members iterate in ascending byte order of their names.
    std::vector<ObjectEntry> entries;
    entries.reserve(objects_member->size());
    for (const auto& [name, entry] : objects_member->items()) entries.emplace_back(&name, &entry);

    const std::size_t first = items.size();
    items.resize(first + entries.size());
    hashes.resize(items.size());
    for (std::size_t i = 0; i < first; ++i) hashes[i] = target_hash(items[i]);
    // Only the copies of a legacy layout need the objects' names again.
    if (index.virtual_layout || index.map_to_resources) index.objects.resize(entries.size());

    // Read in consecutive runs side by side; the first bad object in name order is the answer,
    // as it would be read one after the other.
    const std::size_t readers =
        std::clamp<std::size_t>(entries.size() / kObjectsPerReader, 1, kIndexReaders);
    const std::size_t run = (entries.size() + readers - 1) / readers;
    std::vector<Status> read(readers);
    // An exception of a run (memory running out) reaches the caller as on one thread.
    std::vector<std::exception_ptr> thrown(readers);
    auto read_run = [&](std::size_t r) noexcept {
        const std::size_t begin = std::min(r * run, entries.size());
        const std::size_t count = std::min(run, entries.size() - begin);
        try {
            read[r] = read_objects(std::span(entries).subspan(begin, count), folders,
                                   std::span(items).subspan(first + begin, count),
                                   std::span(hashes).subspan(first + begin, count),
                                   index.objects.empty()
                                       ? std::span<AssetObject>()
                                       : std::span(index.objects).subspan(begin, count));
        } catch (...) {
            thrown[r] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(readers - 1);
        std::size_t r = 1;
        for (; r < readers; ++r) {
            try {
                helpers.emplace_back(read_run, r);
            } catch (const std::system_error&) {
                break;  // this thread reads the rest
            }
        }
        for (std::size_t rest = r; rest < readers; ++rest) read_run(rest);
        read_run(0);
    }
    for (std::size_t r = 0; r < readers; ++r) {
        if (thrown[r]) std::rethrow_exception(thrown[r]);
        VARUNO_CHECK(std::move(read[r]));
    }

    // Thousands of small values go back to the allocator while the files are checked.
    base::shared_runtime().spawn_blocking(
        [doomed = std::move(document)]() mutable { doomed = nullptr; });
    return index;
}

// Keeps the first item of every target: objects sharing a hash are fetched once. The targets are
// compared where they stand and the kept items close up in place, so no path is copied; the table
// of seen targets holds item places, so thousands of items cost no allocation each. `hashes`: of
// each item's target, made beside the items.
void drop_repeated_targets(std::vector<downloads::DownloadItem>& items,
                           std::span<const std::size_t> hashes) {
    if (items.empty()) return;
    constexpr std::size_t kFree = std::numeric_limits<std::size_t>::max();
    const std::size_t mask = std::bit_ceil(items.size() * 2) - 1;
    std::vector<std::size_t> seen(mask + 1, kFree);
    std::vector<bool> repeated(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t at = hashes[i] & mask;; at = (at + 1) & mask) {
            if (seen[at] == kFree) {
                seen[at] = i;
                break;
            }
            if (hashes[seen[at]] == hashes[i] &&
                items[seen[at]].path.native() == items[i].path.native()) {
                repeated[i] = true;
                break;
            }
        }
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

// The text of the asset index that the stored document of `version` names, as it stands; empty
// when there is none to read.
std::string stored_index_text(const std::filesystem::path& data_root, const std::string& version) {
    auto document = read_stored_version(data_root, version);
    if (!document) return {};
    const std::string* id = json_text_member(json_at(*document, {"assetIndex"}), "id");
    if (!id) return {};
    auto path = platform::resolve_safe_path(data_root, "assets/indexes/" + *id + ".json");
    if (!path) return {};
    auto text = platform::read_whole_file(*path, kAssetIndexLimit, message::bad_asset_list);
    return text ? std::move(*text) : std::string();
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
    // While the version document is asked for, the objects of the index the stored one names are
    // checked: a re-install looks at its files while the network answers. What is installed is
    // still decided by the documents as they come, and nothing is fetched before.
    ObjectFolders folders(root);
    EarlyObjectChecks early([root, v] { return stored_index_text(root, v); }, folders, control);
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
    // The file was just verified at its official size; no more is read.
    VARUNO_TRY(
        text, platform::read_whole_file(index_file.path, index_file.size, message::bad_asset_list));
    std::vector<std::size_t> target_hashes;
    VARUNO_TRY(asset_index, read_asset_index(text, folders, asset_index_id, items, target_hashes));

    drop_repeated_targets(items, target_hashes);
    early.stop();
    std::vector<bool> in_place = early.found_in_place(items);
    std::uint64_t total = 0;
    for (const auto& item : items) total += item.size;

    downloads::reset_job_rate(control);
    jobs.set_job_running(job_id, downloads::phase::downloads, message::downloads_step);
    jobs.set_job_status(job_id, downloads::status::running, message::downloads_step, 0, total);
    Status fetched = downloads::download_batch(std::move(items), client, control, jobs, job_id,
                                               std::move(in_place));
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

    // The copies install the objects again under their names: only for the confirmed document.
    if (asset_index.map_to_resources || asset_index.virtual_layout)
        VARUNO_CHECK(downloads::wait_for_confirmed_document(control));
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
