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

Result<bool> download_file(platform::HttpClient& client, const DownloadItem& item,
                           JobControl& control) {
    VARUNO_TRY(fetched, fetch_verified_part(client, item, control));
    if (fetched.already_valid) return true;
    VARUNO_CHECK(place_verified_part(fetched.part, item, control));
    return false;
}

}  // namespace varuno::downloads
