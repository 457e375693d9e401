#include "storage/data_move.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "storage/data_root.hpp"
#include "storage/file_walk.hpp"
#include "storage/preferences.hpp"
#include "storage/storage_usage.hpp"
#include "storage/store.hpp"

namespace varuno::storage {

namespace {

namespace fs = std::filesystem;

void step(const MoveStepHook& at_step, std::string_view name, const fs::path& subject) {
    if (at_step) at_step(name, subject);
}

// What one copy run carries from folder to folder.
struct CopyRun {
    const MoveStepHook& at_step;
    MigrationProgressEmitter& emitter;
    const std::set<std::string>& known_links;  // share links, made again under the new root
    std::uint64_t total = 0;
    std::uint64_t completed = 0;
};

// The database and the lock stay behind: the database is copied as a snapshot and every run
// takes its own lock.
bool left_at_top(std::string_view name) {
    const std::string db(kDatabaseFile);
    return name == db || name == db + "-wal" || name == db + "-shm" || name == kLockFile;
}

Status make_folder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0777) != 0) return fail_os(errno);
    return {};
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Walks the old root before anything is written: only the known share links may be links.
Status check_tree_for_migration(const fs::path& path, const std::set<std::string>& known_links) {
    if (known_links.contains(path_text(path))) return {};
    VARUNO_TRY(st, check_no_link(path));
    if (!S_ISDIR(st.st_mode)) return {};
    VARUNO_TRY(names, list_names(path));
    for (const auto& name : names) VARUNO_CHECK(check_tree_for_migration(path / name, known_links));
    return {};
}

Status copy_tree_verified(CopyRun& run, const fs::path& source, const fs::path& destination,
                          bool top) {
    VARUNO_TRY(names, list_names(source));
    for (const auto& name : names) {
        if (top && left_at_top(name)) continue;
        const fs::path from = source / name;
        if (run.known_links.contains(path_text(from))) continue;
        VARUNO_TRY(st, check_no_link(from));
        const fs::path to = destination / name;
        if (S_ISREG(st.st_mode)) {
            VARUNO_TRY(bytes, copy_file_verified(run.at_step, from, to));
            run.completed += bytes;
            run.emitter.emit({run.completed, run.total, base::decode_output_line(name)});
        } else if (S_ISDIR(st.st_mode)) {
            VARUNO_CHECK(make_folder(to));
            VARUNO_CHECK(copy_tree_verified(run, from, to, false));
        } else {
            return fail(std::string(kUnsupportedFileMessage));
        }
    }
    return {};
}

