#include "worlds/worlds.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/text.hpp"
#include "platform/base64.hpp"
#include "platform/dir_listing.hpp"
#include "platform/files.hpp"
#include "platform/gzip.hpp"
#include "platform/png.hpp"
#include "platform/safe_path.hpp"
#include "worlds/level_data.hpp"

namespace varuno::worlds {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kIconSide = 64;
constexpr std::size_t kIconHeaderBytes = 33;

Result<platform::UniqueDir> open_listing(const fs::path& path) {
    platform::UniqueDir d(::opendir(path.c_str()));
    if (!d) return fail_os(errno);
    return d;
}

// The next name of a listing; none at its end, a failure for an entry the listing could not give.
struct Listed {
    bool end = false;
    bool failed = false;
    std::string name;
};
Listed next_entry(DIR* d) {
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) return errno == 0 ? Listed{true, false, {}} : Listed{false, true, {}};
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        return Listed{false, false, std::string(name)};
    }
}

bool is_control(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

// The first `count` characters of valid UTF-8 text, optionally without control characters.
std::string first_characters(std::string_view text, std::size_t count, bool drop_controls) {
    std::string out;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < text.size() && taken < count;) {
        const auto step = base::utf8_step(text, i);
        if (!(drop_controls && step.valid && is_control(step.cp))) {
            out.append(text.substr(i, step.length));
            ++taken;
        }
        i += step.length;
    }
    return out;
}

std::optional<std::int64_t> birth_ms(int dir_fd, const char* name) {
    struct statx sx {};
    if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0) return std::nullopt;
    if (!(sx.stx_mask & STATX_BTIME) || sx.stx_btime.tv_sec < 0) return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::int64_t seconds = sx.stx_btime.tv_sec;
    const std::int64_t extra = sx.stx_btime.tv_nsec / 1'000'000;
    if (seconds > (kMax - extra) / 1000) return std::nullopt;
    return seconds * 1000 + extra;
}

bool is_icon(std::string_view bytes) {
    if (bytes.size() < kIconHeaderBytes) return false;
    const auto header = platform::png_header(bytes);
    return header && header->width == kIconSide && header->height == kIconSide;
}

Result<LevelData> read_level(const fs::path& world) {
    VARUNO_TRY(packed, read_world_file(world / "level.dat", kLevelDatLimit));
    VARUNO_TRY(document, platform::gunzip(packed, kLevelDocumentLimit, kLevelTooLargeMessage));
    return decode_level_dat(document);
}

WorldEntry describe_world(const fs::path& world, std::string folder, std::optional<std::int64_t> created) {
    WorldEntry entry;
    entry.created_ms = created;
    if (auto level = read_level(world)) {
        entry.metadata_readable = true;
        if (level->LevelName && !level->LevelName->empty())
            entry.name = first_characters(*level->LevelName, kNameCharacters, true);
        else
            entry.name = folder;
        if (level->version && level->version->Name)
            entry.minecraft = first_characters(*level->version->Name, kVersionCharacters, false);
        entry.last_played = level->LastPlayed;
        entry.game_type = level->GameType;
        entry.hardcore = level->hardcore == 1;
    } else {
        entry.name = folder;
    }
    if (auto icon = read_world_file(world / "icon.png", kIconLimit); icon && is_icon(*icon))
        entry.icon = platform::png_data_url(*icon);
    entry.folder = std::move(folder);
    return entry;
}

void sort_worlds(std::vector<WorldEntry>& worlds) {
    std::stable_sort(worlds.begin(), worlds.end(), [](const WorldEntry& a, const WorldEntry& b) {
        if (a.last_played.has_value() != b.last_played.has_value()) return a.last_played.has_value();
        if (a.last_played && *a.last_played != *b.last_played) return *a.last_played > *b.last_played;
        return a.name < b.name;  // byte order: std::string compares as unsigned char
    });
}

}  // namespace

Result<struct stat> world_path_metadata(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail_os(errno);
    if (S_ISLNK(st.st_mode)) return fail(std::string(kWorldLinkMessage));
    return st;
}

