#include "minecraft/natives.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/safe_path.hpp"
#include "base/uuid.hpp"
#include "platform/files.hpp"
#include "platform/zip.hpp"

namespace varuno::minecraft {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;
constexpr std::uint32_t kFileTypeMask = 0170000;
constexpr std::uint32_t kSymlinkType = 0120000;
constexpr std::string_view kTempSuffix = ".extracting";
constexpr std::string_view kKeptSuffix = ".replaced";

using platform::zip_failure;
using Archive = platform::ZipArchive;
using Entry = platform::ZipEntry;

struct PlannedEntry {
    zip_uint64_t index = 0;
    std::filesystem::path destination;
    std::uint64_t size = 0;
};

bool is_link(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kFileTypeMask) == kSymlinkType;
}

// Every entry to unpack, checked before any of them is written.
Result<std::vector<PlannedEntry>> plan_entries(zip_t* archive,
                                               const std::filesystem::path& natives_dir) {
    std::vector<PlannedEntry> plan;
    std::unordered_map<std::string, std::size_t> position;  // destination -> index in plan
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::uint64_t total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, index, 0, &st) != 0)
            return fail(zip_failure(zip_get_error(archive)));
        const std::string_view name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
        if (name.ends_with('/') || name.ends_with('\\') || name.starts_with("META-INF/")) continue;
        if (is_link(archive, index)) return fail(std::string(message::native_link));
        const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (size > UINT64_MAX - total) return fail(std::string(message::archive_size));
        total += size;
        if (total > kNativesArchiveLimit) return fail(std::string(message::natives_limit));
        VARUNO_TRY(destination, platform::resolve_safe_path(natives_dir, name));
        // A name that comes again replaces the earlier entry, as unpacking in order would.
        auto [at, first] = position.try_emplace(destination.native(), plan.size());
        if (!first) {
            plan[at->second] = {index, std::move(destination), size};
            continue;
        }
        plan.push_back({index, std::move(destination), size});
    }
    return plan;
}

// Copies exactly the declared number of bytes; data that runs longer or shorter is refused.
Status copy_entry(zip_t* archive, const PlannedEntry& entry, int fd) {
    Entry file(zip_fopen_index(archive, entry.index, 0));
    if (!file) return fail(zip_failure(zip_get_error(archive)));
    std::array<char, kCopyChunk> buffer;
    std::uint64_t copied = 0;
    for (;;) {
        // One byte past the declared size is asked for, so longer data shows itself.
        const std::uint64_t room = entry.size - copied + 1;
        const zip_int64_t n =
            zip_fread(file.get(), buffer.data(), room < buffer.size() ? room : buffer.size());
        if (n < 0) return fail(zip_failure(zip_file_get_error(file.get())));
        if (n == 0) break;
        copied += static_cast<std::uint64_t>(n);
        if (copied > entry.size) return fail(std::string(message::archive_size));
        VARUNO_CHECK(
            platform::write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n))));
    }
    if (copied != entry.size) return fail(std::string(message::archive_size));
    return {};
}

// Writes the entry's data to its temporary file beside the destination, replacing nothing yet.
Status unpack_to_temp(zip_t* archive, const PlannedEntry& entry, std::filesystem::path& temp) {
    const std::filesystem::path folder = entry.destination.parent_path();
    VARUNO_CHECK(platform::create_folders(folder));
    VARUNO_TRY(temp_path, platform::resolve_safe_path(folder, entry.destination.filename().native() +
                                                             std::string(kTempSuffix)));
    temp = std::move(temp_path);
    VARUNO_TRY(fd, platform::open_file(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
    VARUNO_CHECK(copy_entry(archive, entry, fd.get()));
    return fd.close();
}

// One destination taken by a placed entry, and where the file it replaced was kept meanwhile
// (empty when there was none).
struct Placed {
    const std::filesystem::path* destination;
    std::filesystem::path kept;
};

// Puts every unpacked file in place. A file already at a destination is moved aside first, so a
// later failure can bring the folder back to what it held.
Status place_all(const std::vector<PlannedEntry>& plan, std::vector<std::filesystem::path>& temps,
                 std::vector<Placed>& placed) {
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const std::filesystem::path& destination = plan[i].destination;
        VARUNO_TRY(kept, platform::resolve_safe_path(
                             destination.parent_path(),
                             destination.filename().native() + std::string(kKeptSuffix)));
        if (::rename(destination.c_str(), kept.c_str()) != 0) {
            if (errno != ENOENT) return fail_os(errno);
            kept.clear();
        }
        placed.push_back({&destination, std::move(kept)});
        if (::rename(temps[i].c_str(), destination.c_str()) != 0) return fail_os(errno);
        temps[i].clear();
    }
    return {};
}

// Undoes place_all as far as it went, newest first.
void restore(const std::vector<Placed>& placed) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (it->kept.empty())
            ::unlink(it->destination->c_str());
        else
            ::rename(it->kept.c_str(), it->destination->c_str());
    }
}

}  // namespace

Result<std::filesystem::path> instance_natives_dir(const std::filesystem::path& data_root,
                                                   const instances::Instance& instance,
                                                   std::string_view job_id) {
    VARUNO_CHECK(base::parse_uuid(job_id));
    return platform::resolve_safe_path(data_root,
                                  "instances/" + instance.id + "/natives/" + std::string(job_id));
}

Status extract_natives(const std::filesystem::path& archive_path,
                       const std::filesystem::path& natives_dir) {
    VARUNO_TRY(archive, platform::open_zip_file(archive_path));
    VARUNO_TRY(plan, plan_entries(archive.get(), natives_dir));
    // Every entry is unpacked whole before any file of the folder is replaced.
    std::vector<std::filesystem::path> temps;
    auto drop_temps = [&] {
        for (const auto& temp : temps)
            if (!temp.empty()) ::unlink(temp.c_str());
    };
    for (const PlannedEntry& entry : plan) {
        std::filesystem::path temp;
        Status unpacked = unpack_to_temp(archive.get(), entry, temp);
        temps.push_back(std::move(temp));
        if (!unpacked) {
            drop_temps();
            return unpacked;
        }
    }
    std::vector<Placed> placed;
    if (Status done = place_all(plan, temps, placed); !done) {
        restore(placed);
        drop_temps();
        return done;
    }
    for (const Placed& file : placed)
        if (!file.kept.empty()) ::unlink(file.kept.c_str());
    return {};
}

}  // namespace varuno::minecraft
