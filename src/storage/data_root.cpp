#include "storage/data_root.hpp"

#include <cerrno>
#include <string>

#include "base/record.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"

namespace varuno::storage {

namespace {

// stat(2) following links; false when the status cannot be read.
bool stat_follow(const std::filesystem::path& p, struct stat& st) {
    return !platform::holds_nul(p) && ::stat(p.c_str(), &st) == 0;
}

}  // namespace

Result<struct stat> check_no_link(const std::filesystem::path& path) {
    if (platform::holds_nul(path)) return fail_os(EINVAL);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return fail_os(errno);
    if (S_ISLNK(st.st_mode))
        return fail(std::string(kLinkMessagePrefix) + base::decode_output_line(path.native()));
    return st;
}

Result<std::filesystem::path> resolve_data_root(const std::filesystem::path& app_data_dir) {
    const auto location_file = app_data_dir / kStorageLocationFile;
    struct stat st;
    // Also a link to a missing file: the data root was never moved.
    if (!stat_follow(location_file, st)) return app_data_dir / kDefaultDataFolder;

    VARUNO_TRY(content, platform::read_whole_file(location_file, kStorageLocationLimit,
                                                  kLocationTooLargeMessage));
    VARUNO_TRY(text, record::read<std::string>(content));

    // No fallback to the default here: a drive that is not connected must not start the launcher
    // on an empty folder.
    const std::filesystem::path root(text);
    if (!text.starts_with('/')) return fail(std::string(kLocationMissingMessage));
    struct stat db;
    if (!stat_follow(root / kDatabaseFile, db) || !S_ISREG(db.st_mode))
        return fail(std::string(kLocationMissingMessage));
    VARUNO_CHECK(check_no_link(root));
    return root;
}

}  // namespace varuno::storage
