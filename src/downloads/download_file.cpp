#include "downloads/download_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/text.hpp"
#include "downloads/file_attempt.hpp"

namespace varuno::downloads {

namespace fs = std::filesystem;

fs::path part_file_path(const fs::path& target) {
    return target.parent_path() /
           (base::decode_output_line(target.filename().native()) + std::string(kPartFileSuffix));
}

namespace {

Result<bool> bring_into_place(platform::HttpClient& client, const DownloadItem& item,
                              JobControl& control, NewNames& names) {
    VARUNO_TRY(part, fetch_verified_part(client, item, control, {.names = &names}));
    if (!part) return true;
    VARUNO_CHECK(place_verified_part(std::move(*part), item, control, names));
    return false;
}

}  // namespace

Result<bool> download_file(platform::HttpClient& client, const DownloadItem& item,
                           JobControl& control) {
    NewNames names;
    Result<bool> placed = bring_into_place(client, item, control, names);
    // A batch of one: its folder is synced before the answer, whatever the answer is.
    Status synced = sync_folders(names, 1);
    if (placed) VARUNO_CHECK(std::move(synced));
    return placed;
}

namespace {

bool is_empty_part(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

std::vector<fs::path> empty_part_files(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.filename().native().ends_with(kPartFileSuffix) && is_empty_part(path))
            found.push_back(path);
    }
    return found;
}

std::size_t remove_empty_part_files(const fs::path& folder) {
    std::size_t removed = 0;
    for (const auto& path : empty_part_files(folder))
        if (is_empty_part(path) && ::unlink(path.c_str()) == 0) ++removed;
    return removed;
}

}  // namespace varuno::downloads
