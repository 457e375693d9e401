#include "mods/mod_match.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/text.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_file_name.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mods_folder.hpp"
#include "platform/base64.hpp"
#include "platform/dir_listing.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods {

namespace {

Failure changed() {
    return Failure(std::string(message::match_changed));
}

bool usable_instance(const instances::Instance& instance) {
    return !instance.imported_version && require_mod_loader(instance).has_value();
}

// Hashes the open file, which must still be the listed one.
Result<std::string> fingerprint_listed(int fd, const MatchListing& listed,
                                       std::vector<char>& buffer) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_os(errno);
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != listed.bytes)
        return fail(changed());
    if (st.st_mtim.tv_sec != listed.mtime_seconds ||
        static_cast<std::uint32_t>(st.st_mtim.tv_nsec) != listed.mtime_nanos)
        return fail(changed());
    platform::Hasher hasher(platform::HashKind::sha256);
    std::uint64_t read_total = 0;
    // At most one byte past the listed size, so a file that grew shows itself.
    while (read_total <= listed.bytes) {
        const std::uint64_t room = listed.bytes + 1 - read_total;
        const ssize_t n = ::read(fd, buffer.data(), std::min<std::uint64_t>(room, buffer.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os(errno);
        }
        if (n == 0) break;
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        read_total += static_cast<std::uint64_t>(n);
    }
    if (read_total != listed.bytes) return fail(changed());
    return mod_match_fingerprint_of_digest(hasher.finish());
}

bool same_instance(const instances::Instance& a, const instances::Instance& b) {
    return a.version == b.version && a.loader == b.loader && a.loader_version == b.loader_version &&
           !b.imported_version;
}

}  // namespace

std::string mod_match_fingerprint_of_digest(const std::vector<unsigned char>& sha256) {
    const std::size_t n = std::min(sha256.size(), kFingerprintBytes);
    std::string text =
        platform::base64_encode(std::string_view(reinterpret_cast<const char*>(sha256.data()), n));
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (text.ends_with('=')) text.pop_back();
    return text;
}

Result<std::vector<MatchListing>> list_match_files(const std::filesystem::path& mods_folder) {
    struct stat st {};
    if (::stat(mods_folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::vector<MatchListing>{};
        return fail_os(errno);
    }
    if (::lstat(mods_folder.c_str(), &st) != 0) return fail_os(errno);
    if (!S_ISDIR(st.st_mode)) return fail(std::string(message::match_folder_link));
    VARUNO_TRY(dir, platform::open_listing_no_follow(mods_folder));

    std::vector<MatchListing> listings;
    std::uint64_t total = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return fail_os(errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!is_mod_file_entry_name(name)) continue;
        // The status below is the link test, so a link gets this listing's own sentence.
        VARUNO_CHECK(platform::check_safe_text(name));
        const std::filesystem::path path = mods_folder / name;
        struct stat file {};
        if (::lstat(path.c_str(), &file) != 0) return fail_os(errno);
        if (!S_ISREG(file.st_mode)) return fail(std::string(message::match_not_regular));
        const auto size = static_cast<std::uint64_t>(file.st_size);
        if (listings.size() == kMaxMatchFiles || size > kMaxMatchBytes - total)
            return fail(std::string(message::match_limits));
        total += size;
        listings.push_back({std::string(name), static_cast<std::int64_t>(file.st_mtim.tv_sec),
                            static_cast<std::uint32_t>(file.st_mtim.tv_nsec), size,
                            !name.ends_with(kDisabledSuffix)});
    }
    std::ranges::stable_sort(listings, {}, &MatchListing::name);
    return listings;
}

std::mutex& match_scan_lock() {
    static std::mutex lock;
    return lock;
}

Result<ModMatchSnapshot> take_mod_match_snapshot(const storage::StoragePaths& paths,
                                                 std::string_view instance_id,
                                                 const std::function<void()>& after_reading) {
    std::unique_lock scan(match_scan_lock(), std::try_to_lock);
    if (!scan) return fail(std::string(message::match_busy));
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    if (!usable_instance(instance)) return fail(std::string(message::match_loader));
    VARUNO_TRY(folder, resolve_mods_folder(paths, instance));
    VARUNO_TRY(listings, list_match_files(folder));

    std::vector<MatchFile> files;
    std::vector<char> buffer(kMatchReadBuffer);
    for (const MatchListing& listed : listings) {
        VARUNO_TRY(path, platform::resolve_safe_path(folder, listed.name));
        VARUNO_TRY(fd, platform::open_file(path, O_RDONLY));
        VARUNO_TRY(fingerprint, fingerprint_listed(fd.get(), listed, buffer));
        files.push_back({listed.name, listed.enabled, std::move(fingerprint)});
    }
    if (after_reading) after_reading();

    VARUNO_TRY(again, list_match_files(folder));
    if (again != listings) return fail(changed());
    VARUNO_TRY(reloaded, instances::load_instance(paths, instance_id));
    if (!same_instance(instance, reloaded)) return fail(changed());
    VARUNO_TRY(folder_again, resolve_mods_folder(paths, reloaded));
    if (folder_again != folder) return fail(changed());
    if (!instance.loader_version) return fail(std::string(message::match_loader_version));
    return ModMatchSnapshot{instance.version, instance.loader, *instance.loader_version,
                            std::move(files)};
}

}  // namespace varuno::mods
