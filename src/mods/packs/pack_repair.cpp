/*
 * Compares the files of a pack link with the hashed mods folder and prepares the replacement of
 * chosen ones. inspect_linked_files gives each linked file a status, and match_repair_choices
 * holds the user's choices against such an inspection and pairs them with link entries. For each
 * target, check_repair_jar accepts or refuses a catalog file, then repair_planned and
 * repair_replacement describe what goes in and what goes out. State passes only through arguments
 * and results.
 */
#include "mods/packs/pack_repair.hpp"

#include <algorithm>
#include <set>

#include "base/ascii.hpp"

namespace varuno::mods::packs {

namespace {

constexpr std::string_view kModsPrefix = "mods/";

Failure sentence(std::string_view text) {
    return Failure(std::string(text));
}

bool same_hash(const std::map<std::string, std::string>& hashes, const std::string& kind,
               std::string_view expected) {
    const auto found = hashes.find(kind);
    return found != hashes.end() && base::ascii_iequal(found->second, expected);
}

// `local` points into the mods vector given to find_mod_by_name, so a Decision must not outlive
// it.
struct Decision {
    std::string status;
    const HashedMod* local = nullptr;
};

// The order of the loops decides the status. For "a.jar", a file "A.jar.disabled" gives "disabled"
// even if "a.jar" is there too, and a file of the right name but wrong content is "damaged" even
// if an intact copy exists under another name. The last loop skips switched-off mods, so a
// disabled copy under an unrelated name leaves the file "missing".
Decision find_mod_by_name(const Expected& expected, std::string_view name,
                          const std::vector<HashedMod>& mods) {
    const std::string disabled = std::string(name) + ".disabled";
    for (const HashedMod& mod : mods)
        if (base::ascii_iequal(mod.file_name, disabled)) return {"disabled", &mod};
    for (const HashedMod& mod : mods)
        if (base::ascii_iequal(mod.file_name, name))
            return {same_pack_file(mod, expected) ? "matched" : "damaged", &mod};
    for (const HashedMod& mod : mods)
        if (mod.enabled && same_pack_file(mod, expected)) return {"renamed", &mod};
    return {"missing", nullptr};
}

bool pinned(const std::vector<Installed>& journal, std::string_view name) {
    return std::ranges::any_of(journal, [&](const Installed& entry) {
        return entry.pinned && base::ascii_iequal(entry.file_name, name);
    });
}

}  // namespace

bool same_pack_file(const HashedMod& mod, const Expected& expected) {
    return mod.bytes == expected.bytes && base::ascii_iequal(mod.sha1, expected.sha1) &&
           base::ascii_iequal(mod.sha512, expected.sha512);
}

Result<std::vector<RepairFile>> inspect_linked_files(const Link& link,
                                                     const std::vector<HashedMod>& mods,
                                                     const std::vector<Installed>& journal) {
    std::vector<RepairFile> files;
    files.reserve(link.files.size());
    for (const Expected& expected : link.files) {
        if (!expected.path.starts_with(kModsPrefix))
            return fail(sentence(message::repair_path_unreadable));
        const std::string name = expected.path.substr(kModsPrefix.size());
        Decision decision = find_mod_by_name(expected, name, mods);
        // The journal is searched by the link's file name, not the local one. Any status but
        // "matched" is overridden, "missing" included, which keeps pinned mods out of
        // match_repair_choices.
        if (decision.status != "matched" && pinned(journal, name)) decision.status = "pinned";
        files.push_back({name, std::move(decision.status), expected.bytes,
                         decision.local ? std::optional(decision.local->sha512) : std::nullopt,
                         expected.sha512});
    }
    return files;
}

Result<std::vector<RepairTarget>> match_repair_choices(const std::vector<RepairChoice>& choices,
                                                       const std::vector<RepairFile>& inspected,
                                                       const Link& link) {
    std::set<std::string_view> names;
    std::vector<RepairTarget> targets;
    for (const RepairChoice& choice : choices) {
        // The set holds views into `choices`, which outlives it. Names are compared exactly here.
        if (!names.insert(choice.name).second) return fail(sentence(message::repair_choice_twice));
        // Comparing the local digest catches a file that changed since the user chose it. For a
        // missing file both sides are empty and compare equal.
        const auto file = std::ranges::find_if(inspected, [&](const RepairFile& f) {
            return f.name == choice.name && f.expected_sha512 == choice.expected_sha512 &&
                   f.local_sha512 == choice.local_sha512 &&
                   (f.status == "missing" || f.status == "damaged");
        });
        if (file == inspected.end()) return fail(sentence(message::repair_target_changed));
        const std::string path = std::string(kModsPrefix) + choice.name;
        const auto expected =
            std::ranges::find_if(link.files, [&](const Expected& e) { return e.path == path; });
        if (expected == link.files.end()) return fail(sentence(message::repair_not_in_link));
        // Both records are copied, so a target does not depend on the inspection or the link
        // staying alive.
        targets.push_back({*file, *expected});
    }
    return targets;
}

Status check_repair_jar(const catalog::File& file, const RepairTarget& target) {
    // The file name must match in letter case too, while digests may differ in case. A catalog
    // file lacking either hash is refused.
    if (file.filename != target.file.name || file.size != target.expected.bytes ||
        !same_hash(file.hashes, "sha1", target.expected.sha1) ||
        !same_hash(file.hashes, "sha512", target.expected.sha512))
        return fail(target.file.name + std::string(message::repair_jar_suffix));
    return {};
}

Planned repair_planned(const catalog::Version& version, const catalog::Project& project,
                       const catalog::File& file, const Expected& expected) {
    Planned planned = planned_from_release(version, project, file);
    // The link's digests and size replace whatever the release supplied. After check_repair_jar
    // has passed for the same file, they can differ from the catalog's only in the letter case of
    // the hashes.
    planned.sha1 = expected.sha1;
    planned.sha512 = expected.sha512;
    planned.bytes = expected.bytes;
    return planned;
}

std::optional<Installed> repair_replacement(const std::vector<HashedMod>& mods,
                                            std::string_view name, const catalog::Version& version,
                                            const catalog::Project& project) {
    const auto local = std::ranges::find_if(
        mods, [&](const HashedMod& mod) { return base::ascii_iequal(mod.file_name, name); });
    if (local == mods.end()) return std::nullopt;
    Installed entry;
    // The entry keeps the name as the folder spells it: if the link says "Foo.jar" and the folder
    // has "foo.jar", the file to replace is "foo.jar". Digest and size are also those of the local
    // file, not the expected ones.
    entry.file_name = local->file_name;
    entry.title = project.title;
    entry.version = std::string(kRepairedLocalVersion);
    entry.sha1 = local->sha1;
    entry.project_id = version.project_id;
    entry.bytes = local->bytes;
    entry.automatic_dependency = false;
    // Fixed values, not read from the journal; match_repair_choices has already turned away files
    // with the status "pinned".
    entry.pinned = false;
    entry.enabled = true;
    return entry;
}

}  // namespace varuno::mods::packs
