#pragma once
// Shared test support: temporary folders that clean up after themselves.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace varuno::testing {

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& part) const { return path_ / part; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
// The files this process holds open whose paths begin with `prefix` (read from /proc/self/fd).
std::vector<std::string> open_files_under(const std::filesystem::path& prefix);
void write_file(const std::filesystem::path& p, const std::string& content);
// The bytes of a sample file under tests/fixtures.
std::string read_fixture(const std::string& relative);
// One gzip member holding `text`, as a host compresses its answers or a logger a rolled log.
std::string gzipped(const std::string& text);

// Lets go of `held` and waits (a bounded while) until every other holder, such as a task that
// is just ending, has let go too: what its destructor still writes lands before a test's
// temporary folder is removed.
template <class T>
void release_and_wait(std::shared_ptr<T>& held) {
    // A weak reference expires as the destructor begins; an end mark, once it has ended.
    if constexpr (requires(T& t) { t.end_mark(); }) {
        if (!held) return;
        const auto ended = held->end_mark();
        held.reset();
        (void)ended->wait_for(std::chrono::seconds(10));
    } else {
        std::weak_ptr<T> watch = held;
        held.reset();
        for (int i = 0; i < 2000 && !watch.expired(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace varuno::testing

#include <signal.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <vector>

namespace varuno::testing {

struct ChildOutcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool timed_out = false;  // killed by the runner when its time limit passed
};

// Runs a program with exactly the given environment and collects its output.
// With `uid`, the child drops to that user id first (tests running as root only). A child still
// running after `limit` is killed, so that a hung child fails its test instead of
// stalling it.
ChildOutcome run_program(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         std::optional<uid_t> uid = std::nullopt,
                         std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Runs one of the tests' driver programs with this process's HOME, TMPDIR and PATH, for at most
// a minute. Tests that must see a process killed halfway run it as a fresh program rather than
// a fork: a forked child would inherit the shared pools' locks in whatever state their threads
// left them.
ChildOutcome run_driver(const std::vector<std::string>& argv);

// Waits for a forked child for at most `limit`; one still running then is killed and the
// answer is nullopt, so a hung child fails its test instead of stalling the run.
std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds limit = std::chrono::minutes(1));

// The driver ended by its own SIGKILL, not by the runner's time limit.
inline bool killed_itself(const ChildOutcome& outcome) {
    return !outcome.timed_out && outcome.status == 128 + SIGKILL;
}

}  // namespace varuno::testing
