#include "downloads/no_space.hpp"

#include <fmt/format.h>

#include "downloads/job.hpp"
#include "storage/file_walk.hpp"
#include "storage/volume.hpp"

namespace varuno::downloads {

namespace {

constexpr std::uint64_t kMib = 1024 * 1024;
// Below this the disk counts as full for the history's notice: a record is a few KiB, and SQLite
// needs a page or two of journal besides.
constexpr std::uint64_t kNearlyFull = kMib;

std::uint64_t available(const std::filesystem::path& data_root) {
    auto space = storage::volume_space(data_root);
    return space ? space->available : 0;
}

}  // namespace

bool is_no_space(const Failure& failure) { return failure.code == kNoSpaceCode; }

std::string no_space_sentence(const std::filesystem::path& data_root, std::uint64_t remaining) {
    const std::string folder = storage::path_text(data_root);
    const std::uint64_t left = available(data_root);
    if (remaining <= left)
        return fmt::format("데이터 폴더({})가 있는 디스크가 가득 찼습니다. 공간을 확보한 뒤 다시 "
                           "시도해 주세요.",
                           folder);
    // In tenths of a MiB, rounded up: a job short of a few bytes still needs them.
    const std::uint64_t more = remaining - left;
    const std::uint64_t tenths = more / kMib * 10 + ((more % kMib) * 10 + kMib - 1) / kMib;
    return fmt::format("데이터 폴더({})가 있는 디스크에 공간이 부족합니다. 이 작업에 {}.{} MiB가 "
                       "더 필요합니다. 공간을 확보한 뒤 다시 시도해 주세요.",
                       folder, tenths / 10, tenths % 10);
}

std::string history_save_notice(const std::filesystem::path& data_root) {
    auto space = storage::volume_space(data_root);
    if (!space || space->available >= kNearlyFull) return std::string(message::history_save_failed);
    return fmt::format("데이터 폴더({})가 있는 디스크가 가득 차 작업 기록을 저장하지 못했습니다. "
                       "현재 작업은 계속 진행됩니다.",
                       storage::path_text(data_root));
}

}  // namespace varuno::downloads
