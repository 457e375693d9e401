#include "loaders/installer_runner.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>

#include "base/text.hpp"
#include "platform/capped_log.hpp"
#include "platform/child_lines.hpp"
#include "platform/files.hpp"

namespace varuno::loaders {
namespace {

// The game loaders' log: every line decoded into the capped log and, now and then, one as the
// job's message, on each stream's own clock.
class InstallerLog {
  public:
    InstallerLog(platform::UniqueFd fd, const std::function<void(std::string_view)>& on_message)
        : log_(std::move(fd), kInstallerLogLimit), on_message_(on_message) {}

    void line(int stream, std::string_view bytes) {
        const std::string text = base::decode_output_line(bytes);
        log_.write(text);
        const auto now = std::chrono::steady_clock::now();
        auto& last = last_update_[stream];
        if (now - last > kInstallerMessageInterval) {
            if (on_message_) on_message_(base::trim_white_space(text));
            last = now;
        }
    }

  private:
    platform::CappedLog log_;
    const std::function<void(std::string_view)>& on_message_;
    std::array<std::chrono::steady_clock::time_point, 2> last_update_{
        std::chrono::steady_clock::now(), std::chrono::steady_clock::now()};
};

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

// The installer is started and its group entered in one step under the registry's lock, so a
// kill of every installer never misses one that is just starting.
Result<platform::ChildProcess> spawn_registered(const platform::ProcessSpec& spec) {
    std::lock_guard lock(running().mutex);
    auto spawned = platform::ChildProcess::spawn(spec);
    if (spawned) running().groups.insert(spawned->pid());
    return spawned;
}

// Takes the group out of the registry again, at the latest when it goes out of scope.
class RegisteredGroup {
  public:
    explicit RegisteredGroup(pid_t group) : group_(group) {}
    ~RegisteredGroup() { release(); }
    void release() {
        if (group_ == 0) return;
        std::lock_guard lock(running().mutex);
        running().groups.erase(group_);
        group_ = 0;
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

Result<platform::ExitStatus> run_installer_child(InstallerChild run) {
    run.spec.in = platform::Stdio::null;
    run.spec.out = platform::Stdio::pipe;
    run.spec.err = platform::Stdio::pipe;
    auto spawned = spawn_registered(run.spec);
    if (!spawned) return fail(std::string(run.sentences.start_failed));
    platform::ChildProcess child = std::move(*spawned);
    // Out of the registry before the child is reaped, so a group id there is never reused.
    RegisteredGroup registered(child.pid());
    if (!child.stdout_pipe()) return fail(std::string(run.sentences.out_missing));
    if (!child.stderr_pipe()) return fail(std::string(run.sentences.err_missing));

    const platform::ChildLinesEnd read =
        platform::read_child_lines(child, run.time_limit, run.on_line);
    registered.release();
    VARUNO_TRY(status, child.wait());
    if (read.wait_failure) return fail(*read.wait_failure);
    if (read.timed_out) return fail(std::string(run.sentences.timed_out));
    return status;
}

Result<platform::ExitStatus> run_installer_process(InstallerRun run) {
    VARUNO_TRY(log_fd,
               platform::open_file(run.log_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    InstallerLog log(std::move(log_fd), run.on_line);
    return run_installer_child(
        {.spec = std::move(run.spec),
         .time_limit = run.time_limit,
         .sentences = {message::installer_start_failed, message::installer_out_missing,
                       message::installer_err_missing, message::installer_timed_out},
         .on_line = [&log](int stream, std::string_view line) { log.line(stream, line); }});
}

std::string installer_exit_sentence(std::string_view loader, const platform::ExitStatus& status) {
    const std::string code = status.signalled ? "None" : fmt::format("Some({})", status.code);
    return fmt::format("{} 설치에 실패했습니다 (종료 코드 {}). 실행 로그에서 로더 설치 로그를 확인해 주세요.", loader,
                       code);
}

}  // namespace varuno::loaders
