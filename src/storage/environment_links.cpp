/*
 * Works out where the shared folders of an instance really live and keeps symbolic links to them
 * in its game directory. Stored instance records are the input: each share is followed from source
 * to source until an instance holds the folder itself, which gives pairs of link and target. Those
 * pairs are compared with what is on the disk, and depending on the caller the missing links are
 * reported, created, or created together with missing folders. An entry that is not the expected
 * link is an error and is never replaced.
 */
#include "storage/environment_links.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/safe_path.hpp"
#include "storage/file_walk.hpp"
#include "storage/game_directory.hpp"
#include "storage/store.hpp"

namespace varuno::storage {

namespace {

constexpr std::string_view kShared = "shared";
constexpr std::string_view kIsolated = "isolated";

// A missing environment or mode counts as isolated. The view may point into `instance`, which must
// outlive it.
std::string_view mode_of(const Instance& instance) {
    if (!instance.environment || !instance.environment->mode) return kIsolated;
    return *instance.environment->mode;
}

// The folder word of a share; the record keeps it among the members storage does not declare.
std::string share_folder(const FolderShare& share) {
    // A missing or non-text word becomes an empty string, which is then matched against the
    // shareable folders like any other.
    auto it = share.extra.find("folder");
    if (it == share.extra.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// The empty list is static so that a reference can be returned in every case; otherwise the
// reference belongs to `instance`.
const std::vector<FolderShare>& shares_of(const Instance& instance) {
    static const std::vector<FolderShare> none;
    if (!instance.environment || !instance.environment->shares) return none;
    return *instance.environment->shares;
}

bool is_folder(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status create_folders(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fail_os(ec.value());
    return {};
}

}  // namespace

Result<std::filesystem::path> resolve_shared_folder(const StoragePaths& paths,
                                                    const Instance& instance,
                                                    std::string_view folder) {
    if (std::ranges::find(kShareableFolders, folder) == kShareableFolders.end())
        return fail(std::string(kUnsupportedShareFolderMessage));
    std::set<std::string> visited;
    Instance current = instance;
    for (;;) {
        // Stops a chain that returns to an instance or grows past the limit. With A taking the
        // folder from B and B from A, the third step tries to insert A again and fails.
        if (!visited.insert(current.id).second || visited.size() > kEnvironmentChainLimit)
            return fail(std::string(kShareCycleMessage));
        std::optional<std::string> source;
        // A shared instance passes every folder on to its source, while any other mode passes on
        // just the folders it lists. If A lists the folder from B, B is shared with source C, and
        // C lists nothing, the result is the folder in C's game directory.
        if (mode_of(current) == kShared) {
            source = current.environment->source_instance_id;
            if (!source) return fail(std::string(kNoShareSourceMessage));
        } else {
            const auto& shares = shares_of(current);
            auto share = std::ranges::find_if(
                shares, [&](const FolderShare& s) { return share_folder(s) == folder; });
            if (share == shares.end()) {
                VARUNO_TRY(dir, resolve_game_directory(paths, current));
                return platform::resolve_safe_path(dir, folder);
            }
            source = share->source_instance_id;
            if (!source) return fail(std::string(kNoShareSourceMessage));
        }
        VARUNO_TRY(next, load_instance(paths, *source));
        // `shares` and `share` refer into `current`, so the source id was copied out before
        // `current` is replaced.
        current = std::move(next);
    }
}

Result<std::vector<ShareLink>> share_link_pairs(const StoragePaths& paths,
                                                const Instance& instance) {
    std::vector<ShareLink> pairs;
    if (mode_of(instance) != kIsolated) return pairs;
    VARUNO_TRY(game_dir, instance_minecraft_dir(paths, instance.id));
    for (const auto& share : shares_of(instance)) {
        const std::string folder = share_folder(share);
        if (!share.source_instance_id) return fail(std::string(kNoShareSourceMessage));
        VARUNO_TRY(source, load_instance(paths, *share.source_instance_id));
        // The walk starts at the source, not at `instance`, whose own share would otherwise be
        // followed first. It also refuses words outside the shareable list before the word is
        // joined to the game directory below.
        VARUNO_TRY(target, resolve_shared_folder(paths, source, folder));
        pairs.push_back({game_dir / folder, std::move(target)});
    }
    return pairs;
}

Result<ShareLinkState> check_share_link(const std::filesystem::path& link,
                                        const std::filesystem::path& target) {
    struct stat st;
    // lstat looks at the entry itself, so a link whose target is gone still counts as present.
    if (::lstat(link.c_str(), &st) != 0) return ShareLinkState::absent;
    std::error_code ec;
    auto written = std::filesystem::read_symlink(link, ec);
    // read_symlink fails on an ordinary file or folder, which means something else occupies the
    // place.
    if (ec) return fail(std::string(kSharePlaceTakenMessage));
    // The texts are compared, not the folders they lead to: a link written as /a/./b does not
    // match the target /a/b.
    if (written.native() != target.native()) return fail(std::string(kShareTargetDiffersMessage));
    return ShareLinkState::linked;
}

namespace {

// Each kind of work goes further than the one before: report, make missing links, make missing
// folders too.
enum class LinkWork { check, link, create };

// With `check` nothing is written: it fails where `link` would.
Status walk_environment(const StoragePaths& paths, const Instance& instance, LinkWork work) {
    const bool create = work == LinkWork::create;
    VARUNO_TRY(game_dir, resolve_game_directory(paths, instance));
    // For a shared instance the game directory is not created here; it must already exist.
    if (create && mode_of(instance) != kShared) VARUNO_CHECK(create_folders(game_dir));
    if (!is_folder(game_dir)) return fail(std::string(kNoEnvironmentFolderMessage));
    // Every target is resolved before anything is linked.
    VARUNO_TRY(pairs, share_link_pairs(paths, instance));
    for (const auto& pair : pairs) {
        VARUNO_TRY(state, check_share_link(pair.link, pair.target));
        if (state == ShareLinkState::linked) continue;
        if (create) VARUNO_CHECK(create_folders(pair.target));
        if (!is_folder(pair.target))
            return fail(std::string(kShareSourceMissingPrefix) + path_text(pair.target));
        // Comes after the target test, so that a check also reports a missing source folder.
        if (work == LinkWork::check) continue;
        // symlink fails if the name exists, so nothing is overwritten. Links made before a failure
        // stay, and a repeated call skips them as linked.
        if (::symlink(pair.target.c_str(), pair.link.c_str()) != 0) return fail_os(errno);
    }
    return {};
}

}  // namespace

Status prepare_environment_links(const StoragePaths& paths, const Instance& instance, bool create) {
    return walk_environment(paths, instance, create ? LinkWork::create : LinkWork::link);
}

Status check_environment_links(const StoragePaths& paths, const Instance& instance) {
    return walk_environment(paths, instance, LinkWork::check);
}

Result<std::set<std::string>> verify_all_environment_links(const StoragePaths& paths) {
    VARUNO_TRY(instances, list_instances(paths));
    std::set<std::string> linked;
    for (const auto& instance : instances) {
        VARUNO_TRY(pairs, share_link_pairs(paths, instance));
        for (const auto& pair : pairs) {
            VARUNO_TRY(state, check_share_link(pair.link, pair.target));
            // A link that is not there yet is left out of the set without an error; a wrong one
            // ends the whole walk.
            if (state == ShareLinkState::linked) linked.insert(path_text(pair.link));
        }
    }
    return linked;
}

}  // namespace varuno::storage
