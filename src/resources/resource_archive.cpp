#include "resources/resource_archive.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "resources/resource_download.hpp"
#include "storage/file_walk.hpp"

namespace varuno::resources {

namespace {

// The record in one archive folder, or why it cannot be used.
Result<Archived> read_record(const std::filesystem::path& record_path, std::string_view folder) {
    VARUNO_TRY(st, check_resource_zip_file(record_path));
    if (static_cast<std::uint64_t>(st.st_size) > kMaxArchiveRecordBytes)
        return fail(std::string(sentence::record_too_large));
    VARUNO_TRY(text, platform::read_whole_file(record_path, kMaxArchiveRecordBytes,
                                               sentence::record_too_large));
    VARUNO_TRY(record, record::read<Archived>(text));
    if (record.id != folder) return fail(std::string(sentence::record_mismatch));
    return record;
}

Result<std::filesystem::path> archive_folder(const storage::StoragePaths& paths,
                                             std::string_view id) {
    return platform::resolve_safe_path(paths.data_root,
                                       std::string(kArchiveRoot) + "/" + std::string(id));
}

}  // namespace

Status archive_resource_file(const storage::StoragePaths& paths, std::string_view instance_id,
                             std::string_view kind, std::string_view name) {
    VARUNO_CHECK(resource_file_name(name));
    VARUNO_TRY(folder, resolve_resource_folder(paths, instance_id, kind, true));
    VARUNO_TRY(source, join_resource_name(folder, name));
    VARUNO_TRY(st, check_resource_zip_file(source));
    VARUNO_TRY(sha256, resource_file_sha256(source));
    const std::string id = platform::new_uuid_v4();
    VARUNO_TRY(archive, archive_folder(paths, id));
    VARUNO_CHECK(platform::create_folders(archive));
    const Archived record{id, std::string(instance_id), std::string(kind),
                          Item{std::string(name), static_cast<std::uint64_t>(st.st_size),
                               !name.ends_with(kDisabledSuffix)},
                          std::move(sha256)};
    VARUNO_TRY(record_path, platform::resolve_safe_path(archive, kArchiveRecordName));
    VARUNO_CHECK(platform::write_file_atomic(record_path, record::write(record)));
    VARUNO_TRY(target, platform::resolve_safe_path(archive, name));
    auto moved = platform::move_file_no_replace(source, target);
    if (moved) return {};
    if (::unlink(record_path.c_str()) != 0) return fail_os(errno);
    return moved;
}

Result<ArchiveListing> read_resource_archive(const storage::StoragePaths& paths,
                                             std::string_view instance_id, std::string_view kind) {
    VARUNO_CHECK(resolve_resource_folder(paths, instance_id, kind, false));
    VARUNO_TRY(root, platform::resolve_safe_path(paths.data_root, kArchiveRoot));
    ArchiveListing listing;
    struct stat root_st {};
    if (::stat(root.c_str(), &root_st) != 0) return listing;
    VARUNO_TRY(names, storage::list_names(root));
    for (const std::string& raw : names) {
        const std::string name = base::decode_output_line(raw);
        if (!base::parse_uuid(name)) continue;
        auto record_path =
            platform::resolve_safe_path(root, raw + "/" + std::string(kArchiveRecordName));
        struct stat st {};
        if (record_path && ::lstat(record_path->c_str(), &st) != 0) continue;
        auto record = record_path ? read_record(*record_path, name)
                                  : Result<Archived>(std::unexpected(record_path.error()));
        if (!record) {
            listing.unreadable.push_back({name, record.error().message});
            continue;
        }
        if (record->instance_id != instance_id || record->kind != kind) continue;
        if (auto named = resource_file_name(record->item.file_name); !named) {
            listing.unreadable.push_back({name, named.error().message});
            continue;
        }
        listing.records.push_back(std::move(*record));
    }
    return listing;
}

std::string unreadable_archive_notice(const std::vector<UnreadableArchive>& unreadable) {
    std::string named;
    for (const auto& entry : unreadable) {
        if (!named.empty()) named += ", ";
        named += fmt::format("{} ({})", entry.folder, entry.reason);
    }
    return fmt::format(fmt::runtime(sentence::unreadable_records), unreadable.size(), named);
}

Result<std::vector<UnreadableArchive>> restore_resource_file(const storage::StoragePaths& paths,
                                                             std::string_view instance_id,
                                                             std::string_view kind,
                                                             std::string_view key,
                                                             const StepHook& at_step) {
    VARUNO_TRY(listing, read_resource_archive(paths, instance_id, kind));
    auto damaged = std::ranges::find(listing.unreadable, key, &UnreadableArchive::folder);
    if (damaged != listing.unreadable.end()) return fail(damaged->reason);
    auto found = std::ranges::find(listing.records, key, &Archived::id);
    if (found == listing.records.end()) return fail(std::string(sentence::no_archived_item));
    const Archived& record = *found;

    VARUNO_TRY(folder, resolve_resource_folder(paths, instance_id, kind, true));
    VARUNO_CHECK(platform::create_folders(folder));
    const std::string& file_name = record.item.file_name;
    std::string base_name = file_name;
    if (base_name.ends_with(kDisabledSuffix))
        base_name.resize(base_name.size() - kDisabledSuffix.size());
    VARUNO_TRY(target, platform::resolve_safe_path(folder, file_name));
    VARUNO_TRY(base_path, platform::resolve_safe_path(folder, base_name));
    VARUNO_TRY(disabled_path,
               platform::resolve_safe_path(folder, base_name + std::string(kDisabledSuffix)));
    if (path_exists(target) || path_exists(base_path) || path_exists(disabled_path))
        return fail(std::string(sentence::kept_same_name));

    VARUNO_TRY(archive, archive_folder(paths, key));
    VARUNO_TRY(archived, platform::resolve_safe_path(archive, file_name));
    VARUNO_TRY(sha256, resource_file_sha256(archived));
    if (sha256 != record.sha256) return fail(std::string(sentence::archived_file_changed));
    VARUNO_TRY(st, check_resource_zip_file(archived));
    if (static_cast<std::uint64_t>(st.st_size) != record.item.bytes)
        return fail(std::string(sentence::archived_file_changed));

    if (at_step) at_step("resource-move", target);
    VARUNO_CHECK(move_keeping_target(archived, target));
    VARUNO_TRY(record_path, platform::resolve_safe_path(archive, kArchiveRecordName));
    if (::unlink(record_path.c_str()) != 0) return fail_os(errno);
    if (::rmdir(archive.c_str()) != 0) return fail_os(errno);
    return std::move(listing.unreadable);
}

}  // namespace varuno::resources
