/*
 * Turns the override entries of a modpack archive into settings files in a game folder, with
 * SHA-256 digests linking the steps. Collection maps entry names to paths and keeps each file's
 * digest and entry name, but not its text. Planning sets those digests against the files on disk
 * and records what it found there. Applying starts from that record: it first checks that neither
 * the folder nor the pack has changed since, then reads the texts again from the archive and
 * writes them. No state is held between calls, so the change list must reach the apply step as
 * planned.
 */
#include "mods/packs/pack_config.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "mods/packs/config_path.hpp"
#include "mods/packs/mrpack.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "platform/zip.hpp"

namespace varuno::mods::packs {

namespace {

Failure sentence(std::string_view text) {
    return Failure(std::string(text));
}

std::string sha256_of(std::string_view bytes) {
    return platform::digest_hex(platform::HashKind::sha256, bytes);
}

}  // namespace

// Strips the folder prefix and validates what remains, so "client-overrides/config/a.txt" gives
// "config/a.txt" with from_client true. An empty optional means skip the entry, while a name
// outside the three folders is an error that makes collect_pack_configuration refuse the whole
// pack.
Result<std::optional<MappedOverride>> map_override_path(std::string_view entry_name) {
    constexpr std::string_view server = "server-overrides/";
    constexpr std::string_view client = "client-overrides/";
    constexpr std::string_view common = "overrides/";
    if (entry_name.starts_with(server)) return std::nullopt;
    MappedOverride mapped;
    if (entry_name.starts_with(client)) {
        mapped = {std::string(entry_name.substr(client.size())), true};
    } else if (entry_name.starts_with(common)) {
        mapped = {std::string(entry_name.substr(common.size())), false};
    } else {
        return fail(sentence(message::override_refused));
    }
    VARUNO_CHECK(validate_config_path(mapped.path));
    return mapped;
}

Result<std::string> check_config_text(zip_t* archive, zip_uint64_t index, std::uint64_t declared) {
    if (declared > kMaxConfigFileBytes) return fail(sentence(message::config_too_large));
    // One byte beyond the limit is requested so that an entry holding more than it declares shows
    // up as a size mismatch, without inflating all of it.
    VARUNO_TRY(content, platform::read_zip_entry_prefix(archive, index, kMaxConfigFileBytes + 1));
    if (content.size() != declared || content.find('\0') != std::string::npos ||
        !base::is_valid_utf8(content))
        return fail(sentence(message::config_not_text));
    return content;
}

Result<std::vector<PackConfigFile>> collect_pack_configuration(const std::filesystem::path& pack) {
    VARUNO_TRY(archive, platform::open_zip_file(pack));
    std::map<std::string, PackConfigFile> kept;  // by the path in lower case
    std::uint64_t total = 0;
    VARUNO_CHECK(platform::for_each_zip_entry(
        archive.get(), [&](zip_uint64_t i, const zip_stat_t& stat) -> Status {
            const std::string_view name = stat.name;
            // Skipped before mapping, because map_override_path fails for names outside the
            // override folders.
            if (name.ends_with('/') || name == kPackIndexName) return {};
            VARUNO_TRY(mapped, map_override_path(name));
            if (!mapped) return {};
            // An entry without a recorded size counts as 0 bytes, so check_config_text then
            // accepts it only if it is empty.
            const std::uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
            total += size;
            // Tested before the content is read. The byte total includes both copies of a path
            // found in the common and client folders, while the file count covers distinct paths;
            // once 512 are kept, any further mapped entry fails, even one that would only replace
            // a kept file.
            if (total > kMaxPackConfigBytes || kept.size() >= kMaxPackConfigFiles)
                return fail(sentence(message::config_totals));
            VARUNO_TRY(content, check_config_text(archive.get(), i, size));
            PackConfigFile file{mapped->path, sha256_of(content), std::string(name), size,
                                mapped->from_client};
            const std::string key = base::ascii_lower(mapped->path);
            auto found = kept.find(key);
            if (found == kept.end()) {
                kept.emplace(key, std::move(file));
                return {};
            }
            // The lower-case key brings together paths that would clash on a file system that
            // ignores case. "overrides/config/A.txt" and "client-overrides/config/a.txt" meet here
            // and are refused because their spelling differs; with equal spelling the client copy
            // wins, whichever comes first in the archive.
            if (found->second.from_client == file.from_client || found->second.path != file.path)
                return fail(sentence(message::config_collision));
            if (file.from_client) found->second = std::move(file);
            return {};
        }));
    std::vector<PackConfigFile> files;
    files.reserve(kept.size());
    for (auto& [key, file] : kept) files.push_back(std::move(file));
    return files;
}

Result<std::optional<std::string>> read_existing_config(const std::filesystem::path& game_dir,
                                                        std::string_view path) {
    VARUNO_CHECK(validate_config_path(path));
    VARUNO_TRY(target, platform::resolve_safe_path(game_dir, path));
    struct stat st {};
    // Only a missing file means "none": any other failure to look is a failure, so an unreadable
    // file is never taken for an absent one and replaced.
    if (::stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return fail_os();
    }
    // stat above followed links; lstat looks at the name itself, so a symbolic link fails the
    // regular-file test even when it points to a plain file.
    if (::lstat(target.c_str(), &st) != 0) return fail_os();
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxConfigFileBytes)
        return fail(sentence(message::existing_not_plain));
    VARUNO_TRY(content,
               platform::read_whole_file(target, kMaxConfigFileBytes, message::existing_grew));
    return sha256_of(content);
}

