/*
 * Works out which folder holds an instance's game data and manages the links that carry its
 * per-folder shares. Resolution goes from record to record until one owns its folder, with a
 * `visited` set ending loops; a `FindInstance` callback lets the same walk read either the table
 * or a list in memory. Shares then become (link, target) pairs, from which links are checked,
 * made, removed and listed. The overlap test for running instances compares the resolved folders,
 * while clone copying walks a tree on its own.
 */
#include "instances/environments.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>

#include "base/uuid.hpp"
#include "instances/game_folder_checks.hpp"
#include "instances/instance_store.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "storage/file_walk.hpp"
#include "storage/store.hpp"

namespace varuno::instances {

namespace {

namespace fs = std::filesystem;
using storage::path_text;

bool is_shareable(std::string_view folder) {
    return std::ranges::find(kShareableFolders, folder) != kShareableFolders.end();
}

// stat follows links, so a link to a folder counts as a folder. A failed look, whatever the
// reason, counts as no folder.
bool is_folder(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An existing folder is a success, so callers need not look first.
Status create_folders(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return fail_os(ec.value());
    return {};
}

// Adds the id; a repeat or one instance beyond the bound is a cycle.
bool visit(std::set<std::string>& visited, const std::string& id) {
    // The starting instance counts too: with the limit at 32, the 32nd distinct id passes, while
    // the 33rd makes the set 33 long and fails.
    return visited.insert(id).second && visited.size() <= kEnvironmentChainLimit;
}

Result<fs::path> official_game_dir(const StoragePaths& paths) {
    struct stat st;
    // canonical needs an existing path, so a folder that cannot be looked at is returned as
    // configured. Otherwise the result has its links resolved.
    if (::stat(paths.official_dir.c_str(), &st) != 0) return paths.official_dir;
    std::error_code ec;
    auto canonical = fs::canonical(paths.official_dir, ec);
    if (ec) return fail_os(ec.value());
    return canonical;
}

using FindInstance = std::function<Result<const Instance*>(const std::string& id)>;

// Follows shared environments to the instance that owns the game folder; `find` gives the record
// of a source id, read from the table or from a list already read.
Result<const Instance*> environment_owner(const Instance& instance, std::set<std::string>& visited,
                                          const FindInstance& find) {
    if (!visit(visited, instance.id)) return fail(std::string(sentence::environment_cycle));
    const auto& mode = instance.environment.mode;
    // The pointer returned is either the argument itself or a record that `find` gave, so both
    // must outlive its use.
    if (mode == kIsolatedMode || mode == kIntegratedMode) return &instance;
    if (mode != kSharedMode) return fail(std::string(sentence::unsupported_environment));
    const auto& source = instance.environment.source_instance_id;
    if (!source) return fail(std::string(sentence::no_chain_source));
    VARUNO_TRY(next, find(*source));
    // If A shares B's environment and B shares that of the isolated C, `visited` grows to A, B, C
    // and the result is C. If C pointed back to A, the second insert of A would fail.
    return environment_owner(*next, visited, find);
}

// The game folder of an instance that owns its own (isolated) or the official one (integrated).
Result<fs::path> owned_game_dir(const StoragePaths& paths, const Instance& owner) {
    if (owner.environment.mode == kIntegratedMode) return official_game_dir(paths);
    return instance_minecraft_dir(paths, owner.id);
}

// Finds one folder by following either whole-environment sharing or the share for that name. Say A
// takes "mods" from B, B shares the whole environment of C, and C is isolated without a share for
// "mods": the result is "mods" in C's game folder. Both kinds of step add to the same `visited`,
// so a loop that mixes them is caught as well.
Result<fs::path> resolve_folder_step(const StoragePaths& paths, const Instance& instance, std::string_view folder,
                                     std::set<std::string>& visited, const FindInstance& find) {
    if (!visit(visited, instance.id)) return fail(std::string(sentence::share_cycle));
    if (instance.environment.mode == kSharedMode) {
        // The whole folder is the source's; the shares of this record are not consulted.
        const auto& source = instance.environment.source_instance_id;
        if (!source) return fail(std::string(sentence::no_share_source));
        VARUNO_TRY(next, find(*source));
        return resolve_folder_step(paths, *next, folder, visited, find);
    }
    const auto& shares = instance.environment.shares;
    auto share = std::ranges::find_if(shares, [&](const FolderShare& s) { return s.folder == folder; });
    if (share != shares.end()) {
        VARUNO_TRY(next, find(share->source_instance_id));
        return resolve_folder_step(paths, *next, folder, visited, find);
    }
    // The walk ends here, at a record that neither shares its environment nor has a share for this
    // folder. resolve_game_directory validates that record and starts a `visited` set of its own,
    // so ids gathered here do not count against it.
    VARUNO_TRY(dir, resolve_game_directory(paths, instance));
    return platform::resolve_safe_path(dir, folder);
}

// `check` only looks, `link` makes missing links, and `create` makes missing folders as well
// before linking.
enum class LinkWork { check, link, create };

// With `check` nothing is written: it fails where `link` would.
Status walk_environment(const StoragePaths& paths, const Instance& instance, LinkWork work) {
    const bool create = work == LinkWork::create;
    VARUNO_TRY(game_dir, resolve_game_directory(paths, instance));
    // The game folder of a shared environment belongs to another instance, so it is not created on
    // behalf of this one. It must already exist to pass the next test.
    if (create && instance.environment.mode != kSharedMode) VARUNO_CHECK(create_folders(game_dir));
    if (!is_folder(game_dir)) return fail(std::string(sentence::no_environment_folder));
    // Every target is resolved before anything is linked.
    VARUNO_TRY(pairs, share_link_pairs(paths, instance));
    for (const auto& pair : pairs) {
        VARUNO_TRY(state, check_share_link(pair.link, pair.target));
        // A correct link is left alone, which makes a repeated call add only what is missing.
        if (state == ShareLinkState::linked) continue;
        // This has to come before the folder test below, which would otherwise refuse a source
        // folder that `create` is meant to make.
        if (create) VARUNO_CHECK(create_folders(pair.target));
        if (!is_folder(pair.target))
            return fail(std::string(sentence::share_source_missing_prefix) + path_text(pair.target));
        if (work == LinkWork::check) continue;
        if (::symlink(pair.target.c_str(), pair.link.c_str()) != 0) return fail_os(errno);
    }
    return {};
}

// Everything below `dir` must be a folder or a regular file; links and special files refuse.
Status check_copyable(const fs::path& dir, const std::set<std::string>& leave_out) {
    VARUNO_TRY(names, storage::list_names(dir));
    for (const auto& name : names) {
        if (leave_out.contains(path_text(name))) continue;
        struct stat st;
        const fs::path entry = dir / name;
        // lstat describes the entry itself. With stat, a link would look like whatever it points
        // to and pass as a folder or file.
        if (::lstat(entry.c_str(), &st) != 0) return fail_os(errno);
        if (S_ISLNK(st.st_mode)) return fail(std::string(sentence::unregistered_link));
        if (S_ISDIR(st.st_mode)) {
            // The empty set limits `leave_out` to the top level: with "mods" left out, the top
            // "mods" is skipped but "config/mods" is still checked. copy_checked recurses in the
            // same way, so both passes cover the same names.
            VARUNO_CHECK(check_copyable(entry, {}));
        } else if (!S_ISREG(st.st_mode)) {
            return fail(std::string(sentence::special_file));
        }
    }
    return {};
}

// Copies one level and recurses into folders, creating each target folder before its contents. A
// failure stops the copy and leaves what was already written; nothing here removes it.
Status copy_checked(const fs::path& source, const fs::path& target, const std::set<std::string>& leave_out) {
    VARUNO_CHECK(create_folders(target));
    VARUNO_TRY(names, storage::list_names(source));
    for (const auto& name : names) {
        if (leave_out.contains(path_text(name))) continue;
        const fs::path from = source / name;
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0) return fail_os(errno);
        // Looked at again: the tree may have changed since it was checked.
        if (S_ISLNK(st.st_mode)) return fail(std::string(sentence::unregistered_link));
        if (S_ISDIR(st.st_mode)) {
            VARUNO_CHECK(copy_checked(from, target / name, {}));
            continue;
        }
        if (!S_ISREG(st.st_mode)) return fail(std::string(sentence::special_file));
        const fs::path to = target / name;
        VARUNO_CHECK(platform::copy_file_over(from, to));
        // The mask drops the file type and keeps the permission bits, with the set-id and sticky
        // bits: 0100644 becomes 0644. Only files get their mode this way; folders keep the one
        // they were created with.
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return fail_os(errno);
    }
    return {};
}

}  // namespace

// Looks only at the choice itself: ids must be well formed, but whether the instances exist or
// form a loop comes out when the chain is followed. The order of the tests decides which message
// is given when several rules are broken.
Status validate_environment_choice(const Environment& environment) {
    const auto& mode = environment.mode;
    if (mode != kIsolatedMode && mode != kIntegratedMode && mode != kSharedMode)
        return fail(std::string(sentence::unsupported_environment));
    const bool isolated = mode == kIsolatedMode;
    // Consent is needed as soon as data is shared in some form. An isolated environment without
    // shares passes unacknowledged; the same one with a single share does not.
    if ((!isolated || !environment.shares.empty()) && !environment.acknowledged)
        return fail(std::string(sentence::consent_missing));
    if (mode == kSharedMode) {
        if (!environment.source_instance_id) return fail(std::string(sentence::choose_source));
        VARUNO_CHECK(base::parse_uuid(*environment.source_instance_id));
    } else if (environment.source_instance_id) {
        return fail(std::string(sentence::source_outside_shared));
    }
    if (!isolated && !environment.shares.empty()) return fail(std::string(sentence::shares_outside_isolated));
    std::set<std::string_view> seen;
    for (const auto& share : environment.shares) {
        // The insert fails on a repeat, so a second share for "mods" is refused even when it names
        // another source. Each folder has one place in the game folder and can carry one link.
        if (!is_shareable(share.folder) || !seen.insert(share.folder).second)
            return fail(std::string(sentence::bad_share_folder));
        VARUNO_CHECK(base::parse_uuid(share.source_instance_id));
    }
    return {};
}

Result<fs::path> instance_minecraft_dir(const StoragePaths& paths, std::string_view id) {
    // The id becomes part of a path below, so it is checked before the text is put together.
    VARUNO_CHECK(base::parse_uuid(id));
    std::string relative = "instances/";
    relative += id;
    relative += "/minecraft";
    return platform::resolve_safe_path(paths.data_root, relative);
}

Result<fs::path> resolve_game_directory(const StoragePaths& paths, const Instance& instance) {
    // The full validation covers the starting record only. Records further along the chain are
    // tested by environment_owner for a known mode and, when shared, for a source.
    VARUNO_CHECK(validate_environment_choice(instance.environment));
    std::set<std::string> visited;
    return resolve_environment_chain(paths, instance, visited);
}

// Does not validate the starting record's whole choice; resolve_game_directory does that first.
// `visited` is the caller's set and stays filled with the ids passed. The owner may be a record
// inside `loaded`, so its folder is worked out before the list goes away.
Result<fs::path> resolve_environment_chain(const StoragePaths& paths, const Instance& instance,
                                           std::set<std::string>& visited) {
    std::list<Instance> loaded;  // the records read on the way; their addresses stay put
    const FindInstance from_table = [&](const std::string& id) -> Result<const Instance*> {
        VARUNO_TRY(next, load_instance(paths, id));
        return &loaded.emplace_back(std::move(next));
    };
    VARUNO_TRY(owner, environment_owner(instance, visited, from_table));
    return owned_game_dir(paths, *owner);
}

Result<fs::path> instance_game_dir(const StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(instance, load_instance(paths, id));
    return resolve_game_directory(paths, instance);
}

Result<fs::path> resolve_shared_folder(const StoragePaths& paths, const Instance& instance,
                                       std::string_view folder) {
    // Testing the name first means that only the fixed folder names are ever joined to a game
    // folder.
    if (!is_shareable(folder)) return fail(std::string(sentence::unsupported_share_folder));
    std::set<std::string> visited;
    std::list<Instance> loaded;  // the records read on the way; their addresses stay put
    const FindInstance from_table = [&](const std::string& id) -> Result<const Instance*> {
        VARUNO_TRY(next, load_instance(paths, id));
        return &loaded.emplace_back(std::move(next));
    };
    return resolve_folder_step(paths, instance, folder, visited, from_table);
}

// Keys are views of the ids inside the list and values point at its elements. Besides outliving
// the index, the list must not grow, be reordered or have its ids changed while the index is in
// use.
InstanceIndex::InstanceIndex(const std::vector<Instance>& listed) {
    by_id_.reserve(listed.size());
    // The first of two rows with one id wins, as a load by id takes the first.
    for (const auto& instance : listed) by_id_.emplace(instance.id, &instance);
}

// An unknown id is a failure, never a null pointer, so the walks dereference a successful result
// at once.
Result<const Instance*> InstanceIndex::find(std::string_view id) const {
    const auto found = by_id_.find(id);
    if (found == by_id_.end()) return fail(std::string(storage::kInstanceNotFoundMessage));
    return found->second;
}

Result<fs::path> resolve_shared_folder(const StoragePaths& paths, const Instance& instance,
                                       std::string_view folder, const InstanceIndex& listed) {
    if (!is_shareable(folder)) return fail(std::string(sentence::unsupported_share_folder));
    std::set<std::string> visited;
    return resolve_folder_step(paths, instance, folder, visited,
                               [&](const std::string& id) { return listed.find(id); });
}

// Each target is resolved starting from the source, so loops back to this instance still end: if A
// and B take "mods" from each other, A's share visits B, then A, then fails at B. One share that
// cannot be resolved fails the whole list, so callers never work on part of the pairs.
Result<std::vector<ShareLink>> share_link_pairs(const StoragePaths& paths, const Instance& instance) {
    std::vector<ShareLink> pairs;
    if (instance.environment.mode != kIsolatedMode) return pairs;
    VARUNO_TRY(game_dir, instance_minecraft_dir(paths, instance.id));
    for (const auto& share : instance.environment.shares) {
        VARUNO_TRY(source, load_instance(paths, share.source_instance_id));
        // An unsupported folder name fails in this call, before it is joined to the game folder on
        // the next line.
        VARUNO_TRY(target, resolve_shared_folder(paths, source, share.folder));
        pairs.push_back({game_dir / share.folder, std::move(target)});
    }
    return pairs;
}

Result<ShareLinkState> check_share_link(const fs::path& link, const fs::path& target) {
    struct stat st;
    // lstat sees the link itself, so a link whose target is gone still counts as something in this
    // place.
    if (::lstat(link.c_str(), &st) != 0) return ShareLinkState::absent;
    std::error_code ec;
    // Reading a link fails on a plain file or folder, and that is how a taken place is told from a
    // link.
    auto written = fs::read_symlink(link, ec);
    if (ec) return fail(std::string(sentence::share_place_taken));
    // The texts are compared without resolving either. A link written as /data/a/../b does not
    // match the target /data/b, even though both lead to the same folder.
    if (written.native() != target.native()) return fail(std::string(sentence::share_target_differs));
    return ShareLinkState::linked;
}

Status prepare_environment_links(const StoragePaths& paths, const Instance& instance, bool create) {
    return walk_environment(paths, instance, create ? LinkWork::create : LinkWork::link);
}

Status check_environment_links(const StoragePaths& paths, const Instance& instance) {
    return walk_environment(paths, instance, LinkWork::check);
}

// The pairs come from the record passed in, so it must still hold the shares whose links are to
// go. A record whose shares were already dropped yields no pairs, and nothing is removed.
Status remove_share_links(const StoragePaths& paths, const Instance& instance) {
    VARUNO_TRY(pairs, share_link_pairs(paths, instance));
    // A separate pass over all places, so that a wrong one stops the call while every link is
    // still there.
    for (const auto& pair : pairs) VARUNO_CHECK(check_share_link(pair.link, pair.target));
    for (const auto& pair : pairs) {
        struct stat st;
        if (::lstat(pair.link.c_str(), &st) != 0) continue;
        // unlink removes the link itself; what it points to is never touched.
        if (::unlink(pair.link.c_str()) != 0) {
            // errno is saved first because making the links again can overwrite it. The caller
            // gets the reason the removal failed, whether or not the links could be put back.
            const int error = errno;
            (void)prepare_environment_links(paths, instance, false);
            return fail_os(error);
        }
    }
    return {};
}

Result<std::set<std::string>> verify_all_environment_links(const StoragePaths& paths) {
    VARUNO_TRY(instances, list_instances(paths));
    std::set<std::string> linked;
    for (const auto& instance : instances) {
        VARUNO_TRY(pairs, share_link_pairs(paths, instance));
        for (const auto& pair : pairs) {
            VARUNO_TRY(state, check_share_link(pair.link, pair.target));
            // A link that is absent is no failure here; it is just not in the result.
            if (state == ShareLinkState::linked) linked.insert(path_text(pair.link));
        }
    }
    return linked;
}

Status copy_instance_data(const fs::path& source, const fs::path& target, const std::set<std::string>& leave_out) {
    // Checking the whole tree first means that a link deep inside refuses the clone before the
    // target folder is even created.
    VARUNO_CHECK(check_copyable(source, leave_out));
    return copy_checked(source, target, leave_out);
}

// The subfolders are listed beside the game folder because a share leads outside it. Two isolated
// instances have different game folders, but if one takes "mods" from the other, both sets contain
// the same "mods" path.
Result<std::set<std::string>> shared_data_folders(const StoragePaths& paths, const Instance& instance) {
    std::set<std::string> folders;
    VARUNO_TRY(game_dir, resolve_game_directory(paths, instance));
    folders.insert(path_text(game_dir));
    for (auto folder : kConflictFolders) {
        VARUNO_TRY(dir, resolve_shared_folder(paths, instance, folder));
        folders.insert(path_text(dir));
    }
    return folders;
}

Result<std::vector<std::string>> environment_conflicts(const StoragePaths& paths, const Instance& instance,
                                                       const std::vector<std::string>& running_ids) {
    VARUNO_TRY(mine, shared_data_folders(paths, instance));
    std::vector<std::string> names;
    std::set<std::string_view> seen;
    for (const auto& id : running_ids) {
        // A repeated id is skipped before its record is loaded, so running ids A, B, A name A at
        // most once.
        if (!seen.insert(id).second) continue;
        VARUNO_TRY(other, load_instance(paths, id));
        // The instance itself running is a conflict by definition, so its folders are not
        // compared.
        if (id == instance.id) {
            names.push_back(other.name);
            continue;
        }
        VARUNO_TRY(theirs, shared_data_folders(paths, other));
        if (std::ranges::any_of(theirs, [&](const std::string& f) { return mine.contains(f); }))
            names.push_back(other.name);
    }
    return names;
}

namespace {

// The folders of many isolated instances, checked as instance_minecraft_dir checks one but
// through one open "instances" folder: each check walks two names, not the whole data root.
class InstanceFolders {
  public:
    InstanceFolders(const StoragePaths& paths, GameFolderChecks* checks)
        : paths_(paths), base_(paths.data_root / "instances") {
        // O_PATH gives a handle that serves only as the starting point for the looks below.
        // O_NOFOLLOW with O_DIRECTORY makes the open fail if "instances" is itself a link.
        const int fd = ::open(base_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) fd_ = platform::UniqueFd(fd);
        // The pass takes the mutex of `checks` and keeps it as long as this object lives, which is
        // the length of one sweep.
        if (fd_ && checks) pass_.emplace(checks->begin(fd_.get()));
    }

