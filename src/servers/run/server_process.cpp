#include "servers/run/server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/text.hpp"
#include "platform/child_lines.hpp"
#include "platform/process_table.hpp"
#include "servers/run/server_marker.hpp"

namespace varuno::servers {

namespace {

// A write to a server whose input has closed must fail with EPIPE, not end the launcher.
void ignore_broken_pipes() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

Status write_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

bool is_ready_line(std::string_view text) {
    const auto start = text.find(kReadyStart);
    return start != std::string_view::npos &&
           text.find(kReadyEnd, start + kReadyStart.size()) != std::string_view::npos;
}

Result<std::shared_ptr<ServerLog>> ServerLog::open(const std::filesystem::path& path,
                                                   std::uint64_t rotate_at) {
    VARUNO_TRY(fd, platform::open_file(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                                       0666));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_os();
    return std::shared_ptr<ServerLog>(
        new ServerLog(path, std::move(fd), static_cast<std::uint64_t>(st.st_size), rotate_at));
}

Status ServerLog::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (size_ > 0 && size_ + text.size() > rotate_at_) {
        std::filesystem::path old = path_;
        old += ".1";
        if (::rename(path_.c_str(), old.c_str()) == 0) {
            auto fresh = platform::open_file(
                path_, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fresh) {
                fd_ = std::move(*fresh);
                size_ = 0;
            }
        }
    }
    VARUNO_CHECK(write_fd(fd_.get(), text));
    size_ += text.size();
    return {};
}

Status send_server_command(ServerRegistry& registry, const std::string& server_id,
                           std::string_view text) {
    if (text.size() > kServerCommandLimit ||
        text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
        return fail(std::string(sentence::one_line));
    std::shared_ptr<ServerStdin> input = registry.input(server_id);
    if (!input) return fail(std::string(sentence::not_ready));
    ignore_broken_pipes();
    std::lock_guard lock(input->mutex);
    VARUNO_CHECK(write_fd(input->fd.get(), std::string(text) + "\n"));
    // Only a command the server has really been given marks it stopping.
    if (base::trim_white_space(text) == "stop") registry.set_server_state(server_id, "stopping");
    return {};
}

Status issue_console_command(ServerRegistry& registry, const std::string& server_id,
                             std::string_view text) {
    const bool stop = base::trim_white_space(text) == "stop";
    if (stop) registry.end_restart(server_id);
    // A server found again after a restart of the launcher has no input: "stop" reaches it as
    // SIGTERM, on which the server saves its world and exits.
    if (!registry.input(server_id)) {
        if (auto found = registry.adopted(server_id); found && stop) {
            const auto pid = static_cast<pid_t>(found->first);
            if (platform::process_start_time(pid) != found->second || ::kill(pid, SIGTERM) != 0)
                return fail(std::string(sentence::not_ready));
            registry.set_server_state(server_id, "stopping");
            return {};
        }
    }
    return send_server_command(registry, server_id, text);
}

void watch_server(platform::ChildProcess child, ServerWatch watch) {
    std::thread([child = std::move(child), watch = std::move(watch)]() mutable {
        const auto on_line = [&](int stream, std::string_view bytes) {
            const std::string text = base::decode_output_line(bytes);
            auto registry = watch.registry();
            if (!registry) return;
            // Only the server's own ready line while it starts: not a chat line, not standard
            // error, not a line printed while it stops.
            if (stream == 0 && is_ready_line(text) &&
                registry->state_of(watch.server_id) == "starting")
                registry->set_server_state(watch.server_id, "running");
            if (watch.log) (void)watch.log->write(text);
            registry->push_console_line(watch.server_id, std::string(base::trim_line_end(text)));
        };
        (void)platform::read_child_lines(child, std::nullopt, on_line);
        if (!watch.folder.empty()) remove_server_marker(watch.folder);
        const ServerExit end = classify_server_exit(child.wait());
        auto registry = watch.registry();
        if (registry) registry->remove_input(watch.server_id);
        // The job is final before the state says so: whoever sees "stopped" sees the exit.
        if (watch.exited) watch.exited(end.clean, end.sentence);
        if (!registry) return;
        registry->set_server_state(watch.server_id, end.clean ? "stopped" : "failed");
        if (!end.clean) registry->push_console_line(watch.server_id, end.sentence);
    }).detach();
}

ServerExit classify_server_exit(const Result<platform::ExitStatus>& status) {
    if (!status) return {false, std::string(sentence::abnormal_exit)};
    if (status->success()) return {true, std::string(sentence::clean_exit)};
    const int code = status->signalled ? 128 + status->signal : status->code;
    return {false, fmt::format(fmt::runtime(sentence::abnormal_exit_code), code)};
}

void watch_adopted_server(std::string server_id, std::filesystem::path folder, ServerMarker marker,
                          std::function<std::shared_ptr<ServerRegistry>()> registry,
                          std::function<void(bool clean, std::string_view message)> exited) {
    std::thread([server_id = std::move(server_id), folder = std::move(folder),
                 marker = std::move(marker), registry = std::move(registry),
                 exited = std::move(exited)] {
        const std::int64_t pid = marker.pid;
        OwnLogReadiness readiness(folder, marker);
        bool ready = false;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        if (fd >= 0) {
            pollfd waiting{fd, POLLIN, 0};
            for (;;) {
                const int timeout = ready ? -1 : static_cast<int>(kAdoptedLogPoll.count());
                const int got = ::poll(&waiting, 1, timeout);
                if (got < 0 && errno == EINTR) continue;
                if (got != 0) break;
                if (!readiness.check()) continue;
                ready = true;
                auto held = registry();
                if (!held) break;
                if (held->state_of(server_id) == "starting")
                    held->set_server_state(server_id, "running");
            }
            ::close(fd);
        }
        // Its exit code is not ours to read: a server that wrote its own stop lines after its
        // ready line (a stop an operator gave in the game) ended as one the launcher stopped.
        if (!ready) ready = readiness.check();
        const bool stopped_itself = ready && readiness.stopped_itself();
        remove_server_marker(folder);
        if (auto held = registry()) {
            held->forget_adopted(server_id);
            const bool asked = held->state_of(server_id) == "stopping" || stopped_itself;
            // The job is final before the state says so, as for a server of this launcher.
            if (exited) exited(asked, sentence::adopted_exit_unknown);
            if (asked) {
                held->set_server_state(server_id, "stopped");
            } else {
                held->set_server_state(server_id, "failed");
                held->push_console_line(server_id, std::string(sentence::adopted_exit_unknown));
            }
        }
    }).detach();
}

}  // namespace varuno::servers
