/*
 * Picks the files a pack selection takes, compares catalog files with the pack's own entries and
 * tells whether a sync has work to do. These are functions of their arguments with no shared
 * state, and check_optional_paths belongs before selected_pack_files, which does not judge the
 * paths it is given.
 */
#include "mods/packs/pack_plan.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace varuno::mods::packs {

namespace {

constexpr std::string_view kModsPrefix = "mods/";

// A hash kind absent from either map counts as a mismatch, even when both lack it.
bool same_hash(const std::map<std::string, std::string>& pack,
               const std::map<std::string, std::string>& catalog, const std::string& kind) {
    const auto ours = pack.find(kind);
    const auto theirs = catalog.find(kind);
    return ours != pack.end() && theirs != catalog.end() &&
           base::ascii_iequal(ours->second, theirs->second);
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::ranges::find(list, text) != list.end();
}

}  // namespace

Status check_optional_paths(const PackSource& source, const std::vector<std::string>& optional) {
    for (const std::string& path : optional)
        if (!contains(source.optional, path))
            return fail(std::string(message::not_optional_pack_file));
    return {};
}

// The pointers lead into source.index.files, so they hold only while the source lives and that
// vector is unchanged. A path in `optional` selects any index file of that name, even one listed
// as skipped.
std::vector<const PackFile*> selected_pack_files(const PackSource& source,
                                                 const std::vector<std::string>& optional) {
    std::vector<const PackFile*> files;
    for (const PackFile& file : source.index.files)
        if (contains(source.required, file.path) || contains(optional, file.path))
            files.push_back(&file);
    return files;
}

Status check_resolved_file(const PackFile& entry, const catalog::File& file) {
    // The "mods/" prefix is part of the comparison, so an entry in another folder does not match
    // any catalog file.
    const bool same =
        std::string(kModsPrefix) + file.filename == entry.path && file.size == entry.file_size &&
        same_hash(entry.hashes, file.hashes, "sha1") &&
        same_hash(entry.hashes, file.hashes, "sha512") && contains(entry.downloads, file.url);
    if (!same) return fail(entry.path + std::string(message::release_differs_suffix));
    return {};
}

std::string pack_title(const PackSource& source) {
    return source.name + " " + source.pack_version;
}

// Empty lists satisfy all_of, so an empty plan with no configuration changes also answers true.
bool sync_changes_nothing(const ModPlan& plan, const std::vector<ConfigChange>& configuration) {
    return plan.replacements.empty() &&
           std::ranges::all_of(plan.mods, [](const Planned& p) { return p.already_installed; }) &&
           std::ranges::all_of(configuration,
                               [](const ConfigChange& c) { return c.status == "unchanged"; });
}

}  // namespace varuno::mods::packs
