#include "platform/file_digest.hpp"

#include <fcntl.h>

#include "platform/files.hpp"

namespace varuno::platform {

Result<FileDigest> digest_open_file(int fd, HashKind kind, std::uint64_t limit,
                                    std::string_view over_limit_message) {
    Hasher hasher(kind);
    FileDigest out;
    VARUNO_CHECK(read_chunks(fd, kDigestBlock, [&](std::string_view chunk) -> Status {
        out.bytes += chunk.size();
        if (out.bytes > limit) return fail(std::string(over_limit_message));
        hasher.update(chunk);
        return {};
    }));
    out.hex = hasher.finish_hex();
    return out;
}

Result<std::string> hash_file_hex(HashKind kind, const std::filesystem::path& path) {
    VARUNO_TRY(fd, open_file(path, O_RDONLY));
    VARUNO_TRY(digest, digest_open_file(fd.get(), kind));
    return std::move(digest.hex);
}

}  // namespace varuno::platform
