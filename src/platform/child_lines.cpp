#include "platform/child_lines.hpp"

#include <array>
#include <string>

#include "base/text.hpp"

namespace varuno::platform {

namespace {

// One output stream cut into lines. A line is cut at the line limit (backing off to the start of
// a UTF-8 character it would split); the rest goes on as a line of its own, so a stream without
// line feeds never grows one line without bound.
class LineCutter {
  public:
    LineCutter(int stream, const std::function<void(int, std::string_view)>& on_line)
        : stream_(stream), on_line_(on_line) {}

    void feed(std::string_view chunk) {
        while (!chunk.empty()) {
            const auto feed = chunk.find('\n');
            const std::size_t take = feed == std::string_view::npos ? chunk.size() : feed + 1;
            const std::size_t room = kChildLineLimit - line_.size();
            if (take > room) {
                line_.append(chunk.substr(0, room));
                chunk.remove_prefix(room);
                const std::size_t tail = base::utf8_partial_tail(line_);
                const std::string carried = line_.substr(line_.size() - tail);
                line_.resize(line_.size() - tail);
                line_.push_back('\n');
                emit();
                line_ = carried;
                continue;
            }
            line_.append(chunk.substr(0, take));
            chunk.remove_prefix(take);
            if (line_.back() == '\n') emit();
        }
    }
    // The end of the stream: a last line without a line feed.
    void finish() {
        if (!line_.empty()) emit();
    }

  private:
    void emit() {
        if (on_line_) on_line_(stream_, line_);
        line_.clear();
    }

    int stream_;
    const std::function<void(int, std::string_view)>& on_line_;
    std::string line_;
};

}  // namespace

ChildLinesEnd read_child_lines(ChildProcess& child, std::optional<std::chrono::milliseconds> limit,
                               const std::function<void(int, std::string_view)>& on_line) {
    std::array<LineCutter, 2> streams = {LineCutter(0, on_line), LineCutter(1, on_line)};
    bool timed_out = false;
    std::optional<Failure> wait_failure;
    {
        const auto now = [] { return std::chrono::steady_clock::now(); };
        auto until = limit ? now() + *limit : std::chrono::steady_clock::time_point::max();
        bool ended = false;  // the child exited, or was stopped at its limit
        // Whatever the child left behind in its group goes too, so the streams end; a process
        // out of the group's reach that holds them open gets the grace period, then is left.
        const auto end_run = [&] {
            ended = true;
            child.kill_group();
            until = now() + platform::kReaderGrace;
        };
        std::array<char, kChildReadBuffer> buffer;
        while (!ended || child.stdout_pipe() || child.stderr_pipe()) {
            const auto left =
                until == std::chrono::steady_clock::time_point::max()
                    ? std::chrono::milliseconds(std::chrono::hours(24))
                    : std::chrono::ceil<std::chrono::milliseconds>(until - now());
            if (left.count() <= 0) {
                if (ended) break;
                timed_out = true;
                end_run();
                continue;
            }
            auto exited = platform::await_child_output(
                child, ended, left, buffer,
                [&](int stream, std::string_view piece) { streams[stream].feed(piece); });
            if (!exited) {
                wait_failure = std::move(exited.error());
                break;
            }
            if (*exited && !ended) end_run();
        }
        child.kill_group();
    }
    // Our ends close here, whether the streams ended or the grace period did.
    child.stdout_pipe().reset();
    child.stderr_pipe().reset();
    for (LineCutter& stream : streams) stream.finish();
    return {timed_out, std::move(wait_failure)};
}

}  // namespace varuno::platform
