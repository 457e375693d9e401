#include "platform/file_digest.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>

namespace varuno::platform {

Result<FileDigest> digest_open_file(int fd, HashKind kind, std::uint64_t limit,
                                    std::string_view over_limit_message) {
    Hasher hasher(kind);
    auto buffer = std::make_unique<unsigned char[]>(kDigestBlock);
    FileDigest out;
    for (;;) {
        ssize_t n = ::read(fd, buffer.get(), kDigestBlock);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os(errno);
        }
        if (n == 0) break;
        out.bytes += static_cast<std::uint64_t>(n);
        if (out.bytes > limit) return fail(std::string(over_limit_message));
        hasher.update(std::span<const unsigned char>(buffer.get(), static_cast<std::size_t>(n)));
    }
    out.hex = hasher.finish_hex();
    return out;
}

}  // namespace varuno::platform