Result<std::vector<ConfigChange>> plan_config_changes(const std::filesystem::path& game_dir,
                                                      const std::filesystem::path& pack,
                                                      std::string_view pack_sha256,
                                                      const std::vector<PackConfigFile>& files) {
    std::vector<ConfigChange> changes;
    changes.reserve(files.size());
    for (const PackConfigFile& file : files) {
        VARUNO_TRY(current, read_existing_config(game_dir, file.path));
        ConfigChange change;
        change.path = file.path;
        // The missing case is tested first because the digest may only be dereferenced when there
        // is one. This must also stay ahead of the move of current below.
        change.status = !current ? "add" : *current == file.sha256 ? "unchanged" : "replace";
        change.pack_sha256 = file.sha256;
        change.entry = file.entry;
        change.source_path = pack;
        change.source_sha256 = std::string(pack_sha256);
        change.current_sha256 = std::move(current);
        change.bytes = file.bytes;
        changes.push_back(std::move(change));
    }
    return changes;
}

Status check_pack_file_changes(const std::filesystem::path& game_dir,
                               const std::vector<ConfigChange>& changes) {
    for (const ConfigChange& change : changes) {
        VARUNO_TRY(current, read_existing_config(game_dir, change.path));
        // Compares optionals, so a file that appeared after an "add" was planned, or vanished
        // after a "replace", counts as changed just like a different digest.
        if (current != change.current_sha256)
            return fail(change.path + std::string(message::config_changed_suffix));
    }
    return {};
}

Status reload_pack_configuration(const std::vector<ConfigChange>& changes,
                                 const catalog::CatalogSite& site) {
    if (changes.empty()) return {};
    const ConfigChange& first = changes.front();
    VARUNO_TRY(read, read_mrpack(first.source_path, site));
    if (read.sha256 != first.source_sha256) return fail(sentence(message::pack_changed));
    // apply_pack_configuration opens only the first change's pack, so all changes must name that
    // same path and digest. Paths are compared by text alone: "a/./p.mrpack" equals "a/p.mrpack".
    for (const ConfigChange& change : changes)
        if (change.source_path.lexically_normal() != first.source_path.lexically_normal() ||
            change.source_sha256 != first.source_sha256)
            return fail(sentence(message::pack_changed));
    return {};
}

// Both checks run before the first write, so a stale plan changes nothing. Files are then written
// one at a time, and those already written stay if a later one fails.
Status apply_pack_configuration(const std::filesystem::path& game_dir,
                                const std::vector<ConfigChange>& changes,
                                const catalog::CatalogSite& site) {
    VARUNO_CHECK(check_pack_file_changes(game_dir, changes));
    VARUNO_CHECK(reload_pack_configuration(changes, site));
    if (changes.empty()) return {};
    VARUNO_TRY(archive, platform::open_zip_file(changes.front().source_path));
    for (const ConfigChange& change : changes) {
        if (change.status == "unchanged") continue;
        const auto index = platform::find_zip_entry(archive.get(), change.entry);
        if (!index) return fail(sentence(message::pack_changed));
        VARUNO_TRY(content, check_config_text(archive.get(), *index, change.bytes));
        // The archive was opened again after reload_pack_configuration read it, so each text is
        // matched to its planned digest before it is written.
        if (sha256_of(content) != change.pack_sha256)
            return fail(sentence(message::config_hash_changed));
        VARUNO_TRY(target, platform::resolve_safe_path(game_dir, change.path));
        if (!target.has_parent_path()) return fail(sentence(message::config_no_parent));
        VARUNO_CHECK(platform::create_folders(target.parent_path()));
        VARUNO_CHECK(platform::write_file_atomic(target, content));
    }
    return {};
}

}  // namespace varuno::mods::packs