// The backup keeps the previous content under a new name while the old name stays in place: a
// hard link to the file (through a link, to its target), else a synced copy.
Status back_up_location(const fs::path& location, const fs::path& backup) {
    if (::linkat(AT_FDCWD, location.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return {};
    VARUNO_TRY(content, platform::read_whole_file(location, kStorageLocationLimit,
                                                  kLocationTooLargeMessage));
    VARUNO_TRY(out, platform::open_file(backup, O_WRONLY | O_CREAT | O_EXCL, 0666));
    VARUNO_CHECK(platform::write_all(out.get(), content));
    if (::fsync(out.get()) != 0) return fail_os(errno);
    return out.close();
}

// Syncs the whole file system of the new root (its folders too, not only the files each copy
// synced) and the parent that the rename changed, so no location file can name a root that a
// power cut takes back.
Status sync_new_root(const fs::path& new_root) {
    VARUNO_TRY(dir, platform::open_file(new_root, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (::syncfs(dir.get()) != 0) return fail_os(errno);
    VARUNO_CHECK(dir.close());
    return platform::fsync_dir(new_root.parent_path());
}

bool is_staging_name(const std::string& name) {
    return name.starts_with(kStagingPrefix) && name.size() == kStagingPrefix.size() + 36 &&
           base::parse_uuid(std::string_view(name).substr(kStagingPrefix.size())).has_value();
}

Result<std::string> read_path_document(const fs::path& file) {
    VARUNO_TRY(content,
               platform::read_whole_file(file, kStorageLocationLimit, kLocationTooLargeMessage));
    return record::read<std::string>(content);
}

Result<std::string> location_text(const fs::path& new_root) {
    try {
        return nlohmann::json(new_root.native()).dump();
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());  // not UTF-8
    }
}

struct Target {
    fs::path parent;  // as given, not resolved
    std::string name;
};

// Splits the target like the platform's path parts: repeated slashes and "." parts drop out.
Result<Target> split_target(std::string_view target) {
    if (!target.starts_with('/')) return fail(std::string(kTargetNotAbsoluteMessage));
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= target.size();) {
        auto end = target.find('/', at);
        if (end == std::string_view::npos) end = target.size();
        auto part = target.substr(at, end - at);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        at = end + 1;
    }
    if (parts.empty()) return fail(std::string(kTargetNoParentMessage));
    Target out{"/", parts.back()};
    parts.pop_back();
    for (const auto& part : parts) out.parent /= part;
    return out;
}

Status migrate_data(const MoveContext& context, MigrationProgressEmitter& emitter,
                    const std::set<std::string>& known_links, std::uint64_t total,
                    const fs::path& staging, const fs::path& new_root, const fs::path& app_data_dir,
                    const fs::path& journal) {
    const fs::path& old_root = context.storage.data_root;
    emitter.emit({0, total, std::string(kMigrationStartMessage)});
    // Kept connections hold a database's files open and part of it in its log: each root's are
    // closed before its files are copied, renamed or synced.
    close_database_connections(context.storage);
    CopyRun run{context.at_step, emitter, known_links, total, 0};
    VARUNO_CHECK(copy_tree_verified(run, old_root, staging, true));

    const fs::path database = staging / kDatabaseFile;
    VARUNO_CHECK(snapshot_database(context.storage, database));
    step(context.at_step, move_step::database_copied, database);
    VARUNO_TRY(staged, init_storage(staging));

    VARUNO_CHECK(context.instances.repoint_paths(staged, old_root, new_root));
    // The copy must open as a launcher database before it takes the new root's place.
    VARUNO_CHECK(list_accounts(staged));
    VARUNO_CHECK(load_preferences(staged));

    close_database_connections(staged);
    VARUNO_CHECK(platform::rename_no_replace(staging, new_root));
    step(context.at_step, move_step::staging_renamed, new_root);
    VARUNO_TRY(moved, init_storage(new_root));
    moved.official_dir = context.storage.official_dir;
    VARUNO_CHECK(context.instances.relink(moved));
    close_database_connections(moved);
    VARUNO_CHECK(sync_new_root(new_root));
    step(context.at_step, move_step::root_synced, new_root);

    VARUNO_CHECK(write_storage_location(context.at_step, app_data_dir, new_root));
    ::unlink(journal.c_str());  // the staging folder is the new root now
    emitter.emit({total, total, std::string(kMigrationDoneMessage)});
    return {};
}

}  // namespace

MigrationProgressEmitter::MigrationProgressEmitter(MigrationEventSink send,
                                                   std::shared_ptr<base::Clock> clock)
    : send_(std::move(send)), clock_(std::move(clock)), last_(clock_->now()) {}

void MigrationProgressEmitter::emit(const MigrationProgress& progress) {
    std::lock_guard lock(mutex_);
    const auto now = clock_->now();
    const bool always = progress.completed == 0 || progress.completed >= progress.total;
    if (!always && now - last_ <= kMigrationEventInterval) return;
    send_(record::write(progress));
    last_ = now;
}

Result<std::uint64_t> copy_file_verified(const MoveStepHook& at_step, const fs::path& source,
                                         const fs::path& destination) {
    VARUNO_TRY(before, check_no_link(source));
    VARUNO_TRY(in, platform::open_file(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    struct stat opened;
    if (::fstat(in.get(), &opened) != 0) return fail_os(errno);
    if (!S_ISREG(opened.st_mode) || opened.st_ino != before.st_ino ||
        opened.st_dev != before.st_dev)
        return fail(std::string(kSourceChangedMessage));

    // The source's permission bits, so programs such as Java runtimes still run from the copy;
    // owner read is kept so the copy can be read back.
    const unsigned mode = (before.st_mode & 0777) | S_IRUSR;
    VARUNO_TRY(out, platform::open_file(destination, O_WRONLY | O_CREAT | O_EXCL, mode));
    platform::Hasher hasher(platform::HashKind::sha256);
    std::uint64_t copied = 0;
    VARUNO_CHECK(platform::read_chunks(in.get(), kCopyChunk, [&](std::string_view chunk) -> Status {
        VARUNO_CHECK(platform::write_all(out.get(), chunk));
        hasher.update(chunk);
        copied += chunk.size();
        return {};
    }));
    if (::fsync(out.get()) != 0) return fail_os(errno);
    VARUNO_CHECK(out.close());
    step(at_step, move_step::file_read, source);

    VARUNO_TRY(after, check_no_link(source));
    if (copied != static_cast<std::uint64_t>(before.st_size) || before.st_size != after.st_size ||
        !same_time(before.st_mtim, after.st_mtim))
        return fail(std::string(kSourceChangedMessage));

    VARUNO_TRY(back, platform::open_file(destination, O_RDONLY));
    VARUNO_TRY(digest, platform::digest_open_file(back.get(), platform::HashKind::sha256));
    if (digest.hex != hasher.finish_hex()) return fail(std::string(kCopyDigestMessage));
    step(at_step, move_step::file_copied, source);
    return copied;
}

Status write_storage_location(const MoveStepHook& at_step, const fs::path& app_data_dir,
                              const fs::path& new_root) {
    VARUNO_TRY(text, location_text(new_root));
    const std::string prefix(kLocationTempPrefix);
    const fs::path temp = app_data_dir / (prefix + platform::new_uuid_v4() + ".tmp");
    VARUNO_TRY(out, platform::open_file(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    VARUNO_CHECK(platform::write_all(out.get(), text));
    if (::fsync(out.get()) != 0) return fail_os(errno);
    VARUNO_CHECK(out.close());
    step(at_step, move_step::location_temp_written, temp);

    // The current file keeps its name until the rename below replaces it, so a crash at any
    // point leaves a location file naming a complete root.
    const fs::path location = app_data_dir / kStorageLocationFile;
    struct stat st;
    if (::stat(location.c_str(), &st) == 0) {
        const fs::path backup = app_data_dir / (prefix + platform::new_uuid_v4() + ".bak");
        VARUNO_CHECK(back_up_location(location, backup));
        step(at_step, move_step::location_backed_up, backup);
    }
    VARUNO_CHECK(platform::fsync_dir(app_data_dir));
    if (::rename(temp.c_str(), location.c_str()) != 0) return fail_os(errno);
    // The switch has happened and both roots are complete, so a failed sync only decides which
    // one a crash right now would start on.
    (void)platform::fsync_dir(app_data_dir);
    step(at_step, move_step::location_written, location);
    return {};
}

Status change_data_location(const MoveContext& context, MigrationProgressEmitter& emitter,
                            const fs::path& app_data_dir, std::string_view target) {
    const fs::path& old_root = context.storage.data_root;
    remove_abandoned_staging(app_data_dir);
    VARUNO_TRY(parts, split_target(target));
    std::error_code ec;
    const fs::path parent = fs::canonical(parts.parent, ec);
    if (ec) return fail_os(ec.value());
    VARUNO_CHECK(check_no_link(parent));
    if (parts.name == "..") return fail(std::string(kTargetNameMessage));
    const fs::path new_root = parent / parts.name;

    struct stat st;
    if (path_within(new_root, old_root) || path_within(old_root, new_root) ||
        ::stat(new_root.c_str(), &st) == 0)
        return fail(std::string(kTargetOverlapMessage));

    VARUNO_TRY(known_links, context.instances.verify_links(context.storage));
    VARUNO_CHECK(check_tree_for_migration(old_root, known_links));
    // Each instance must find its game folder in the copy as it does now; found out here, not
    // after the whole copy has been made.
    VARUNO_CHECK(context.instances.check_links(context.storage));

    std::uint64_t skipped = 0;
    const std::uint64_t total = measure_path(old_root, skipped);
    const std::uint64_t needed =
        total > std::numeric_limits<std::uint64_t>::max() - kMigrationHeadroom
            ? std::numeric_limits<std::uint64_t>::max()
            : total + kMigrationHeadroom;
    auto space = context.volume_space(parent);
    if (!space || space->available < needed) return fail(std::string(kTargetNoRoomMessage));

    const fs::path staging = parent / (std::string(kStagingPrefix) + platform::new_uuid_v4());
    fs::create_directories(app_data_dir, ec);
    if (ec) return fail_os(ec.value());
    VARUNO_TRY(journal_text, location_text(staging));
    const fs::path journal =
        app_data_dir / (std::string(kStagingJournalPrefix) + platform::new_uuid_v4() +
                        std::string(kStagingJournalSuffix));
    VARUNO_CHECK(platform::write_file_atomic(journal, journal_text));
    VARUNO_CHECK(make_folder(staging));
    step(context.at_step, move_step::staging_created, staging);
    auto moved = migrate_data(context, emitter, known_links, total, staging, new_root, app_data_dir,
                              journal);
    // However the move ended, no connection it left keeps one of the three databases open.
    for (const fs::path& root : {old_root, staging, new_root})
        close_database_connections(StoragePaths{root, {}});
    return moved;
}

void remove_abandoned_staging(const fs::path& app_data_dir) {
    auto names = list_names_lenient(app_data_dir);
    if (!names) return;
    const auto named = read_path_document(app_data_dir / kStorageLocationFile);
    for (const auto& name : *names) {
        if (!name.starts_with(kStagingJournalPrefix) || !name.ends_with(kStagingJournalSuffix))
            continue;
        const fs::path journal = app_data_dir / name;
        auto staging = read_path_document(journal);
        if (!staging) continue;
        const fs::path folder(*staging);
        // Only a folder of our own naming, and never the root the next start opens.
        if (folder.is_absolute() && is_staging_name(folder.filename().native()) &&
            !(named && *named == *staging)) {
            std::error_code ec;
            fs::remove_all(folder, ec);  // links inside are removed, never followed
            if (ec) continue;
        }
        ::unlink(journal.c_str());
    }
}

std::string proposed_data_root(const fs::path& picked) {
    return path_text(picked / kDefaultDataFolder);
}

}  // namespace varuno::storage
