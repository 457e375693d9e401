#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/child_environment.hpp"

namespace varuno::platform {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Dispositions a child must not inherit from us (an ignored SIGPIPE would survive the exec).
constexpr std::array kDefaultSignals = {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD};

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Both ends close-on-exec, and above 2, so moving them onto 0, 1 and 2 in the child never
// collides with a standard stream of ours.
Result<std::array<UniqueFd, 2>> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail_os(errno);
    std::array<UniqueFd, 2> ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
    for (auto& end : ends) {
        if (end.get() > 2) continue;
        int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
        if (moved < 0) return fail_os(errno);
        end.reset(moved);
    }
    return ends;
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Sets up one standard stream of the child; for a pipe, `ours` receives the parent's end and
// `theirs` keeps the child's end open until the spawn is done.
Status plan_stream(SpawnSetup& s, Stdio kind, int target, UniqueFd& ours, UniqueFd& theirs) {
    switch (kind) {
        case Stdio::inherit:
            return {};
        case Stdio::null: {
            int rc = posix_spawn_file_actions_addopen(&s.actions, target, "/dev/null", O_RDWR, 0);
            if (rc != 0) return fail_os(rc);
            return {};
        }
        case Stdio::pipe: {
            VARUNO_TRY(ends, make_pipe());
            // The child reads standard input from the read end and writes the others.
            const bool child_reads = target == STDIN_FILENO;
            theirs = std::move(ends[child_reads ? 0 : 1]);
            ours = std::move(ends[child_reads ? 1 : 0]);
            int rc = posix_spawn_file_actions_adddup2(&s.actions, theirs.get(), target);
            if (rc != 0) return fail_os(rc);
            return {};
        }
    }
    return {};
}

Result<ExitStatus> reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail_os(errno);
    }
    return ExitStatus::from_wait_status(status);
}

}  // namespace

ExitStatus ExitStatus::from_wait_status(int status) {
    ExitStatus out;
    if (WIFSIGNALED(status)) {
        out.signalled = true;
        out.signal = WTERMSIG(status);
    } else {
        out.code = WEXITSTATUS(status);
    }
    return out;
}

