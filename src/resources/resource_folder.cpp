#include "resources/resource_folder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "resources/resource_download.hpp"
#include "storage/file_walk.hpp"

namespace varuno::resources {

Status check_resource_kind(std::string_view kind) {
    if (kind != kResourcePacks && kind != kShaderPacks)
        return fail(std::string(sentence::choose_kind));
    return {};
}

Result<std::filesystem::path> resolve_resource_folder(const storage::StoragePaths& paths,
                                                      std::string_view instance_id,
                                                      std::string_view kind, bool refuse_shared) {
    VARUNO_CHECK(check_resource_kind(kind));
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    if (refuse_shared) VARUNO_CHECK(mods::refuse_shared_environment(paths, instance));
    return instances::resolve_shared_folder(paths, instance, kind);
}

Result<std::filesystem::path> listed_resource_folder(const storage::StoragePaths& paths,
                                                     const instances::Instance& instance,
                                                     std::string_view kind,
                                                     const instances::InstanceIndex& listed) {
    VARUNO_CHECK(check_resource_kind(kind));
    return instances::resolve_shared_folder(paths, instance, kind, listed);
}

Result<std::filesystem::path> join_resource_name(const std::filesystem::path& folder,
                                                 std::string_view name) {
    VARUNO_CHECK(platform::check_safe_text(name));
    if (name.find('/') != std::string_view::npos)
        return fail(std::string(platform::kEscapePathMessage));
    return folder / std::string(name);
}

Result<struct stat> check_resource_zip_file(const std::filesystem::path& path) {
    if (platform::holds_nul(path)) return fail_os(EINVAL);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail_os(errno);
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxResourceFileBytes)
        return fail(std::string(sentence::plain_zip_file));
    return st;
}

Result<std::string> resource_file_sha256(const std::filesystem::path& path) {
    VARUNO_CHECK(check_resource_zip_file(path));
    auto opened = platform::open_no_follow(path);
    if (!opened) return fail_os(opened.error());
    VARUNO_TRY(digest, platform::digest_open_file(opened->fd.get(), platform::HashKind::sha256,
                                                  kMaxResourceFileBytes, sentence::size_changed));
    return std::move(digest.hex);
}

Result<std::vector<Item>> list_resource_files(const storage::StoragePaths& paths,
                                              std::string_view instance_id, std::string_view kind) {
    VARUNO_TRY(folder, resolve_resource_folder(paths, instance_id, kind, false));
    std::vector<Item> items;
    struct stat folder_st {};
    if (::stat(folder.c_str(), &folder_st) != 0) return items;
    VARUNO_TRY(names, storage::list_names(folder));
    for (const std::string& raw : names) {
        const std::string lower = base::ascii_lower(raw);
        if (!lower.ends_with(".zip") && !lower.ends_with(".zip.disabled")) continue;
        std::string name = base::decode_output_line(raw);
        VARUNO_CHECK(resource_file_name(name));
        VARUNO_TRY(path, join_resource_name(folder, raw));
        VARUNO_TRY(st, check_resource_zip_file(path));
        const bool enabled = !name.ends_with(kDisabledSuffix);
        items.push_back({std::move(name), static_cast<std::uint64_t>(st.st_size), enabled});
    }
    std::ranges::stable_sort(items, {}, &Item::file_name);
    return items;
}

std::string switched_name(std::string_view name) {
    if (name.ends_with(kDisabledSuffix))
        return std::string(name.substr(0, name.size() - kDisabledSuffix.size()));
    return std::string(name) + std::string(kDisabledSuffix);
}

Status move_keeping_target(const std::filesystem::path& source,
                           const std::filesystem::path& target) {
    auto moved = platform::move_file_no_replace(source, target);
    if (!moved && path_exists(target)) return fail(std::string(sentence::kept_same_name));
    return moved;
}

bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return !platform::holds_nul(path) && ::stat(path.c_str(), &st) == 0;
}

}  // namespace varuno::resources