Result<fs::path> open_registered_world(const fs::path& saves, std::string_view folder) {
    if (folder.find_first_of("/\\") != std::string_view::npos) return fail(std::string(kPickRegisteredWorldMessage));
    VARUNO_TRY(world, platform::resolve_safe_path(saves, folder));
    VARUNO_TRY(world_st, world_path_metadata(world));
    if (!S_ISDIR(world_st.st_mode)) return fail(std::string(kNotWorldFolderMessage));
    VARUNO_TRY(level_st, world_path_metadata(world / "level.dat"));
    if (!S_ISREG(level_st.st_mode)) return fail(std::string(kNotWorldFolderMessage));
    return world;
}

Result<std::string> read_world_file(const fs::path& path, std::size_t limit) {
    VARUNO_TRY(before, world_path_metadata(path));
    auto shape_refused = [&](const struct stat& st) {
        return !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit;
    };
    if (shape_refused(before)) return fail(std::string(kWorldFileShapeMessage));
    // Opened without following a link and without waiting on a pipe, then checked again on the
    // open file: whatever was swapped in after the look above is what gets refused.
    auto opened = platform::open_no_follow(path);
    if (!opened) return fail(opened.error() == ELOOP ? std::string(kWorldLinkMessage) : os_error_text(opened.error()));
    if (shape_refused(opened->status)) return fail(std::string(kWorldFileShapeMessage));
    return platform::read_fd_whole(opened->fd.get(), limit, kWorldFileGrewMessage);
}

Result<WorldList> list_worlds_of(const fs::path& saves) {
    WorldList list;
    struct stat saves_st {};
    if (::stat(saves.c_str(), &saves_st) != 0) return list;
    VARUNO_TRY(dir, open_listing(saves));
    for (std::size_t number = 0;; ++number) {
        Listed e = next_entry(dir.get());
        if (e.end) break;
        if (number == kListedEntryLimit) {
            list.truncated = true;
            break;
        }
        if (e.failed) {
            ++list.skipped;
            break;  // the listing cannot go on past an entry it failed to give
        }
        if (!base::is_valid_utf8(e.name)) {
            ++list.skipped;
            continue;
        }
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
            ++list.skipped;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) continue;
        const fs::path world = saves / e.name;
        struct stat level_st {};
        if (::lstat((world / "level.dat").c_str(), &level_st) != 0 && errno == ENOENT) continue;
        list.worlds.push_back(describe_world(world, e.name, birth_ms(::dirfd(dir.get()), e.name.c_str())));
    }
    sort_worlds(list.worlds);
    return list;
}

Result<WorldSize> measure_world_size(const fs::path& saves, std::string_view folder) {
    VARUNO_TRY(world, open_registered_world(saves, folder));
    WorldSize size;
    std::size_t budget = kSizeEntryBudget;
    std::vector<std::pair<fs::path, std::size_t>> stack{{world, 0}};
    while (!stack.empty()) {
        auto [path, depth] = std::move(stack.back());
        stack.pop_back();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
            size.partial = true;
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            const auto add = static_cast<std::uint64_t>(st.st_size);
            size.bytes = add > std::numeric_limits<std::uint64_t>::max() - size.bytes
                             ? std::numeric_limits<std::uint64_t>::max()
                             : size.bytes + add;
            continue;
        }
        if (depth > kSizeDepthLimit) {
            size.partial = true;
            continue;
        }
        auto dir = platform::open_listing_no_follow(path);
        if (!dir) {
            size.partial = true;
            continue;
        }
        for (;;) {
            Listed e = next_entry(dir->get());
            if (e.end) break;
            if (budget == 0) {
                size.partial = true;
                break;
            }
            --budget;
            if (e.failed) {
                size.partial = true;
                break;
            }
            stack.emplace_back(path / e.name, depth + 1);
        }
    }
    return size;
}

Status open_world_folder(const fs::path& saves, std::string_view folder, const Opener& open) {
    VARUNO_TRY(world, open_registered_world(saves, folder));
    if (!open(world)) return fail(std::string(kOpenWorldFailedMessage));
    return {};
}

}  // namespace varuno::worlds