Result<ChildProcess> ChildProcess::spawn(const ProcessSpec& spec) {
    if (spec.program.empty() || has_nul(spec.program)) return fail_os(ENOENT);
    std::vector<std::string> argv_text;
    argv_text.reserve(spec.args.size() + 1);
    argv_text.push_back(spec.program);
    for (const auto& arg : spec.args) {
        if (has_nul(arg)) return fail_os(EINVAL);
        argv_text.push_back(arg);
    }
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    std::vector<char*> envp;
    if (spec.environment) {
        env_text = *spec.environment;
        for (auto& entry : env_text) {
            if (has_nul(entry)) return fail_os(EINVAL);
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
    }

    SpawnSetup setup;
    ChildProcess child;
    UniqueFd child_in, child_out, child_err;
    VARUNO_CHECK(plan_stream(setup, spec.in, STDIN_FILENO, child.in_, child_in));
    VARUNO_CHECK(plan_stream(setup, spec.out, STDOUT_FILENO, child.out_, child_out));
    VARUNO_CHECK(plan_stream(setup, spec.err, STDERR_FILENO, child.err_, child_err));
    if (spec.working_directory) {
        const std::string& dir = spec.working_directory->native();
        if (has_nul(dir)) return fail_os(EINVAL);
        int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, dir.c_str());
        if (rc != 0) return fail_os(rc);
    }
    // Last, so it also closes the pipe ends that were just moved onto 0, 1 and 2.
    int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (rc != 0) return fail_os(rc);

    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    for (int sig : kDefaultSignals) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    // A group of its own, so a kill reaches whatever the child starts; a new session makes one
    // too (a session leader may not change its group afterwards, so never both).
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (spec.outlives_handle) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        posix_spawnattr_setpgroup(&setup.attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&setup.attr, flags);

    if (!spec.environment) envp = own_children_environment();
    pid_t pid = -1;
    rc = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data());
    if (rc != 0) return fail_os(rc);
    child.pid_ = pid;
    // Through syscall: the C library's declaration lacks C linkage for C++ in this release.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return fail_os(errno);  // the child is killed and reaped on the way out
    child.pidfd_.reset(pidfd);
    child.outlives_handle_ = spec.outlives_handle;
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      outlives_handle_(other.outlives_handle_),
      pidfd_(std::move(other.pidfd_)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        reset();
        pid_ = std::exchange(other.pid_, -1);
        outlives_handle_ = other.outlives_handle_;
        pidfd_ = std::move(other.pidfd_);
        in_ = std::move(other.in_);
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { reset(); }

void ChildProcess::reset() {
    in_.reset();
    out_.reset();
    err_.reset();
    if (pid_ > 0 && !outlives_handle_) {
        kill_group();
        (void)reap(pid_);
    }
    pid_ = -1;
    pidfd_.reset();
}

void ChildProcess::kill_group() {
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

Result<ExitStatus> ChildProcess::wait() {
    if (pid_ <= 0) return fail_os(ECHILD);
    auto status = reap(pid_);
    pid_ = -1;
    return status;
}

Result<bool> await_child_output(
    ChildProcess& child, bool exited, std::chrono::milliseconds timeout, std::span<char> buffer,
    const std::function<void(int stream, std::string_view piece)>& output) {
    std::array<UniqueFd*, 2> pipes = {&child.stdout_pipe(), &child.stderr_pipe()};
    std::array<pollfd, 3> fds{};
    std::array<int, 3> which{};
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i) {
        if (!*pipes[i]) continue;
        fds[count] = {pipes[i]->get(), POLLIN, 0};
        which[count++] = i;
    }
    if (!exited) {
        fds[count] = {child.exit_fd(), POLLIN, 0};
        which[count++] = 2;
    }
    const int ready = ::poll(fds.data(), count,
                             static_cast<int>(std::clamp<long long>(timeout.count(), 0, 60'000)));
    if (ready < 0) {
        if (errno == EINTR) return exited;
        return fail_os(errno);
    }
    for (nfds_t k = 0; k < count; ++k) {
        if (fds[k].revents == 0) continue;
        if (which[k] == 2) {
            exited = true;
            continue;
        }
        UniqueFd& pipe = *pipes[which[k]];
        const ssize_t n = ::read(pipe.get(), buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            pipe.reset();
            continue;
        }
        output(which[k], std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    return exited;
}

Result<CapturedRun> run_captured(ProcessSpec spec, const CaptureOptions& options) {
    spec.out = Stdio::pipe;
    spec.err = Stdio::pipe;
    VARUNO_TRY(child, ChildProcess::spawn(spec));
    const auto until = std::chrono::steady_clock::now() + options.deadline;

    CapturedRun run;
    std::array<CapturedStream*, 2> streams = {&run.out, &run.err};
    bool exited = false;
    std::array<char, kReadChunk> buffer;
    for (;;) {
        if (exited && !child.stdout_pipe() && !child.stderr_pipe()) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            break;
        }
        VARUNO_TRY(
            now_exited,
            await_child_output(child, exited, left, buffer, [&](int which, std::string_view piece) {
                CapturedStream& stream = *streams[which];
                const std::size_t room =
                    options.keep_bytes - std::min(options.keep_bytes, stream.bytes.size());
                const std::size_t keep = std::min(room, piece.size());
                stream.bytes.append(piece.data(), keep);
                stream.dropped += piece.size() - keep;
                if (options.on_output && !exited) options.on_output(child.pid());
            }));
        exited = now_exited;
    }
    // Whatever the child left running in its group goes with it.
    child.kill_group();
    VARUNO_TRY(status, child.wait());
    run.status = status;
    return run;
}

}  // namespace varuno::platform
