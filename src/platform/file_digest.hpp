#pragma once
// A digest of an open file streamed through a fixed 64 KiB buffer, one per thread, so memory use
// does not grow with the file.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/hashing.hpp"

namespace varuno::platform {

inline constexpr std::size_t kDigestBlock = 64 * 1024;

struct FileDigest {
    std::string hex;  // lower case
    std::uint64_t bytes = 0;
};

// Feeds `hasher` with `fd` from its current position to the end and answers how many bytes that
// was. More than `limit` bytes fail with `over_limit_message`; a read error with the system's text.
Result<std::uint64_t> feed_open_file(
    int fd, Hasher& hasher, std::uint64_t limit = std::numeric_limits<std::uint64_t>::max(),
    std::string_view over_limit_message = {});

// Reads `fd` from its current position to the end. More than `limit` bytes fail with
// `over_limit_message`; a read error fails with the system's text.
Result<FileDigest> digest_open_file(int fd, HashKind kind,
                                    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max(),
                                    std::string_view over_limit_message = {});

// The same for a file whose length from its current position is `expected_size`, as its status
// just said: one that fits the block is read in one call asking for a byte more, whose short
// answer is the end, so its end costs no read of its own. Any other answer reads on to the end.
Result<FileDigest> digest_open_file_of_size(int fd, HashKind kind, std::uint64_t expected_size);

// The digest of a whole file; a failure is the system's text.
Result<std::string> hash_file_hex(HashKind kind, const std::filesystem::path& path);

}  // namespace varuno::platform
