#include "loaders/installer_runner.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "base/text.hpp"
#include "platform/capped_log.hpp"
#include "platform/files.hpp"

namespace varuno::loaders {
namespace {

// Reads one stream to its end. A line is cut at the line limit; the rest goes on as a line of
// its own, so a stream without line feeds never grows one line without bound.
void pump_installer_output(platform::UniqueFd stream, platform::CappedLog& log,
                           const std::function<void(std::string_view)>& on_line) {
    auto last_update = std::chrono::steady_clock::now();
    std::string line;
    char buffer[kInstallerReadBuffer];
    auto emit = [&](std::string_view bytes) {
        std::string text = base::decode_output_line(bytes);
        log.write(text);
        const auto now = std::chrono::steady_clock::now();
        if (now - last_update > kInstallerMessageInterval) {
            if (on_line) on_line(base::trim_white_space(text));
            last_update = now;
        }
    };
    for (;;) {
        const ssize_t n = ::read(stream.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        while (!chunk.empty()) {
            const auto feed = chunk.find('\n');
            const std::size_t take = feed == std::string_view::npos ? chunk.size() : feed + 1;
            const std::size_t room = kInstallerLineLimit - line.size();
            if (take > room) {
                line.append(chunk.substr(0, room));
                chunk.remove_prefix(room);
                line.push_back('\n');
                emit(line);
                line.clear();
                continue;
            }
            line.append(chunk.substr(0, take));
            chunk.remove_prefix(take);
            if (line.back() == '\n') {
                emit(line);
                line.clear();
            }
        }
    }
    if (!line.empty()) emit(line);
}

// The process groups of running installers; an entry is removed before its child is reaped, so
// a group id here is never reused by another process.
struct RunningInstallers {
    std::mutex mutex;
    std::set<pid_t> groups;
};
RunningInstallers& running() {
    static RunningInstallers* registry = [] {
        auto* made = new RunningInstallers();  // never destroyed: used from the exit handler
        std::atexit(kill_running_installers);
        return made;
    }();
    return *registry;
}

class RegisteredGroup {
  public:
    explicit RegisteredGroup(pid_t group) : group_(group) {
        std::lock_guard lock(running().mutex);
        running().groups.insert(group_);
    }
    ~RegisteredGroup() {
        std::lock_guard lock(running().mutex);
        running().groups.erase(group_);
    }
    RegisteredGroup(const RegisteredGroup&) = delete;
    RegisteredGroup& operator=(const RegisteredGroup&) = delete;

  private:
    pid_t group_;
};

}  // namespace

void kill_running_installers() {
    std::lock_guard lock(running().mutex);
    for (pid_t group : running().groups) ::kill(-group, SIGKILL);
}

Result<platform::ExitStatus> run_installer_process(InstallerRun run) {
    VARUNO_TRY(log_fd, platform::open_file(run.log_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    platform::CappedLog log(std::move(log_fd), kInstallerLogLimit);

    run.spec.in = platform::Stdio::null;
    run.spec.out = platform::Stdio::pipe;
    run.spec.err = platform::Stdio::pipe;
    auto spawned = platform::ChildProcess::spawn(run.spec);
    if (!spawned) return fail(std::string(message::installer_start_failed));
    platform::ChildProcess child = std::move(*spawned);
    if (!child.stdout_pipe()) return fail(std::string(message::installer_out_missing));
    if (!child.stderr_pipe()) return fail(std::string(message::installer_err_missing));

    bool timed_out = false;
    int poll_error = 0;
    {
        RegisteredGroup registered(child.pid());
        std::jthread out_reader(pump_installer_output, std::move(child.stdout_pipe()), std::ref(log),
                                std::cref(run.on_line));
        std::jthread err_reader(pump_installer_output, std::move(child.stderr_pipe()), std::ref(log),
                                std::cref(run.on_line));

        const auto until = std::chrono::steady_clock::now() + run.time_limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timed_out = true;
                break;
            }
            pollfd exit_fd{child.exit_fd(), POLLIN, 0};
            const int ready = ::poll(&exit_fd, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) {
                poll_error = errno;
                break;
            }
        }
        // Whatever the installer left behind in its group goes too, so the streams end.
        child.kill_group();
    }
    VARUNO_TRY(status, child.wait());
    if (poll_error != 0) return fail_os(poll_error);
    if (timed_out) return fail(std::string(message::installer_timed_out));
    return status;
}

std::string installer_exit_sentence(std::string_view loader, const platform::ExitStatus& status) {
    const std::string code = status.signalled ? "None" : fmt::format("Some({})", status.code);
    return fmt::format("{} 설치에 실패했습니다 (종료 코드 {}). 실행 로그에서 로더 설치 로그를 확인해 주세요.", loader,
                       code);
}

}  // namespace varuno::loaders
