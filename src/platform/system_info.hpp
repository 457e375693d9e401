#pragma once
// What the machine says about itself, read from the system's own files: memory, processors,
// the operating system's name, the mounted disks and their kind, the processors this process
// may use, and a reader that measures the CPU and memory use of chosen processes between two
// of its refreshes.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varuno::platform {

struct MemoryInfo {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
    bool operator==(const MemoryInfo&) const = default;
};
// MemTotal and MemAvailable of /proc/meminfo; none when unreadable.
std::optional<MemoryInfo> read_memory_info();
std::optional<MemoryInfo> parse_meminfo(std::string_view text);

// Bytes the system holds to be written to its disks (Dirty and Writeback of /proc/meminfo): what
// a sync of a whole file system may have to wait for. None when unreadable.
std::optional<std::uint64_t> read_unwritten_bytes();
std::optional<std::uint64_t> parse_unwritten_bytes(std::string_view text);

// Whether a sync of a whole file system reports the write errors of its files, as kernels from
// 5.8 on do (`release` as uname gives it); an older one would let a lost write pass.
bool file_system_sync_reports_errors();
bool release_reports_sync_errors(std::string_view release);

struct ProcessorInfo {
    std::vector<std::string> brands;              // one per listed processor, as written
    std::optional<std::uint32_t> physical_cores;  // distinct (package, core) pairs
};
// /proc/cpuinfo.
ProcessorInfo read_processors();
ProcessorInfo parse_cpuinfo(std::string_view text);

// The distribution and its version from os-release (PRETTY_NAME, else NAME and VERSION_ID);
// none when neither is there.
std::optional<std::string> os_long_version();
std::optional<std::string> parse_os_release(std::string_view text);

enum class DiskKind { unknown, hdd, ssd };
struct MountedDisk {
    std::filesystem::path mount_point;
    DiskKind kind = DiskKind::unknown;
};
// The mounts of /proc/self/mountinfo in its order, each with, for a block device, whether it
// rotates. Nothing is asked of the mounted file systems themselves (a stale network mount would
// not answer).
std::vector<MountedDisk> list_disks();
// The size of the file system mounted there; none when it cannot be read.
std::optional<std::uint64_t> mount_size_bytes(const std::filesystem::path& mount_point);
// The mount point and the device numbers of each mountinfo line, in order.
struct MountLine {
    std::filesystem::path mount_point;
    unsigned major = 0;
    unsigned minor = 0;
};
std::vector<MountLine> parse_mountinfo(std::string_view text);

// The processors this process may run on: its affinity mask, lowered by its cgroup's cpu.max
// quota; none when neither can be read.
std::optional<std::uint32_t> available_cpu_count();
// Processors a cpu.max line allows ("max 100000" allows any); rounded up.
std::optional<std::uint32_t> parse_cpu_max(std::string_view text);

// One process at the reader's last refresh.
struct ProcessReading {
    pid_t pid = 0;
    std::uint64_t start_time = 0;    // seconds since the Unix epoch
    std::uint64_t memory_bytes = 0;  // resident
    float cpu_usage = 0;             // percent of one processor since the previous refresh
    std::uint64_t run_time = 0;      // whole seconds
};

// Keeps each process's CPU time between refreshes, so its use is measured over the time between
// two of them. Not thread-safe: its owner serialises the refreshes.
class ProcessReader {
  public:
    // Reads exactly these processes; those that ended are dropped.
    void refresh(std::span<const pid_t> pids);
    const ProcessReading* find(pid_t pid) const;

  private:
    struct Kept {
        ProcessReading reading;
        std::uint64_t cpu_ticks = 0;
        std::chrono::steady_clock::time_point at;
    };
    std::map<pid_t, Kept> processes_;
};

}  // namespace varuno::platform
