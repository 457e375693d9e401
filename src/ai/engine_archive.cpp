#include "ai/engine_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "ai/catalog.hpp"
#include "ai/download.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "platform/zip.hpp"

namespace varuno::ai {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kEngineFileMode = 0666;

bool symlink_entry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

}  // namespace

bool enclosed_entry_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return false;
    if (name.starts_with('/') || name.starts_with('\\')) return false;
    long depth = 0;
    for (std::string_view part : base::split_at(name, '/')) {
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return true;
}

Result<fs::path> install_ai_engine(const fs::path& data_root, bool install,
                                   std::string_view archive_digest) {
    VARUNO_TRY(archive_path, platform::resolve_safe_path(data_root, kEngineArchive));
    VARUNO_CHECK(verify_ai_file(archive_path, kEngineArchiveBytes, archive_digest));
    VARUNO_TRY(folder, platform::resolve_safe_path(data_root, kEngineFolder));
    if (install) VARUNO_CHECK(platform::create_folders(folder));
    return unpack_engine_archive(archive_path, folder, install);
}

Result<fs::path> unpack_engine_archive(const fs::path& archive_path, const fs::path& folder,
                                       bool install, const EngineArchiveLimits& limits) {
    VARUNO_TRY(archive, platform::open_zip_file(archive_path));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::uint64_t sum = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_RAW, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
            return fail(platform::zip_failure(zip_get_error(archive.get())));
        const std::string_view name = st.name;
        if (!enclosed_entry_name(name)) return fail(std::string(message::engine_path_refused));
        if (!base::is_valid_utf8(name)) return fail(std::string(message::engine_name_refused));
        if (name.ends_with('/') || name.ends_with('\\')) continue;
        if (symlink_entry(archive.get(), index) || name.find('/') != std::string_view::npos)
            return fail(std::string(message::engine_link_refused));

        sum += st.size;
        if (st.size > limits.entry || sum > limits.total)
            return fail(std::string(message::engine_too_large));
        VARUNO_TRY(destination, platform::resolve_safe_path(folder, name));
        // The directory's size is only a claim: one byte more is read to see that it holds.
        VARUNO_TRY(bytes, platform::read_zip_entry_prefix(archive.get(), index, st.size + 1));
        if (bytes.size() != st.size) return fail(std::string(message::engine_size_mismatch));
        if (install) {
            VARUNO_TRY(file,
                       platform::open_file(destination, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                           kEngineFileMode));
            VARUNO_CHECK(platform::write_all(file.get(), bytes));
        } else {
            VARUNO_TRY(on_disk, file_sha256(destination));
            if (on_disk != platform::digest_hex(platform::HashKind::sha256, bytes))
                return fail(std::string(message::engine_tampered));
        }
    }
    return platform::resolve_safe_path(folder, kEngineExecutable);
}

}  // namespace varuno::ai
