#include "instances/game_folder_checks.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace varuno::instances {

namespace {

// Only changes of names matter: a link can take a folder's place only by a create or a rename.
constexpr std::uint32_t kNameChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kWatchEnds = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
constexpr std::string_view kGameFolderName = "minecraft";

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

GameFolderChecks::Pass::Pass(GameFolderChecks& checks, int base_fd)
    : lock_(checks.mutex_), checks_(checks), base_fd_(base_fd) {}

bool GameFolderChecks::Pass::holds(const std::string& id) const { return checks_.watch_by_id_.contains(id); }

bool GameFolderChecks::Pass::watch(const std::string& id) {
    if (!checks_.inotify_) return false;
    // Through the open folder, so the watch is on the same folder the check walks; the id
    // itself is never followed.
    const std::string path = fd_path(base_fd_) + "/" + id;
    const int wd = ::inotify_add_watch(checks_.inotify_.get(), path.c_str(), kNameChanges | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) return false;
    checks_.ids_by_watch_[wd] = id;
    checks_.watch_by_id_[id] = wd;
    return true;
}

void GameFolderChecks::Pass::settle(const std::string& id, bool sound) {
    if (!sound) checks_.forget(id, true);
}

GameFolderChecks::Pass GameFolderChecks::begin(int base_fd) {
    Pass pass(*this, base_fd);
    struct stat st {};
    if (base_fd < 0 || ::fstat(base_fd, &st) != 0) {
        reset();
        return pass;
    }
    if (inotify_ && st.st_dev == base_dev_ && st.st_ino == base_ino_) drain();
    else reset();
    if (!inotify_) {
        base_dev_ = st.st_dev;
        base_ino_ = st.st_ino;
        start(base_fd);
    }
    return pass;
}

void GameFolderChecks::reset() {
    inotify_.reset();
    base_watch_ = -1;
    ids_by_watch_.clear();
    watch_by_id_.clear();
}

void GameFolderChecks::start(int base_fd) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    inotify_ = platform::UniqueFd(fd);
    base_watch_ = ::inotify_add_watch(fd, fd_path(base_fd).c_str(), kNameChanges | IN_ONLYDIR);
    // Without a watch on the folder itself nothing can be kept.
    if (base_watch_ < 0) reset();
}

void GameFolderChecks::drain() {
    alignas(struct inotify_event) char buffer[16384];
    bool overflowed = false;
    for (;;) {
        const ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Anything but "nothing more" leaves the events unknown: nothing is kept.
            if (got == 0 || errno != EAGAIN) overflowed = true;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            struct inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            // The name is padded with NULs inside `len`; the view ends at the first.
            const std::string_view name =
                event.len ? std::string_view(buffer + at + sizeof event) : std::string_view();
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                overflowed = true;
            } else if (event.wd == base_watch_) {
                if (event.mask & kWatchEnds) overflowed = true;
                else if (!name.empty()) forget(std::string(name), true);
            } else if (auto owner = ids_by_watch_.find(event.wd); owner != ids_by_watch_.end()) {
                const std::string id = owner->second;
                if (event.mask & kWatchEnds) forget(id, (event.mask & IN_IGNORED) == 0);
                else if (name == kGameFolderName) forget(id, true);
            }
        }
        if (overflowed) break;
    }
    if (overflowed) reset();
}

void GameFolderChecks::forget(const std::string& id, bool remove_watch) {
    const auto found = watch_by_id_.find(id);
    if (found == watch_by_id_.end()) return;
    if (remove_watch && inotify_) (void)::inotify_rm_watch(inotify_.get(), found->second);
    ids_by_watch_.erase(found->second);
    watch_by_id_.erase(found);
}

}  // namespace varuno::instances
