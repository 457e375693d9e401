#include "mods/packs/pack_tracking.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "mods/mod_identity.hpp"
#include "mods/file_sha512.hpp"
#include "mods/packs/pack_config.hpp"
#include "mods/packs/pack_plan.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods::packs {

namespace {

Failure sentence(std::string_view text) {
    return Failure(std::string(text));
}

std::string hash_of(const PackFile& file, const std::string& kind) {
    const auto found = file.hashes.find(kind);
    return found == file.hashes.end() ? std::string() : found->second;
}

// The switch of the record already in the folder when it belongs to the same project; a record
// too large to read or that does not parse is passed over.
Result<std::optional<bool>> carried_auto_check(const std::filesystem::path& record,
                                               const Link& link) {
    VARUNO_TRY(exists, pack_link_exists(record));
    if (!exists) return std::optional<bool>{};
    struct stat st {};
    if (::stat(record.c_str(), &st) != 0) return fail_os();
    if (static_cast<std::uint64_t>(st.st_size) > kMaxPackLinkBytes) return std::optional<bool>{};
    VARUNO_TRY(bytes,
               platform::read_whole_file(record, kMaxPackLinkBytes, message::link_too_large));
    auto old = record::read<Link>(bytes);
    if (!old || old->origin.project_id != link.origin.project_id) return std::optional<bool>{};
    return std::optional<bool>(old->auto_check);
}

// Whether the file is not as linked; `strict` makes a file that cannot be examined a failure
// instead of a difference.
Result<bool> linked_file_differs(const std::filesystem::path& game_dir, const Expected& file,
                                 bool strict) {
    VARUNO_TRY(path, platform::resolve_safe_path(game_dir, file.path));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (strict) return fail_os();
        return true;
    }
    if (static_cast<std::uint64_t>(st.st_size) != file.bytes) return true;
    VARUNO_TRY(sha1, hash_mod_file_sha1(path));
    if (!base::ascii_iequal(sha1, file.sha1)) return true;
    VARUNO_TRY(sha512, hash_file_sha512(path));
    return !base::ascii_iequal(sha512.hex, file.sha512);
}

Result<bool> tracked_setting_differs(const std::filesystem::path& game_dir,
                                     const Configuration& entry) {
    VARUNO_TRY(current, read_existing_config(game_dir, entry.path));
    return !current || *current != entry.sha256;
}

}  // namespace

std::optional<Link> build_pack_link(const PackSource& source,
                                    const std::vector<std::string>& selected_optional,
                                    std::string linked_at) {
    if (!source.origin) return std::nullopt;
    Link link;
    link.origin = *source.origin;
    link.name = source.name;
    link.dependencies = source.dependencies;
    for (const PackConfigFile& file : source.configuration)
        link.configuration.push_back({file.path, file.sha256});
    link.selected_optional = selected_optional;
    for (const PackFile* file : selected_pack_files(source, selected_optional))
        link.files.push_back(
            {file->path, file->file_size, hash_of(*file, "sha1"), hash_of(*file, "sha512")});
    link.linked_at = std::move(linked_at);
    link.auto_check = false;
    return link;
}

Status verify_pack_link_matches(const std::filesystem::path& game_dir, Link link) {
    VARUNO_CHECK(validate_pack_link(link));
    VARUNO_TRY(record, pack_link_path(game_dir));
    VARUNO_TRY(carried, carried_auto_check(record, link));
    if (carried) link.auto_check = *carried;
    for (const Expected& file : link.files) {
        VARUNO_TRY(differs, linked_file_differs(game_dir, file, /*strict=*/true));
        if (differs) return fail(sentence(message::applied_files_differ));
    }
    for (const Configuration& entry : link.configuration) {
        VARUNO_TRY(differs, tracked_setting_differs(game_dir, entry));
        if (differs) return fail(sentence(message::applied_configuration_differs));
    }
    return platform::write_file_atomic(record, write_pack_link(link));
}

Result<std::uint32_t> count_changed_pack_files(const std::filesystem::path& game_dir,
                                               const Link& link) {
    std::uint32_t changed = 0;
    for (const Expected& file : link.files) {
        VARUNO_TRY(differs, linked_file_differs(game_dir, file, /*strict=*/false));
        if (differs) ++changed;
    }
    for (const Configuration& entry : link.configuration) {
        VARUNO_TRY(differs, tracked_setting_differs(game_dir, entry));
        if (differs) ++changed;
    }
    return changed;
}

Result<std::optional<ReleaseEntry>> newer_pack_release(const Link& link,
                                                       const std::vector<ReleaseEntry>& releases) {
    const auto linked = record::parse_time(link.origin.published);
    if (!linked) return fail(std::string(message::link_published));
    std::vector<ReleaseEntry> kept;
    std::ranges::copy_if(releases, std::back_inserter(kept),
                         [](const ReleaseEntry& r) { return r.channel == "release"; });
    std::ranges::stable_sort(kept, std::ranges::greater{}, &ReleaseEntry::published);
    if (kept.empty()) return std::optional<ReleaseEntry>{};
    const auto published = record::parse_time(kept.front().published);
    if (!published) return fail(std::string(message::link_published));
    if (kept.front().id == link.origin.version_id || *published <= *linked)
        return std::optional<ReleaseEntry>{};
    return std::optional<ReleaseEntry>(kept.front());
}

Result<std::filesystem::path> new_link_backup_path(const std::filesystem::path& data_root) {
    VARUNO_TRY(folder, platform::resolve_safe_path(data_root, kPackLinkBackupFolder));
    VARUNO_CHECK(platform::create_folders(folder));
    return platform::resolve_safe_path(
        data_root, std::string(kPackLinkBackupFolder) + "/" + platform::new_uuid_v4() + ".json");
}

}  // namespace varuno::mods::packs
