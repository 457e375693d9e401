/*
 * Serves the PNG files of one folder: a sorted listing, a data URL for preview and a copy saved
 * elsewhere. Preview and copy both take their bytes from load_screenshot, so the name, file type,
 * size and image checks hold for both and are kept in one place. The listing judges entries by
 * name and file status alone and opens none of them, so a listed file can still be refused when it
 * is loaded. No state is kept between calls.
 */
#include "screenshots/screenshots.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/text.hpp"
#include "platform/base64.hpp"
#include "platform/dir_listing.hpp"
#include "platform/files.hpp"
#include "platform/png.hpp"
#include "platform/safe_path.hpp"

namespace varuno::screenshots {

namespace fs = std::filesystem;

namespace {

// Milliseconds since the epoch, or none for a time before 1970 or one too large to hold. For
// example, 5 s and 250,000,000 ns give 5 * 1000 + 250 = 5250.
std::optional<std::uint64_t> modified_ms(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0) return std::nullopt;
    const auto seconds = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    const auto extra = static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
    // The bound is divided instead of multiplying seconds, so the test itself cannot overflow.
    if (seconds > (std::numeric_limits<std::uint64_t>::max() - extra) / 1000) return std::nullopt;
    return seconds * 1000 + extra;
}

std::string_view png_refusal(platform::PngVerdict verdict) {
    switch (verdict) {
        case platform::PngVerdict::ok: return {};
        case platform::PngVerdict::unreadable_header: return kPngHeaderMessage;
        case platform::PngVerdict::too_large: return kTooManyPixelsMessage;
        case platform::PngVerdict::buffer_too_large: return kPixelBufferMessage;
        case platform::PngVerdict::damaged: return kDamagedMessage;
    }
    return kDamagedMessage;
}

}  // namespace

bool is_screenshot_name(std::string_view name) {
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    const auto dot = name.rfind('.');
    // A name that is only an extension, such as ".png", is refused too.
    if (dot == std::string_view::npos || dot == 0) return false;
    const auto ext = name.substr(dot + 1);
    // Setting bit 0x20 lowers an ASCII letter: 'P' is 0x50 and becomes 0x70, 'p'.
    return ext.size() == 3 && (ext[0] | 0x20) == 'p' && (ext[1] | 0x20) == 'n' && (ext[2] | 0x20) == 'g';
}

ScreenshotList sort_items(ScreenshotList list) {
    // Newest first, with undated files after all dated ones. Equal times, and undated files among
    // themselves, go by name in byte order, so the result does not depend on the order the system
    // lists them in.
    std::stable_sort(list.items.begin(), list.items.end(), [](const ScreenshotItem& a, const ScreenshotItem& b) {
        if (a.modified_ms.has_value() != b.modified_ms.has_value()) return a.modified_ms.has_value();
        if (a.modified_ms && *a.modified_ms != *b.modified_ms) return *a.modified_ms > *b.modified_ms;
        return a.name < b.name;
    });
    return list;
}

Result<ScreenshotList> list_screenshot_files(const fs::path& folder) {
    ScreenshotList list;
    platform::UniqueDir dir(::opendir(folder.c_str()));
    if (!dir) {
        // A folder that does not exist is an empty list; other errors are failures.
        if (errno == ENOENT) return list;
        return fail(std::string(kFolderUnreadableMessage));
    }
    for (std::size_t looked = 0;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0) ++list.skipped;  // the listing cannot go past an entry it failed to give
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // Tested before counting, so exactly 10,000 entries are not marked truncated; the 10,001st
        // is what sets the flag. Entries of every type count, not just PNG files.
        if (looked == kListedEntryLimit) {
            list.truncated = true;
            break;
        }
        ++looked;
        if (!base::is_valid_utf8(name)) {
            ++list.skipped;
            continue;
        }
        if (!is_screenshot_name(name)) continue;
        struct stat st {};
        // Looked up relative to the open directory and without following links; a link, pipe or
        // folder named like a PNG is counted as skipped.
        if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            ++list.skipped;
            continue;
        }
        list.items.push_back(ScreenshotItem{std::string(name), static_cast<std::uint64_t>(st.st_size), modified_ms(st)});
    }
    return sort_items(std::move(list));
}

Result<std::string> load_screenshot(const fs::path& folder, std::string_view name) {
    if (!is_screenshot_name(name)) return fail(std::string(kPickListedMessage));
    VARUNO_TRY(path, platform::resolve_safe_path(folder, name));
    auto opened = platform::open_no_follow(path);
    if (!opened) return fail(std::string(kCannotOpenMessage));
    if (!S_ISREG(opened->status.st_mode) || static_cast<std::uint64_t>(opened->status.st_size) > kFileLimit)
        return fail(std::string(kNotSmallRegularMessage));
    // The limit is passed again because the file may have grown since its status was taken.
    VARUNO_TRY(bytes, platform::read_fd_whole(opened->fd.get(), kFileLimit, kGrewMessage));
    const auto verdict = platform::check_png(bytes, platform::PngLimits{.max_pixels = kPixelLimit, .max_buffer_bytes = kPixelBufferLimit, .refuse_animation = true});
    if (verdict != platform::PngVerdict::ok) return fail(std::string(png_refusal(verdict)));
    return bytes;
}

Result<std::string> preview_screenshot_image(const fs::path& folder, std::string_view name) {
    VARUNO_TRY(bytes, load_screenshot(folder, name));
    return platform::png_data_url(bytes);
}

Status copy_screenshot(const fs::path& folder, std::string_view name, const fs::path& destination) {
    VARUNO_TRY(bytes, load_screenshot(folder, name));
    auto out = platform::open_file(destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (!out) return fail(std::string(kDestinationExistsMessage));
    // Each step runs only if the one before succeeded. Flushing and closing are checked as well,
    // since a write error may surface only there.
    Status written = platform::write_all(out->get(), bytes);
    if (written && ::fsync(out->get()) != 0) written = fail_os(errno);
    if (written) written = out->close();
    if (!written) {
        // O_EXCL means this call created the file, so the removal cannot hit one that was there
        // before.
        out->reset();
        ::unlink(destination.c_str());
        return fail(std::string(kCopyFailedMessage));
    }
    return {};
}

Status open_screenshots_folder(const fs::path& folder, const Opener& open) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail(std::string(kNoFolderYetMessage));
    if (!open(folder)) return fail(std::string(kOpenFolderFailedMessage));
    return {};
}

}  // namespace varuno::screenshots