    // Gives the folder as text, or a failure if the id is malformed or a link stands in the way. A
    // folder that does not exist is no failure: the looks find no link and the path is returned.
    Result<std::string> minecraft_dir(const Instance& owner) {
        if (owner.environment.mode == kIntegratedMode) {
            VARUNO_TRY(dir, official_game_dir(paths_));
            return dir.native();
        }
        // Without the open folder (absent, a link, or not openable) the one-by-one rule decides.
        if (!fd_) {
            VARUNO_TRY(dir, instance_minecraft_dir(paths_, owner.id));
            return dir.native();
        }
        // Only ids that read as UUIDs are ever kept.
        const bool held = pass_ && pass_->holds(owner.id);
        if (!held) VARUNO_CHECK(base::parse_uuid(owner.id));
        std::string dir = base_.native() + "/" + owner.id + "/minecraft";
        if (held) return dir;
        // The watch is set before the look. A link put in place after the look then raises an
        // event that the next pass reads; in the other order, a change between the two would go
        // unnoticed.
        const bool watched = pass_ && pass_->watch(owner.id);
        // A found link is never kept: it is asked again next time.
        bool linked = false;
        std::string relative = owner.id;
        struct stat st {};
        if (::fstatat(fd_.get(), relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            relative += "/minecraft";
            // The left side must be read first, since the second call fills `st` again. If the id
            // is itself a link, the second look is skipped, as it would go through that link.
            linked = S_ISLNK(st.st_mode) ||
                     (::fstatat(fd_.get(), relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
        }
        // The watch was registered before the outcome was known; settling with false takes it
        // back.
        if (watched) pass_->settle(owner.id, !linked);
        if (linked) return fail(std::string(platform::kLinkPathMessage));
        return dir;
    }

  private:

    const StoragePaths& paths_;
    fs::path base_;
    platform::UniqueFd fd_;
    // Declared after `fd_`, so the pass ends before the folder it was begun with is closed.
    std::optional<GameFolderChecks::Pass> pass_;
};

}  // namespace

// `each` runs inside the sweep, while the pass on `checks` is still open, so it must not start
// another sweep with the same `checks`. Calls come in list order.
void each_game_directory(const StoragePaths& paths, const std::vector<Instance>& instances,
                         const std::function<void(const Instance&, const std::string&)>& each,
                         GameFolderChecks* checks) {
    InstanceFolders folders(paths, checks);
    // Sources are found in the list, not by reading the table again at each step; the index is
    // made for the first shared instance only.
    std::optional<InstanceIndex> index;
    const FindInstance from_list = [&](const std::string& id) {
        if (!index) index.emplace(instances);
        return index->find(id);
    };
    // Instances sharing one folder resolve it once: each owner's folder is checked one time.
    // Owners are in the list, so their place in it is their key.
    std::vector<std::optional<Result<std::string>>> owned(instances.size());
    for (const auto& instance : instances) {
        // Missing sources, cycles and overlong chains leave the instance out.
        if (!validate_environment_choice(instance.environment)) continue;
        const Instance* owner = &instance;
        const auto& mode = instance.environment.mode;
        // An instance that owns its folder needs no walk, which spares it the `visited` set and
        // the index.
        if (mode != kIsolatedMode && mode != kIntegratedMode) {
            std::set<std::string> visited;
            auto found = environment_owner(instance, visited, from_list);
            if (!found) continue;
            owner = *found;
        }
        // The subtraction is valid because the owner is an element of `instances` itself, not a
        // copy. With A isolated, B sharing A and C sharing B, in that order, all three use slot 0.
        auto& dir = owned[static_cast<std::size_t>(owner - instances.data())];
        if (!dir) dir.emplace(folders.minecraft_dir(*owner));
        // The first star opens the optional and tests the Result inside; the second pair reaches
        // the text.
        if (*dir) each(instance, **dir);
    }
}

// An instance whose folder does not resolve has no entry. No `checks` are passed, so each call
// looks at the folders again.
std::map<std::string, fs::path> resolved_game_directories(const StoragePaths& paths,
                                                          const std::vector<Instance>& instances) {
    std::map<std::string, fs::path> out;
    each_game_directory(paths, instances, [&](const Instance& instance, const std::string& dir) {
        out[instance.id] = fs::path(dir);
    });
    return out;
}

std::vector<fs::path> stored_game_directories(const StoragePaths& paths) {
    std::vector<fs::path> dirs;
    auto listed = list_instances(paths);
    if (!listed) return dirs;
    // The folders come in order of instance id, and one shared by several instances appears once
    // for each of them.
    for (auto& [id, dir] : resolved_game_directories(paths, *listed)) dirs.push_back(std::move(dir));
    return dirs;
}

}  // namespace varuno::instances
