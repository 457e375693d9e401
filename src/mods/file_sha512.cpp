#include "mods/file_sha512.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files.hpp"

namespace varuno::mods {

Result<platform::FileDigest> hash_file_sha512(const std::filesystem::path& path) {
    VARUNO_TRY(fd, platform::open_file(path, O_RDONLY));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_os(errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kSha512FileLimit) return fail(std::string(kSha512FileTooLarge));
    // Reading past the size seen at the start, or stopping short of it, means someone is writing.
    VARUNO_TRY(digest, platform::digest_open_file(fd.get(), platform::HashKind::sha512, size,
                                                  kSha512SizeChanged));
    if (digest.bytes != size) return fail(std::string(kSha512SizeChanged));
    return digest;
}

}  // namespace varuno::mods
