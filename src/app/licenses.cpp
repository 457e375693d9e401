#include "app/licenses.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <span>

#include "app/core.hpp"
#include "platform/safe_path.hpp"
#include "platform/embedded.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"

extern const varuno::platform::EmbeddedFile varuno_notice_entries[];
extern const std::size_t varuno_notice_entry_count;

namespace varuno::app {

namespace {

constexpr std::size_t kNoticeReadLimit = 64u << 20;

std::optional<std::string_view> notice_key(std::string_view kind) {
    if (kind == "project") return "/project.txt";
    if (kind == "legacy") return "/legacy.txt";
    if (kind == "third-party") return "/third-party.txt";
    return std::nullopt;
}

// Moves `temp` to `target` only if nothing is there. A hard link does it everywhere links
// exist; file systems without them (FAT, some FUSE) get the no-replace rename.
Status place_without_replacing(const std::filesystem::path& temp, const std::filesystem::path& target) {
    if (::link(temp.c_str(), target.c_str()) == 0) return {};
    int err = errno;
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS) return fail_os(err);
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
    return fail_os(errno);
}

// A new file is written to a hidden sibling, synced, and only then linked into place without
// replacing anything: a half-written notice would otherwise read as a user's edit for ever.
Status write_new_file(const std::filesystem::path& target, std::string_view text) {
    auto temp = target.parent_path() / ("." + target.filename().string() + ".tmp");
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    VARUNO_TRY(fd, platform::open_file(temp, O_WRONLY | O_CREAT | O_EXCL, 0666));
    auto written = platform::write_all(fd.get(), text);
    if (written && ::fsync(fd.get()) != 0) written = fail_os(errno);
    if (written) written = fd.close();
    if (written) written = place_without_replacing(temp, target);
    ::unlink(temp.c_str());
    if (!written) return written;
    return platform::fsync_dir(target.parent_path());
}

}  // namespace

std::optional<std::string> license_text(std::string_view kind) {
    auto key = notice_key(kind);
    if (!key) return std::nullopt;
    std::span<const platform::EmbeddedFile> table(varuno_notice_entries, varuno_notice_entry_count);
    const auto* file = platform::find_embedded(table, *key);
    if (!file) return std::nullopt;
    return platform::brotli_decode(file->data, file->size);
}

Status open_license_notice_body(Core& core, std::string_view kind) {
    auto text = license_text(kind);
    if (!text) return fail(kUnknownLicense);
    VARUNO_TRY(folder, platform::resolve_safe_path(core.storage.data_root, "notices"));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail_os(ec.value());
    std::string name = std::string(kind) + "-" + platform::digest_hex(platform::HashKind::sha256, *text) + ".txt";
    VARUNO_TRY(file, platform::resolve_safe_path(folder, name));
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        VARUNO_CHECK(write_new_file(file, *text));
    } else {
        VARUNO_TRY(existing, platform::read_whole_file(file, kNoticeReadLimit, kLicenseChanged));
        if (existing != *text) return fail(kLicenseChanged);
    }
    return core.open_path(file);
}

}  // namespace varuno::app
