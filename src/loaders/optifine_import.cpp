#include "loaders/optifine_import.hpp"

#include <sys/stat.h>

#include <system_error>

#include "base/text.hpp"
#include "loaders/forge_installer.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/picked_file.hpp"
#include "platform/safe_path.hpp"
#include "platform/zip.hpp"

namespace varuno::loaders {

namespace {

// Whether the entry at `target` is a regular file whose SHA-256 is `hash`. It is opened without
// following a link and without waiting for a pipe's writer; whatever else lies there is no copy.
bool holds_copy(const std::filesystem::path& target, std::string_view hash) {
    auto opened = platform::open_no_follow(target);
    if (!opened || !S_ISREG(opened->status.st_mode)) return false;
    auto digest = platform::digest_open_file(opened->fd.get(), platform::HashKind::sha256);
    return digest && digest->hex == hash;
}

}  // namespace

Result<LoaderVersion> import_optifine_installer(const std::filesystem::path& data_root,
                                                const std::filesystem::path& chosen) {
    VARUNO_TRY(opened, platform::open_regular_file(chosen, message::optifine_choose_jar));
    if (static_cast<std::uint64_t>(opened.status.st_size) > kOptifineInstallerLimit)
        return fail(std::string(message::optifine_choose_jar));
    VARUNO_TRY(bytes, platform::read_fd_whole(opened.fd.get(), kOptifineInstallerLimit, message::optifine_choose_jar));

    VARUNO_TRY(archive, platform::open_zip_bytes(bytes));
    zip_file_t* entry = zip_fopen(archive.get(), "optifine/Installer.class", 0);
    if (entry) zip_fclose(entry);
    if (!entry) return fail(std::string(message::optifine_not_installer));

    platform::Hasher hasher(platform::HashKind::sha256);
    hasher.update(bytes);
    const std::string hash = hasher.finish_hex();
    // The folder is joined by the safe-path rule; the name is hexadecimal digits, and whatever
    // entry holds it (a link too) is looked at below and replaced, never followed.
    VARUNO_TRY(folder, platform::resolve_safe_path(data_root, kOptifineImportFolder));
    VARUNO_CHECK(platform::create_folders(folder));
    const std::filesystem::path target = folder / (hash + ".jar");
    // A damaged copy, a link or a pipe in its place is replaced by the rename.
    if (!holds_copy(target, hash)) VARUNO_CHECK(platform::write_file_atomic(target, bytes));
    return LoaderVersion{hash, base::decode_output_line(chosen.filename().string()), true};
}

}  // namespace varuno::loaders
