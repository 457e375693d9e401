#pragma once
// A log file of a child's output with a size cap, so a flooding program cannot fill the disk.
// The write that would pass the cap puts one marker line in its place and later output is
// dropped; the log's last words (how the program ended) still go after the marker. Safe to share
// between the readers of one child: each write lands whole.

#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/files.hpp"

namespace varuno::platform {

inline constexpr std::string_view kLogCutMarker =
    "[로그가 너무 커서 이후 출력은 기록하지 않습니다]\n";

class CappedLog {
  public:
    CappedLog(UniqueFd fd, std::uint64_t limit) : fd_(std::move(fd)), limit_(limit) {}

    // Write errors are dropped: the program goes on whether or not its log can be kept.
    void write(std::string_view text);
    // Past the cap too: nothing is written after it.
    void write_last(std::string_view text);

  private:
    std::mutex mutex_;
    UniqueFd fd_;
    const std::uint64_t limit_;
    std::uint64_t written_ = 0;
    bool full_ = false;
};

}  // namespace varuno::platform
