#include "platform/file_digest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/files.hpp"

namespace varuno::platform {

namespace {

// One block per thread for its whole life: checking thousands of small files then costs no
// allocation, no clearing and no returning of memory to the system per file.
std::span<char> thread_block() {
    thread_local std::unique_ptr<char[]> block;
    if (!block) block = std::make_unique_for_overwrite<char[]>(kDigestBlock);
    return {block.get(), kDigestBlock};
}

}  // namespace

Result<std::uint64_t> feed_open_file(int fd, Hasher& hasher, std::uint64_t limit,
                                     std::string_view over_limit_message) {
    struct Feed {
        Hasher& hasher;
        std::uint64_t limit;
        std::string_view over_limit_message;
        std::uint64_t bytes = 0;
    } feed{hasher, limit, over_limit_message};
    // One reference captured: the callback fits the function object without an allocation.
    VARUNO_CHECK(read_chunks(fd, thread_block(), [&feed](std::string_view chunk) -> Status {
        feed.bytes += chunk.size();
        if (feed.bytes > feed.limit) return fail(std::string(feed.over_limit_message));
        feed.hasher.update(chunk);
        return {};
    }));
    return feed.bytes;
}

Result<FileDigest> digest_open_file(int fd, HashKind kind, std::uint64_t limit,
                                    std::string_view over_limit_message) {
    Hasher hasher(kind);
    FileDigest out;
    VARUNO_TRY(bytes, feed_open_file(fd, hasher, limit, over_limit_message));
    out.bytes = bytes;
    out.hex = hasher.finish_hex();
    return out;
}

Result<FileDigest> digest_open_file_of_size(int fd, HashKind kind, std::uint64_t expected_size) {
    if (expected_size >= kDigestBlock) return digest_open_file(fd, kind);
    const std::span<char> block = thread_block();
    ssize_t n;
    do {
        n = ::read(fd, block.data(), static_cast<std::size_t>(expected_size) + 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail_os(errno);
    Hasher hasher(kind);
    FileDigest out;
    const auto first = static_cast<std::size_t>(n);
    hasher.update(std::string_view(block.data(), first));
    out.bytes = first;
    // Fewer bytes than asked for is the end only at the expected length; anything else reads on.
    if (first != expected_size) {
        VARUNO_TRY(rest, feed_open_file(fd, hasher));
        out.bytes += rest;
    }
    out.hex = hasher.finish_hex();
    return out;
}

Result<std::string> hash_file_hex(HashKind kind, const std::filesystem::path& path) {
    VARUNO_TRY(fd, open_file(path, O_RDONLY));
    VARUNO_TRY(digest, digest_open_file(fd.get(), kind));
    return std::move(digest.hex);
}

}  // namespace varuno::platform
