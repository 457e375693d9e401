#include "resources/resource_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "resources/resource_download.hpp"
#include "resources/resource_folder.hpp"
#include "resources/resource_planning.hpp"
#include "resources/resource_zip.hpp"

namespace varuno::resources {

namespace {

// One byte past the largest resource file, so a source that grew is seen as changed.
constexpr std::uint64_t kCopyLimit = kMaxResourceFileBytes + 1;
constexpr std::size_t kCopyChunk = 1 << 20;

bool no_fast_copy(int err) {
    return err == EXDEV || err == ENOSYS || err == EINVAL || err == EOPNOTSUPP || err == EBADF;
}

// Copies at most `limit` bytes from `in` to `out`, in kernel where the file systems allow it.
Result<std::uint64_t> copy_capped(int in, int out, std::uint64_t limit) {
    std::uint64_t copied = 0;
    bool fast = true;
    std::vector<char> buffer;
    while (copied < limit) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(limit - copied, kCopyChunk));
        ssize_t n = 0;
        if (fast) {
            n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (n < 0 && no_fast_copy(errno)) {
                fast = false;
                continue;
            }
        } else {
            buffer.resize(kCopyChunk);
            n = ::read(in, buffer.data(), want);
            if (n > 0)
                VARUNO_CHECK(platform::write_all(
                    out, std::string_view(buffer.data(), static_cast<std::size_t>(n))));
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os(errno);
        }
        if (n == 0) break;
        copied += static_cast<std::uint64_t>(n);
    }
    return copied;
}

Status copy_resource_zip(const std::filesystem::path& source, int temp,
                         const std::filesystem::path& temp_path, const ResourceItem& item,
                         std::string_view source_sha256, const std::filesystem::path& target,
                         const StepHook& at_step) {
    auto in = platform::open_no_follow(source);
    if (!in) return fail_os(in.error());
    VARUNO_TRY(copied, copy_capped(in->fd.get(), temp, kCopyLimit));
    if (::fsync(temp) != 0) return fail_os(errno);
    if (copied != item.bytes) return fail(std::string(sentence::changed_while_copying));
    VARUNO_TRY(copy_sha256, resource_file_sha256(temp_path));
    if (copy_sha256 != source_sha256) return fail(std::string(sentence::changed_while_copying));
    if (at_step) at_step("resource-link", target);
    if (!platform::link_or_copy_no_replace(temp_path, target))
        return fail(std::string(sentence::cannot_add_keeping));
    return {};
}

}  // namespace

std::vector<std::filesystem::path> pending_copies(const std::filesystem::path& folder) {
    return platform::uuid_named_files(folder, kPendingPrefix, kPendingSuffix);
}

Status apply_resource_file(const storage::StoragePaths& paths, const ResourceItem& item,
                           const std::filesystem::path& source, const StepHook& at_step) {
    VARUNO_TRY(snapshot, instance_snapshot(paths, item.instance_id));
    if (snapshot != item.instance_json) return fail(std::string(sentence::environment_changed));
    VARUNO_CHECK(inspect_resource_zip(source, item.kind));
    VARUNO_TRY(st, check_resource_zip_file(source));
    if (static_cast<std::uint64_t>(st.st_size) != item.bytes)
        return fail(std::string(sentence::source_changed_since_choice));
    if (item.sha256) {
        auto digest = resource_file_sha256(source);
        if (!digest || *digest != *item.sha256)
            return fail(std::string(sentence::source_changed_since_choice));
    }
    VARUNO_TRY(folder, resolve_resource_folder(paths, item.instance_id, item.kind, true));
    VARUNO_CHECK(platform::create_folders(folder));
    VARUNO_TRY(target, platform::resolve_safe_path(folder, item.file_name));
    VARUNO_TRY(twin,
               platform::resolve_safe_path(folder, item.file_name + std::string(kDisabledSuffix)));
    if (path_exists(target) || path_exists(twin)) return fail(std::string(sentence::name_taken));
    VARUNO_TRY(source_sha256, resource_file_sha256(source));
    if (item.sha256 && source_sha256 != *item.sha256)
        return fail(std::string(sentence::source_changed));
    VARUNO_TRY(temp_path,
               platform::resolve_safe_path(
                   folder, std::string(kPendingPrefix) + item.id + std::string(kPendingSuffix)));
    VARUNO_TRY(temp,
               platform::open_file(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
    Status copied =
        copy_resource_zip(source, temp.get(), temp_path, item, source_sha256, target, at_step);
    temp.reset();
    if (::unlink(temp_path.c_str()) != 0) return fail_os(errno);
    return copied;
}

}  // namespace varuno::resources
