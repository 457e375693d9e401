#pragma once
// The `--linux-check` self-test: the back end built twice in a throw-away data folder, an
// instance, preferences read back through the database, the volume, the update check, a game
// command line and the Java runtimes, then one JSON report line on standard output.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"
#include "storage/preferences.hpp"

namespace varuno::linux_check {

namespace message {
inline constexpr std::string_view free_space = "Linux free space";
inline constexpr std::string_view settings = "Linux settings";
inline constexpr std::string_view sqlite = "SQLite";
inline constexpr std::string_view updater = "updater";
inline constexpr std::string_view launch_arguments = "Linux launch arguments";
}  // namespace message

// What the application state shows after it was built again.
struct SnapshotView {
    storage::Preferences preferences;
    std::vector<std::string> instance_ids;
};

// The parts of the self-test that need the application state, which lives above this folder.
class BackEnd {
  public:
    virtual ~BackEnd() = default;
    // Builds the whole back end on the data root, as the program's start does (its lock, its
    // database); after close() it may be built again.
    virtual Status open(const std::filesystem::path& data_root) = 0;
    // Drops it, letting go of the database and the data-folder lock.
    virtual void close() = 0;
    // The storage paths of the open back end.
    virtual const storage::StoragePaths& paths() const = 0;
    virtual Result<SnapshotView> snapshot() = 0;
    // The automatic update check run once: true when it answered with a status.
    virtual Result<bool> auto_update_check_gave_status() = 0;
};

// The checks in order, stopping at the first failure; the report is printed only when all
// passed. The folder is removed afterwards whatever happened (its removal failing is the
// outcome then).
Status linux_self_test(BackEnd& back_end);

}  // namespace varuno::linux_check
