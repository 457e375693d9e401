#include "downloads/download_file.hpp"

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

}  // namespace varuno::downloads
