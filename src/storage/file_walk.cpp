/*
 * Lists folders and compares paths for the storage code, reading the disk only in the listing
 * functions. Both listings open the folder through the same no-follow call and differ in how they
 * treat failure: one returns an error, the other keeps what it has read. The path comparison works
 * on text alone, cutting both paths into parts and matching them from the front, so neither path
 * has to exist.
 */
#include "storage/file_walk.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "base/text.hpp"
#include "platform/dir_listing.hpp"

namespace varuno::storage {

namespace {

// Each test runs only if the one before it found a character, so a short name is never read past
// its end. Names such as ".a" or "..." are real entries and do not match.
bool is_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The parts are views into `text`, which must outlive them. A leading slash becomes a part of its
// own, so "/a" and "a" stay different: "/a//b/./c/" gives "/", "a", "b", "c". A ".." part is kept
// as it stands.
std::vector<std::string_view> parts_of(const std::string& text) {
    std::vector<std::string_view> parts;
    std::string_view rest(text);
    if (rest.starts_with('/')) parts.push_back("/");
    while (!rest.empty()) {
        auto end = rest.find('/');
        auto part = rest.substr(0, end);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return parts;
}

}  // namespace

Result<std::vector<std::string>> list_names(const std::filesystem::path& dir, std::size_t limit) {
    VARUNO_TRY(listing, platform::open_listing_no_follow(dir));
    std::vector<std::string> names;
    // The dot entries are not counted, so a limit of 2 yields two real names.
    while (names.size() < limit) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end;
        // without this reset an older error would be taken for a failed read.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
            if (errno != 0) return fail_os(errno);
            break;
        }
        if (!is_dot(entry->d_name)) names.emplace_back(entry->d_name);
    }
    return names;
}

std::optional<std::vector<std::string>> list_names_lenient(const std::filesystem::path& dir) {
    auto listing = platform::open_listing_no_follow(dir);
    if (!listing) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing->get()))
        if (!is_dot(entry->d_name)) names.emplace_back(entry->d_name);
    return names;
}

std::vector<std::filesystem::path> named_files_in_folders(const std::filesystem::path& dir,
                                                          const NamesIn& names) {
    std::vector<std::filesystem::path> files;
    // A `dir` that cannot be opened counts as empty.
    for (const std::string& folder : list_names_lenient(dir).value_or(std::vector<std::string>{})) {
        const std::filesystem::path inside = dir / folder;
        struct stat st {};
        // lstat looks at the entry itself, so a link to a folder is passed over here, and a link
        // to a file below.
        if (::lstat(inside.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        for (const std::string& name : names(folder)) {
            const std::filesystem::path file = inside / name;
            if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(file);
        }
    }
    return files;
}

std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& base) {
    auto inner = parts_of(path.native());
    auto outer = parts_of(base.native());
    // A path with fewer parts than the base cannot lie under it; this also keeps `inner[i]` in
    // range.
    if (outer.size() > inner.size()) return std::nullopt;
    // Whole parts must match, so "/data/ab" is not below "/data/a", while "/data/a/x/y" leaves
    // "x/y".
    for (std::size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i]) return std::nullopt;
    std::filesystem::path rest;
    for (std::size_t i = outer.size(); i < inner.size(); ++i) rest /= std::string(inner[i]);
    return rest;
}

bool path_within(const std::filesystem::path& path, const std::filesystem::path& base) {
    return path_below(path, base).has_value();
}

std::string path_text(const std::filesystem::path& path) {
    return base::decode_output_line(path.native());
}

}  // namespace varuno::storage
