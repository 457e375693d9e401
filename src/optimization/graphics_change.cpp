#include "optimization/graphics_change.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "backups/protective_change.hpp"
#include "backups/restore.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"

namespace varuno::optimization {

std::string collect_option_lines(std::string_view text, const OptionValues& values) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        auto body = line;
        if (body.ends_with('\n')) body.remove_suffix(1);
        if (body.ends_with('\r')) body.remove_suffix(1);
        const auto ending = line.substr(body.size());
        const auto colon = body.find(':');
        auto changed = colon == std::string_view::npos
                           ? values.end()
                           : values.find(std::string(body.substr(0, colon)));
        if (changed == values.end()) {
            out += line;
            continue;
        }
        out += changed->first;
        out += ':';
        out += changed->second;
        out += ending;
    }
    return out;
}

namespace {

// The copy's options file must be the reviewed one. The new text goes to a part file beside it,
// with the old file's mode, and is renamed over it: the file is whole before or after, never torn.
Status rewrite_options(const std::filesystem::path& copy, std::string_view expected_hash,
                       const OptionValues& values) {
    VARUNO_TRY(text, read_settings_text_file(copy, kOptionsFile));
    if (!text) return fail(std::string(sentence::graphics_backup_missing));
    if (platform::digest_hex(platform::HashKind::sha256, *text) != expected_hash)
        return fail(std::string(sentence::settings_changed));
    VARUNO_TRY(path, platform::resolve_safe_path(copy, kOptionsFile));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail_os();
    // A fresh name: the copy holds whatever the player's folder held.
    const auto part = path.parent_path() / (".options-" + platform::new_uuid_v4() + ".part");
    VARUNO_TRY(file, platform::open_file(part, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 07777));
    VARUNO_CHECK(platform::write_all(file.get(), collect_option_lines(*text, values)));
    if (::fsync(file.get()) != 0) return fail_os();
    VARUNO_CHECK(file.close());
    // Exactly the old file's bits, whatever the mask took, and its group where it may be given.
    VARUNO_CHECK(backups::give_mode_and_group(part, st.st_mode & 07777, st.st_gid));
    if (::rename(part.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(part.c_str());
        return fail_os(error);
    }
    return {};
}

}  // namespace

Result<backups::Summary> protect_before_graphics_change(const backups::BackupContext& context,
                                                        std::string_view instance_id,
                                                        std::string_view description,
                                                        const backups::BackupProgress& progress,
                                                        std::string_view expected_hash,
                                                        const OptionValues& values) {
    return backups::protect_before_change(context, instance_id, description, progress,
                                          [&](const std::filesystem::path& copy) {
                                              return rewrite_options(copy, expected_hash, values);
                                          });
}

}  // namespace varuno::optimization
