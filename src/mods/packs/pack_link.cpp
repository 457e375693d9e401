/*
 * Checks, serializes and loads the record that ties an instance to a pack release. Loading goes
 * from the stored instance to its game folder, then through the record's path, presence, size and
 * text to the parsed link, and the first failure ends the chain. A parsed link is handed out only
 * after validate_pack_link accepts it. A record that does not exist is a successful empty result,
 * kept apart from failure.
 */
#include "mods/packs/pack_link.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <set>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "catalog/catalog_client.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_file_name.hpp"
#include "mods/packs/config_path.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods::packs {

namespace {

constexpr std::string_view kModsPrefix = "mods/";
constexpr std::string_view kGameVersionKey = "minecraft";

Status refuse(std::string_view sentence) {
    return fail(std::string(sentence));
}

Status validate_names(const Link& link) {
    VARUNO_CHECK(catalog::validate_modrinth_id(link.origin.project_id));
    VARUNO_CHECK(catalog::validate_modrinth_id(link.origin.version_id));
    if (!record::parse_time(link.origin.published)) return refuse(message::link_published);
    // The map must hold exactly two entries, one of them under "minecraft"; the other entry's key
    // is not examined here.
    if (link.origin.number.size() > kMaxReleaseNumberBytes ||
        base::has_control_character(link.name) || link.dependencies.size() != 2 ||
        !link.dependencies.contains(std::string(kGameVersionKey)))
        return refuse(message::link_name_or_environment);
    // The name limit counts Unicode scalars, not bytes: 80 Hangul syllables pass although they
    // take 240 bytes of UTF-8. The release number above is limited in bytes.
    const std::size_t name_chars = base::scalar_count(link.name);
    if (name_chars == 0 || name_chars > kMaxPackNameChars || link.files.empty() ||
        link.files.size() > kMaxLinkedFiles || link.selected_optional.size() > kMaxSelectedOptional)
        return refuse(message::link_shape);
    return {};
}

Status validate_files(const Link& link) {
    std::uint64_t total = 0;
    std::set<std::string> seen;
    for (const Expected& file : link.files) {
        // The sum sticks at the largest 64-bit value instead of wrapping. With a total of 5 and a
        // file of 2^64 - 3 bytes, plain addition would give 2 and slip under the limit.
        total = file.bytes > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + file.bytes;
        // Paths are compared in lower case, so "mods/A.jar" and "mods/a.jar" count as duplicates.
        // The total is tested before the size of the single file, so one entry of 2 GiB is refused
        // with this message, not the digest one.
        if (total > kMaxLinkedTotalBytes || !seen.insert(base::ascii_lower(file.path)).second)
            return refuse(message::link_files_total);
        if (!file.path.starts_with(kModsPrefix)) return refuse(message::link_file_path);
        VARUNO_CHECK(
            is_valid_mod_file_name(std::string_view(file.path).substr(kModsPrefix.size())));
        // SHA-1 is 40 hex digits and SHA-512 is 128. An empty file is refused as well.
        if (file.bytes < 1 || file.bytes > kMaxLinkedFileBytes ||
            !base::is_ascii_hex(file.sha1, 40) || !base::is_ascii_hex(file.sha512, 128))
            return refuse(message::link_file_digest);
    }
    return {};
}

// An empty list passes, which a record without this field needs, because Link gives the field a
// default.
Status validate_configuration(const Link& link) {
    if (link.configuration.size() > kMaxTrackedConfiguration)
        return refuse(message::link_configuration_count);
    for (const Configuration& entry : link.configuration) {
        VARUNO_CHECK(validate_config_path(entry.path));
        if (!base::is_ascii_hex(entry.sha256, 64))
            return refuse(message::link_configuration_digest);
    }
    return {};
}

}  // namespace

Status validate_pack_link(const Link& link) {
    VARUNO_CHECK(validate_names(link));
    VARUNO_CHECK(validate_files(link));
    return validate_configuration(link);
}

std::string write_pack_link(const Link& link) {
    return record::write(link);
}

std::string write_optional_pack_link(const std::optional<Link>& link) {
    return link ? write_pack_link(*link) : std::string("null");
}

Result<std::filesystem::path> pack_link_path(const std::filesystem::path& game_dir) {
    return platform::resolve_safe_path(game_dir, kPackLinkFileName);
}

Result<bool> pack_link_exists(const std::filesystem::path& record) {
    struct stat st {};
    if (::stat(record.c_str(), &st) == 0) return true;
    if (errno == ENOENT) return false;
    return fail_os(errno);
}

Result<std::optional<Link>> read_pack_link(const storage::StoragePaths& paths,
                                           std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    VARUNO_TRY(game, instances::resolve_game_directory(paths, instance));
    VARUNO_TRY(path, pack_link_path(game));
    // A tracked instance must never look untracked: a later bind would overwrite its record.
    VARUNO_TRY(exists, pack_link_exists(path));
    if (!exists) return std::optional<Link>{};
    // A record that vanishes after the presence check fails here and is not reported as none.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail_os();
    if (static_cast<std::uint64_t>(st.st_size) > kMaxPackLinkBytes)
        return fail(std::string(message::link_too_large));
    // The limit is passed again because the file can grow between the size check and the read.
    VARUNO_TRY(bytes, platform::read_whole_file(path, kMaxPackLinkBytes, message::link_too_large));
    auto link = record::read<Link>(bytes);
    if (!link) return fail(std::string(message::link_unreadable));
    VARUNO_CHECK(validate_pack_link(*link));
    return std::optional<Link>(std::move(*link));
}

}  // namespace varuno::mods::packs
