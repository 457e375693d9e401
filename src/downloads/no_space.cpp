#include "downloads/no_space.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <unordered_map>

#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "storage/file_walk.hpp"
#include "storage/volume.hpp"

namespace varuno::downloads {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMib = 1024 * 1024;
// Below this the disk counts as full for the history's notice: a record is a few KiB, and SQLite
// needs a page or two of journal besides.
constexpr std::uint64_t kNearlyFull = kMib;

std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? ~std::uint64_t{0} : sum;
}

std::uint64_t whole_blocks(std::uint64_t bytes, std::uint64_t block) {
    const std::uint64_t rest = bytes % block;
    return rest == 0 ? bytes : plus(bytes, block - rest);
}

// The room a file already holds on its disk: its allocated blocks, whatever its length says.
std::uint64_t held_by(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

// The room still to be taken on each disk the items go to.
class RoomCount {
  public:
    // False when a file system on the way cannot be read.
    bool add(const DownloadItem& item) {
        if (item.url.empty()) return true;  // nothing to bring in
        struct stat status {};
        if (::lstat(item.path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<std::uint64_t>(status.st_size) == item.size)
            return true;
        const auto device = disk_of(item.path.parent_path());
        if (!device) return false;
        Disk& disk = disks_.at(*device);
        const std::uint64_t file = whole_blocks(item.size, disk.block);
        disk.needed = plus(disk.needed, file - std::min(file, held_by(part_file_path(item.path))));
        return true;
    }

    std::uint64_t short_by() const {
        std::uint64_t sum = 0;
        for (const auto& [device, disk] : disks_)
            if (disk.needed > disk.available) sum = plus(sum, disk.needed - disk.available);
        return sum;
    }

  private:
    struct Disk {
        std::uint64_t block = 0;
        std::uint64_t folder = 0;  // what one more folder takes there
        std::uint64_t available = 0;
        std::uint64_t needed = 0;
    };

    // The disk of the nearest folder on the way to `folder` that exists; each folder still to be
    // made on the way is counted once.
    std::optional<dev_t> disk_of(const fs::path& folder) {
        if (auto known = folders_.find(folder.native()); known != folders_.end())
            return known->second;
        struct stat status {};
        std::optional<dev_t> device;
        const bool there = ::stat(folder.c_str(), &status) == 0;
        const int error = there ? 0 : errno;
        if (there) {
            if (!S_ISDIR(status.st_mode)) return std::nullopt;
            device = status.st_dev;
            if (!disks_.contains(*device)) {
                const auto block = storage::volume_block_size(folder);
                const auto available = storage::free_space_of(folder);
                if (!block || !available) return std::nullopt;
                // A folder takes a block on most file systems and nothing where folders live in
                // its own records (tmpfs, btrfs): as much as this one holds, at most a block.
                const std::uint64_t folder_room =
                    std::min(*block, static_cast<std::uint64_t>(status.st_blocks) * 512);
                disks_.emplace(*device, Disk{*block, folder_room, *available, 0});
            }
        } else {
            const fs::path parent = folder.parent_path();
            if (error != ENOENT || parent == folder || parent.empty()) return std::nullopt;
            device = disk_of(parent);
            if (!device) return std::nullopt;
            Disk& disk = disks_.at(*device);
            disk.needed = plus(disk.needed, disk.folder);
        }
        folders_.emplace(folder.native(), *device);
        return device;
    }

    std::map<dev_t, Disk> disks_;
    std::unordered_map<std::string, dev_t> folders_;  // each folder looked at, made or to be made
};

}  // namespace

bool is_no_space(const Failure& failure) { return failure.code == kNoSpaceCode; }

std::string no_space_sentence(const fs::path& data_root, std::optional<std::uint64_t> short_by) {
    const std::string folder = storage::path_text(data_root);
    if (!short_by || *short_by == 0)
        return fmt::format("데이터 폴더({})가 있는 디스크가 가득 찼습니다. 공간을 확보한 뒤 다시 "
                           "시도해 주세요.",
                           folder);
    // In tenths of a MiB, rounded up: a job short of a few bytes still needs them.
    const std::uint64_t more = *short_by;
    const std::uint64_t tenths = more / kMib * 10 + ((more % kMib) * 10 + kMib - 1) / kMib;
    return fmt::format("데이터 폴더({})가 있는 디스크에 공간이 부족합니다. 이 작업에 {}.{} MiB가 "
                       "더 필요합니다. 공간을 확보한 뒤 다시 시도해 주세요.",
                       folder, tenths / 10, tenths % 10);
}

std::optional<std::uint64_t> room_short_for(std::span<const DownloadItem> items) {
    RoomCount count;
    for (const DownloadItem& item : items)
        if (!count.add(item)) return std::nullopt;
    return count.short_by();
}

void count_room_short(JobControl& control, const Failure& failure,
                      std::span<const DownloadItem> rest) {
    if (is_no_space(failure)) control.note_room_short(room_short_for(rest));
}

std::string history_save_notice(const fs::path& data_root) {
    auto space = storage::volume_space(data_root);
    if (!space || space->available >= kNearlyFull) return std::string(message::history_save_failed);
    return fmt::format("데이터 폴더({})가 있는 디스크가 가득 차 작업 기록을 저장하지 못했습니다. "
                       "현재 작업은 계속 진행됩니다.",
                       storage::path_text(data_root));
}

}  // namespace varuno::downloads
