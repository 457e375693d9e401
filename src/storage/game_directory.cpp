/*
 * Finds an instance's game folder by following its environment mode from record to record until
 * one gives a real place. Isolated and integrated modes end the search, while shared mode loads
 * the source instance and asks again. Nothing is created on the way.
 */
#include "storage/game_directory.hpp"

#include <sys/stat.h>

#include <set>
#include <string>

#include "platform/safe_path.hpp"
#include "base/uuid.hpp"
#include "storage/store.hpp"

namespace varuno::storage {

namespace {

constexpr std::string_view kIsolated = "isolated";
constexpr std::string_view kShared = "shared";
constexpr std::string_view kIntegrated = "integrated";

// An instance with no environment, or with one that names no mode, counts as isolated. The view
// may point into `instance`, so it is valid only while that record is alive and unchanged.
std::string_view mode_of(const Instance& instance) {
    if (!instance.environment || !instance.environment->mode) return kIsolated;
    return *instance.environment->mode;
}

Result<std::filesystem::path> official_game_dir(const StoragePaths& paths) {
    struct stat st;
    // When stat fails, the configured path is returned as it is, because canonical needs an
    // existing path.
    if (::stat(paths.official_dir.c_str(), &st) != 0) return paths.official_dir;
    std::error_code ec;
    auto canonical = std::filesystem::canonical(paths.official_dir, ec);
    if (ec) return fail_os(ec.value());
    return canonical;
}

}  // namespace

Result<std::filesystem::path> instance_minecraft_dir(const StoragePaths& paths,
                                                     std::string_view id) {
    // Checked before the id becomes part of a path, so text holding slashes or ".." fails here.
    VARUNO_CHECK(base::parse_uuid(id));
    std::string relative = "instances/";
    relative += id;
    relative += "/minecraft";
    return platform::resolve_safe_path(paths.data_root, relative);
}

Result<std::filesystem::path> resolve_game_directory(const StoragePaths& paths,
                                                     const Instance& instance) {
    const auto first = mode_of(instance);
    if (first != kIsolated && first != kShared && first != kIntegrated)
        return fail(std::string(kUnsupportedEnvironmentMessage));

    std::set<std::string> visited;
    Instance current = instance;
    for (;;) {
        // A repeated id is a cycle at once. The id is inserted before the count is read, so 32
        // distinct instances pass, the starting one included, and the 33rd fails.
        if (!visited.insert(current.id).second || visited.size() > kEnvironmentChainLimit)
            return fail(std::string(kEnvironmentCycleMessage));
        const auto mode = mode_of(current);
        if (mode == kIsolated) return instance_minecraft_dir(paths, current.id);
        if (mode == kIntegrated) return official_game_dir(paths);
        if (mode != kShared) return fail(std::string(kUnsupportedEnvironmentMessage));
        // mode "shared" implies an environment
        const auto& source = current.environment->source_instance_id;
        if (!source) return fail(std::string(kNoSharedSourceMessage));
        // `source` refers into `current`, so the next record is loaded in full before `current` is
        // replaced.
        VARUNO_TRY(next, load_instance(paths, *source));
        current = std::move(next);
    }
}

}  // namespace varuno::storage
