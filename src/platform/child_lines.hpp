#pragma once
// A started child's two output streams read line by line until it exits, or until a time limit
// that stops it with its whole process group; then for the grace period and no longer, since a
// process it started out of the group's reach may hold the pipes open.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "platform/process.hpp"

namespace varuno::platform {

// Lines longer than this are cut, never inside a UTF-8 character; the rest goes on as a line of
// its own, so a stream without line feeds never grows one line without bound.
inline constexpr std::size_t kChildLineLimit = 64 * 1024;
inline constexpr std::size_t kChildReadBuffer = 8192;

struct ChildLinesEnd {
    bool timed_out = false;  // the limit passed: the child and its group were killed
    std::optional<Failure> wait_failure;
};

// Each line's bytes go to `on_line` with their line feed, if any, and the stream (0 standard
// output, 1 standard error), on the calling thread; a last line without a line feed at the
// stream's end. What is left of the child's group is killed at the end and our pipe ends are
// closed; the child is not reaped. No limit: the child runs as long as it likes.
ChildLinesEnd read_child_lines(ChildProcess& child, std::optional<std::chrono::milliseconds> limit,
                               const std::function<void(int stream, std::string_view line)>& on_line);

}  // namespace varuno::platform
