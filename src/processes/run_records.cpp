#include "processes/run_records.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "instances/instance_store.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "playtime/playtime.hpp"

namespace varuno::processes {

namespace {

constexpr std::string_view kRecordSuffix = ".json";

std::string record_name(std::string_view run_id) { return std::string(run_id) + std::string(kRecordSuffix); }

bool metadata_readable(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Status create_parent(const std::filesystem::path& path, const char* no_parent) {
    if (!path.has_parent_path()) return fail(no_parent);
    return platform::create_folders(path.parent_path());
}

Status store_record(const std::filesystem::path& path, const RunRecord& record) {
    return platform::write_file_atomic(path, record::write(record));
}

}  // namespace

std::string run_marker(std::string_view run_id) { return std::string(kRunMarkerPrefix) + std::string(run_id); }

Result<std::filesystem::path> run_record_path(const storage::StoragePaths& paths, std::string_view run_id) {
    VARUNO_CHECK(base::parse_uuid(run_id));
    return platform::resolve_safe_path(paths.data_root, std::string(kRunsFolder) + "/" + record_name(run_id));
}

Result<std::string> write_run_record(const storage::StoragePaths& paths, std::string_view run_id,
                                     std::string_view instance_id, const std::filesystem::path& java,
                                     std::chrono::system_clock::time_point now) {
    VARUNO_CHECK(instances::load_instance(paths, instance_id));
    std::error_code ec;
    auto executable = std::filesystem::canonical(java, ec);
    if (ec) return fail_os(ec.value());
    RunRecord record;
    record.job = std::string(run_id);
    record.instance = std::string(instance_id);
    record.executable = executable.string();
    record.marker = run_marker(run_id);
    record.created_at = record::format_time(now);
    VARUNO_TRY(path, run_record_path(paths, run_id));
    VARUNO_CHECK(create_parent(path, sentence::record_path));
    VARUNO_CHECK(store_record(path, record));
    return record.marker;
}

Result<RunRecord> read_run_record(const storage::StoragePaths& paths, std::string_view run_id) {
    VARUNO_TRY(path, run_record_path(paths, run_id));
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail_os(errno);
    if (st.st_size > static_cast<off_t>(kRunRecordLimit)) return fail(sentence::too_large);
    VARUNO_TRY(text, platform::read_whole_file(path, kRunRecordLimit, sentence::too_large));
    VARUNO_TRY(record, record::read<RunRecord>(text));
    VARUNO_CHECK(base::parse_uuid(record.job));
    if (record.schema != kRunRecordSchema || record.job != run_id || record.marker != run_marker(run_id) ||
        !record.executable.starts_with('/'))
        return fail(sentence::unverifiable);
    if (!record::parse_time(record.created_at)) return fail("invalid date and time: " + record.created_at);
    return record;
}

Status record_run_pid(const storage::StoragePaths& paths, std::string_view run_id, pid_t pid) {
    VARUNO_TRY(record, read_run_record(paths, run_id));
    record.pid = static_cast<std::uint32_t>(pid);
    // Our own child, not reaped yet: its entry holds its start from the fork on, whatever it runs
    // by now and even once it has exited, and no other process can take its id meanwhile.
    if (auto start = platform::read_process_start(pid); start && start->seconds != 0) {
        record.birth = start->seconds;
        record.start_ticks = start->ticks;
        record.boot_id = platform::boot_id();
    }
    VARUNO_TRY(path, run_record_path(paths, run_id));
    return store_record(path, record);
}

Status archive_run_record(const storage::StoragePaths& paths, std::string_view run_id) {
    VARUNO_TRY(path, run_record_path(paths, run_id));
    if (!metadata_readable(path)) return {};
    VARUNO_TRY(archived, platform::resolve_safe_path(paths.data_root,
                                                     std::string(kArchiveFolder) + "/" + record_name(run_id)));
    VARUNO_CHECK(create_parent(archived, sentence::archive_path));
    if (metadata_readable(archived)) return fail(sentence::already_archived);
    if (std::rename(path.c_str(), archived.c_str()) != 0) return fail_os(errno);
    return {};
}

bool same_executable(const std::filesystem::path& recorded, const std::filesystem::path& process_executable) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(process_executable, ec);
    if (ec) return false;
    // Component by component, so "/a//b" and "/a/b" are one path.
    return std::ranges::equal(canonical, recorded);
}

std::optional<RunMatch> match_run_process(const RunRecord& record, const platform::ProcessInfo& process) {
    if (process.start_time == 0) return std::nullopt;
    if (record.pid && *record.pid != static_cast<std::uint32_t>(process.pid)) return std::nullopt;
    if (record.start_ticks && record.boot_id) {
        // Ticks of one boot do not move when the wall clock is stepped; another boot's name
        // another process.
        if (*record.start_ticks != process.start_ticks || platform::boot_id() != *record.boot_id)
            return std::nullopt;
    } else if (record.birth && *record.birth != process.start_time) {
        return std::nullopt;
    }
    if (!process.executable || !same_executable(record.executable, *process.executable)) return std::nullopt;
    if (std::ranges::find(process.arguments, record.marker) == process.arguments.end()) return std::nullopt;
    return RunMatch{record.instance, process.start_time, static_cast<std::uint32_t>(process.pid)};
}

std::optional<RunMatch> find_run_process(const RunRecord& record) {
    std::vector<pid_t> ids;
    if (record.pid) ids.push_back(static_cast<pid_t>(*record.pid));
    else ids = platform::list_process_ids();
    // The executable is cheap to read; only processes of the same Java are read whole.
    std::vector<pid_t> candidates;
    for (pid_t pid : ids) {
        auto process = platform::read_process(pid, false);
        if (process && process->executable && same_executable(record.executable, *process->executable))
            candidates.push_back(pid);
    }
    std::optional<RunMatch> found;
    for (pid_t pid : candidates) {
        auto process = platform::read_process(pid, true);
        if (!process) continue;
        auto match = match_run_process(record, *process);
        if (!match) continue;
        if (found) return std::nullopt;  // two games claim one run: trust neither
        found = std::move(match);
    }
    return found;
}

bool wait_reattached_exit(const RunMatch& match, const std::function<bool()>& pause) {
    while (true) {
        auto started = platform::process_start_time(static_cast<pid_t>(match.pid));
        if (started == 0 || started != match.started) return true;
        if (!pause()) return false;
    }
}

Result<RunScan> scan_run_records(const storage::StoragePaths& paths) {
    VARUNO_TRY(folder, platform::resolve_safe_path(paths.data_root, kRunsFolder));
    VARUNO_CHECK(platform::create_folders(folder));
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return fail_os(ec.value());
    RunScan scan;
    auto archive = [&](std::string_view run_id) {
        if (!archive_run_record(paths, run_id)) scan.archive_failed = true;
    };
    for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(ec)) {
        if (ec) return fail_os(ec.value());
        std::string name = entries->path().filename().string();
        if (!base::is_valid_utf8(name) || !name.ends_with(kRecordSuffix)) continue;
        std::string run_id = name.substr(0, name.size() - kRecordSuffix.size());
        auto record = read_run_record(paths, run_id);
        if (!record || !instances::load_instance(paths, record->instance)) {
            scan.unreadable = true;
            continue;
        }
        if (!find_run_process(*record)) {
            playtime::interrupt_play_session(paths, run_id);
            archive(run_id);
            continue;
        }
        // Looked up twice, so a process that was just ending is not taken for the game.
        auto match = find_run_process(*record);
        if (!match) {
            archive(run_id);
            continue;
        }
        scan.reattached.push_back({std::move(run_id), std::move(*record), std::move(*match)});
    }
    if (ec) return fail_os(ec.value());
    return scan;
}

void remove_stale_natives(const storage::StoragePaths& paths) {
    auto instances_dir = platform::resolve_safe_path(paths.data_root, "instances");
    auto runs_dir = platform::resolve_safe_path(paths.data_root, kRunsFolder);
    if (!instances_dir || !runs_dir) return;
    std::error_code ec;
    for (const auto& instance : std::filesystem::directory_iterator(*instances_dir, ec)) {
        std::error_code entry_ec;
        if (!instance.is_directory(entry_ec) || instance.is_symlink(entry_ec)) continue;
        auto natives = instance.path() / "natives";
        if (std::filesystem::is_symlink(natives, entry_ec) || !std::filesystem::is_directory(natives, entry_ec))
            continue;
        for (const auto& run : std::filesystem::directory_iterator(natives, entry_ec)) {
            std::error_code run_ec;
            auto name = run.path().filename().string();
            if (run.is_symlink(run_ec) || !run.is_directory(run_ec) || !base::parse_uuid(name)) continue;
            if (std::filesystem::exists(*runs_dir / record_name(name), run_ec)) continue;
            std::filesystem::remove_all(run.path(), run_ec);
        }
    }
}

}  // namespace varuno::processes
