#pragma once
// Catches descriptors that a started program would inherit. The functions at the end stand in
// for the C library's in the whole test program, so every descriptor made on a watching thread
// is checked the moment it exists, whichever code made it: ours, libzip, libstdc++ or libcurl.
// Include this header in one source file of a test program only.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>
#include <vector>

namespace varuno::testing {

namespace watch_detail {

inline thread_local std::vector<std::string>* leaks = nullptr;

// Returns `fd` after noting it when the watching thread made it without close-on-exec.
inline int checked(int fd, const char* call) {
    if (fd < 0 || !leaks) return fd;
    const int saved = errno;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) leaks->push_back(call);
    errno = saved;
    return fd;
}

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The mode argument of an open call, read only when the flags say one was passed.
inline mode_t mode_of(int flags, va_list args) {
    const bool given = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return given ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace watch_detail

// While it lives, names each call on this thread that made a descriptor without close-on-exec.
class DescriptorWatch {
  public:
    DescriptorWatch() { watch_detail::leaks = &leaks_; }
    ~DescriptorWatch() { watch_detail::leaks = nullptr; }
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;
    const std::vector<std::string>& leaks() const { return leaks_; }

  private:
    std::vector<std::string> leaks_;
};

}  // namespace varuno::testing

namespace fd_watch = varuno::testing::watch_detail;

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = fd_watch::mode_of(flags, args);
    va_end(args);
    static const auto real = fd_watch::next<int (*)(const char*, int, ...)>("open");
    return fd_watch::checked(real(path, flags, mode), "open");
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = fd_watch::mode_of(flags, args);
    va_end(args);
    static const auto real = fd_watch::next<int (*)(const char*, int, ...)>("open64");
    return fd_watch::checked(real(path, flags, mode), "open64");
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = fd_watch::mode_of(flags, args);
    va_end(args);
    static const auto real = fd_watch::next<int (*)(int, const char*, int, ...)>("openat");
    return fd_watch::checked(real(dir, path, flags, mode), "openat");
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = fd_watch::mode_of(flags, args);
    va_end(args);
    static const auto real = fd_watch::next<int (*)(int, const char*, int, ...)>("openat64");
    return fd_watch::checked(real(dir, path, flags, mode), "openat64");
}

extern "C" int dup(int fd) noexcept {
    static const auto real = fd_watch::next<int (*)(int)>("dup");
    return fd_watch::checked(real(fd), "dup");
}

extern "C" int socket(int domain, int type, int protocol) noexcept {
    static const auto real = fd_watch::next<int (*)(int, int, int)>("socket");
    return fd_watch::checked(real(domain, type, protocol), "socket");
}
