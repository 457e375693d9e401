/*
 * Gathers facts about a Linux machine by reading small text files under /proc, /sys and /etc, plus
 * a few system calls. Most facts take two steps: a reader fetches a file's text and hands it to a
 * parser that works on text alone, so the parser can run without the machine. Text that can't be
 * read or understood ends as an empty optional, an empty list or an unknown kind rather than an
 * error. The process reader is the part that keeps changing state: each refresh compares new CPU
 * ticks with those stored by the refresh before.
 */
#include "platform/system_info.hpp"

#include <sched.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/process_table.hpp"

namespace varuno::platform {

namespace {

// The system files read here are small; anything longer is cut.
constexpr std::size_t kSystemFileLimit = 4 * 1024 * 1024;
constexpr std::uint64_t kKiB = 1024;

// Reads in chunks until the end instead of asking for a size first, because files under /proc
// report a size of zero. An empty file gives an empty string; only one that fails to open or read
// gives none.
std::optional<std::string> read_system_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string out;
    char buffer[8192];
    // The last, short chunk puts the stream in a failed state, yet gcount() still counts its
    // bytes, so the loop tests the count and not the stream.
    while (out.size() < kSystemFileLimit && in.read(buffer, sizeof buffer).gcount() > 0)
        out.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Reaching the end also sets the fail bit, so only bad() tells a real read error apart.
    if (in.bad()) return std::nullopt;
    return out;
}

// The whole trimmed text has to be the number: empty text, trailing characters such as "12x" and
// values too large for N all give none.
template <class N>
std::optional<N> number(std::string_view text) {
    text = base::trim_white_space(text);
    N value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "key<sep>value" with both sides trimmed; none without the separator.
std::optional<std::pair<std::string_view, std::string_view>> split_pair(std::string_view line,
                                                                        char separator) {
    // Splits at the first separator, so later ones stay in the value. Both halves are views into
    // `line` and live no longer than its text.
    const auto at = line.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{base::trim_white_space(line.substr(0, at)),
                     base::trim_white_space(line.substr(at + 1))};
}

// The value of a meminfo line ("12345 kB") in bytes.
std::optional<std::uint64_t> kib_bytes(std::string_view value) {
    // "16 kB" becomes "16 ", number() trims the space that is left, and the result is 16 * 1024 =
    // 16384.
    if (value.ends_with("kB")) value.remove_suffix(2);
    auto kib = number<std::uint64_t>(value);
    if (!kib) return std::nullopt;
    return *kib * kKiB;
}

// The values of two meminfo keys in bytes; none unless both are there.
std::optional<std::pair<std::uint64_t, std::uint64_t>> meminfo_values(std::string_view text,
                                                                      std::string_view first,
                                                                      std::string_view second) {
    std::optional<std::uint64_t> a, b;
    for (auto line : base::split_at(text, '\n')) {
        auto pair = split_pair(line, ':');
        if (!pair) continue;
        // Keys are compared whole, so "WritebackTmp" is not taken for "Writeback". If a key occurs
        // twice, the later line wins.
        if (pair->first == first) a = kib_bytes(pair->second);
        if (pair->first == second) b = kib_bytes(pair->second);
    }
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

std::string unquote(std::string_view value) {
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Mountinfo writes space, tab, newline and backslash in a path as octal escapes.
std::string unescape_mount_path(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs three more characters after the backslash; a shorter tail is copied as
        // it stands.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const auto digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                         (digits[2] - '0'));
                // Skips the three digits; the loop's own increment steps over the backslash.
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

DiskKind block_device_kind(unsigned major, unsigned minor) {
    if (major == 0) return DiskKind::unknown;  // no block device behind it
    std::error_code ec;
    // The entry in /sys/dev/block is a symbolic link. It has to be resolved first, or
    // parent_path() below would be /sys/dev/block and not the disk that holds the partition.
    const auto device =
        std::filesystem::canonical(std::filesystem::path("/sys/dev/block") /
                                       (std::to_string(major) + ":" + std::to_string(minor)),
                                   ec);
    if (ec) return DiskKind::unknown;
    // A partition has no queue of its own: its disk's is one folder up.
    for (const auto& folder : {device, device.parent_path()}) {
        auto text = read_system_file(folder / "queue" / "rotational");
        // Only a missing file moves the search up to the parent; the first one that can be read
        // decides, even when its value is neither 0 nor 1.
        if (!text) continue;
        auto value = base::trim_white_space(*text);
        if (value == "1") return DiskKind::hdd;
        if (value == "0") return DiskKind::ssd;
        return DiskKind::unknown;
    }
    return DiskKind::unknown;
}

}  // namespace

std::optional<MemoryInfo> parse_meminfo(std::string_view text) {
    auto values = meminfo_values(text, "MemTotal", "MemAvailable");
    if (!values) return std::nullopt;
    return MemoryInfo{values->first, values->second};
}

std::optional<MemoryInfo> read_memory_info() {
    auto text = read_system_file("/proc/meminfo");
    if (!text) return std::nullopt;
    return parse_meminfo(*text);
}

std::optional<std::uint64_t> parse_unwritten_bytes(std::string_view text) {
    auto values = meminfo_values(text, "Dirty", "Writeback");
    if (!values) return std::nullopt;
    return values->first + values->second;
}

std::optional<std::uint64_t> read_unwritten_bytes() {
    auto text = read_system_file("/proc/meminfo");
    if (!text) return std::nullopt;
    return parse_unwritten_bytes(*text);
}

// Compares major and minor as numbers, not as text: "5.10.0" passes because 10 >= 8, "5.4.0" does
// not, and "6.1" passes on its major alone. A release that can't be parsed counts as too old.
bool release_reports_sync_errors(std::string_view release) {
    const auto parts = base::split_at(release, '.');
    if (parts.size() < 2) return false;
    auto major = number<unsigned>(parts[0]);
    // "5.8.0-63-generic": the minor number ends at the first non-digit.
    std::string_view minor_text = parts[1];
    minor_text = minor_text.substr(0, minor_text.find_first_not_of("0123456789"));
    auto minor = number<unsigned>(minor_text);
    if (!major || !minor) return false;
    return *major > 5 || (*major == 5 && *minor >= 8);
}

bool file_system_sync_reports_errors() {
    // Asked once and kept for the life of the process; a failed uname is kept as false too.
    static const bool reports = [] {
        struct utsname name {};
        return ::uname(&name) == 0 && release_reports_sync_errors(name.release);
    }();
    return reports;
}

ProcessorInfo parse_cpuinfo(std::string_view text) {
    ProcessorInfo info;
    std::set<std::pair<std::string, std::string>> cores;
    bool every_core_named = true;
    // Entries are separated by blank lines; each "processor" line opens one.
    struct Entry {
        bool open = false;
        std::string brand, package, core;
    } entry;
    // Stores the entry collected so far and clears it for the next one. A processor without a
    // model name still adds an empty brand, so brands keeps one element per processor.
    auto close = [&] {
        if (!entry.open) return;
        info.brands.push_back(entry.brand);
        if (entry.core.empty())
            every_core_named = false;
        else
            cores.emplace(entry.package, entry.core);
        // Core ids repeat between packages, hence the pair: core 0 of packages 0 and 1 makes two
        // cores, while two hardware threads that share (0, 0) make one.
        entry = {};
    };
    for (auto line : base::split_at(text, '\n')) {
        auto pair = split_pair(line, ':');
        if (!pair) continue;
        if (pair->first == "processor") {
            close();
            entry.open = true;
        } else if (pair->first == "model name" && entry.brand.empty()) {
            entry.brand = std::string(pair->second);
        } else if (pair->first == "physical id") {
            entry.package = std::string(pair->second);
        } else if (pair->first == "core id") {
            entry.core = std::string(pair->second);
        }
    }
    // No further "processor" line follows the last entry, so it is stored here.
    close();
    // One processor without a core id leaves the count unset, since a count of the others would be
    // too low.
    if (!info.brands.empty() && every_core_named)
        info.physical_cores = static_cast<std::uint32_t>(cores.size());
    return info;
}

ProcessorInfo read_processors() {
    auto text = read_system_file("/proc/cpuinfo");
    if (!text) return {};
    return parse_cpuinfo(*text);
}

std::optional<std::string> parse_os_release(std::string_view text) {
    std::string pretty, name, version;
    for (auto line : base::split_at(text, '\n')) {
        auto pair = split_pair(line, '=');
        if (!pair) continue;
        if (pair->first == "PRETTY_NAME") pretty = unquote(pair->second);
        if (pair->first == "NAME") name = unquote(pair->second);
        if (pair->first == "VERSION_ID") version = unquote(pair->second);
    }
    // An empty PRETTY_NAME counts as missing. With NAME="Foo" and VERSION_ID="12" the result is
    // "Foo 12".
    if (!pretty.empty()) return pretty;
    if (name.empty()) return std::nullopt;
    return version.empty() ? name : name + " " + version;
}

std::optional<std::string> os_long_version() {
    // The second path is tried only when the first can't be read, not when the first holds no
    // usable name.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
        if (auto text = read_system_file(path)) return parse_os_release(*text);
    return std::nullopt;
}

std::vector<MountLine> parse_mountinfo(std::string_view text) {
    std::vector<MountLine> mounts;
    for (auto line : base::split_at(text, '\n')) {
        // id parent major:minor root mount-point ...
        std::istringstream fields{std::string(line)};
        std::string id, parent, device, root, point;
        // Splitting at blanks is sound because blanks inside a path are still escaped here; they
        // are decoded only when the mount is stored. Lines with fewer than five fields, such as
        // the empty one after the last newline, are skipped.
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        auto pair = split_pair(device, ':');
        if (!pair) continue;
        auto major = number<unsigned>(pair->first);
        auto minor = number<unsigned>(pair->second);
        if (!major || !minor) continue;
        mounts.push_back({unescape_mount_path(point), *major, *minor});
    }
    return mounts;
}

std::vector<MountedDisk> list_disks() {
    std::vector<MountedDisk> disks;
    auto text = read_system_file("/proc/self/mountinfo");
    if (!text) return disks;
    for (auto& mount : parse_mountinfo(*text))
        disks.push_back(
            {std::move(mount.mount_point), block_device_kind(mount.major, mount.minor)});
    return disks;
}

std::optional<std::uint64_t> mount_size_bytes(const std::filesystem::path& mount_point) {
    struct statvfs vfs {};
    // c_str() would end at an embedded NUL and name a different path.
    if (holds_nul(mount_point) || ::statvfs(mount_point.c_str(), &vfs) != 0) return std::nullopt;
    // f_blocks is counted in units of f_frsize; f_bsize stands in when that is zero.
    const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(unit, static_cast<std::uint64_t>(vfs.f_blocks), &total))
        return std::nullopt;
    return total;
}

std::optional<std::uint32_t> parse_cpu_max(std::string_view text) {
    std::istringstream fields{std::string(base::trim_white_space(text))};
    std::string quota, period;
    if (!(fields >> quota >> period)) return std::nullopt;
    // No limit gives none, just as unreadable text does, so the caller keeps the count it has.
    if (quota == "max") return std::nullopt;
    auto q = number<std::uint64_t>(quota);
    auto p = number<std::uint64_t>(period);
    if (!q || !p || *p == 0) return std::nullopt;
    // Rounds up: "150000 100000" gives 249999 / 100000 = 2. The lower bound of 1 matters for a
    // quota of 0, which would otherwise give no processor.
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (*q + *p - 1) / *p));
}

std::optional<std::uint32_t> available_cpu_count() {
    std::optional<std::uint32_t> count;
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's mask is larger than cpu_set_t; the count then stays unset
    // and a quota alone may supply it.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        count = static_cast<std::uint32_t>(CPU_COUNT(&set));
    // The unified hierarchy names this process's group on its "0::" line.
    if (auto groups = read_system_file("/proc/self/cgroup")) {
        for (auto line : base::split_at(*groups, '\n')) {
            if (!line.starts_with("0::")) continue;
            auto relative = base::trim_white_space(line.substr(3));
            // The group's path starts with a slash, and joining an absolute path would replace
            // "/sys/fs/cgroup"; relative_path() removes that slash.
            auto limit =
                read_system_file(std::filesystem::path("/sys/fs/cgroup") /
                                 std::filesystem::path(relative).relative_path() / "cpu.max");
            if (!limit) break;
            if (auto quota = parse_cpu_max(*limit))
                count = count ? std::min(*count, *quota) : *quota;
            break;
        }
    }
    return count;
}

// Builds a new map while the old one still serves for comparison, then replaces it. A process that
// can't be read now is left out, so its next successful reading starts without a baseline.
void ProcessReader::refresh(std::span<const pid_t> pids) {
    const auto now = std::chrono::steady_clock::now();
    const double ticks_per_second = static_cast<double>(clock_ticks_per_second());
    std::map<pid_t, Kept> next;
    for (const pid_t pid : pids) {
        auto usage = read_process_usage(pid);
        if (!usage) continue;
        Kept kept;
        kept.reading = {pid, usage->start_time, usage->memory_bytes, 0, usage->run_time};
        kept.cpu_ticks = usage->cpu_ticks;
        kept.at = now;
        auto before = processes_.find(pid);
        // A pid can be reused by a new process. A different start time shows that, and cpu_usage
        // then stays 0, as on a first reading.
        if (before != processes_.end() && before->second.reading.start_time == usage->start_time &&
            ticks_per_second > 0) {
            const double seconds = std::chrono::duration<double>(now - before->second.at).count();
            // Converted to double before subtracting, because a smaller new count would wrap
            // around in unsigned arithmetic.
            const double used = static_cast<double>(usage->cpu_ticks) -
                                static_cast<double>(before->second.cpu_ticks);
            if (seconds > 0)
                kept.reading.cpu_usage =
                    static_cast<float>(used / ticks_per_second / seconds * 100.0);
        }
        next[pid] = kept;
    }
    processes_ = std::move(next);
}

// The pointer refers into the map and is valid only until the next refresh; null means the last
// refresh holds no reading for this pid.
const ProcessReading* ProcessReader::find(pid_t pid) const {
    auto it = processes_.find(pid);
    return it == processes_.end() ? nullptr : &it->second.reading;
}

}  // namespace varuno::platform
