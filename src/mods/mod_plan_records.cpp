/*
 * Turns plans and catalog releases into plain values for other code: a one-line Korean job name
 * chosen by the plan's action, and a planned file filled from a version, its project and one of
 * its files.
 */
#include "mods/mod_plan_records.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"

namespace varuno::mods {

namespace {

// One entry by its title (its file's name when it has none), several by their count.
template <class Entry>
std::string entries_subject(const std::vector<Entry>& entries, std::string_view verb) {
    // An empty list takes the count form too and reads "모드 0개", so `front()` is reached only with
    // exactly one entry.
    if (entries.size() != 1) return fmt::format("모드 {}개 {}", entries.size(), verb);
    const Entry& only = entries.front();
    return fmt::format("{} {}", only.title.empty() ? only.file_name : only.title, verb);
}

}  // namespace

std::string mod_job_subject(const ModPlan& plan) {
    switch (plan.action) {
        case ModAction::import:
            return "모드팩 가져오기";
        case ModAction::sync:
            return "모드팩 동기화";
        case ModAction::repair:
            return "모드 복구";
        // A removal is named from `replacements`, while the other kinds that name entries use
        // `mods`.
        case ModAction::remove:
            return entries_subject(plan.replacements, "제거");
        case ModAction::update:
            return entries_subject(plan.mods, "업데이트");
        case ModAction::local:
            return entries_subject(plan.mods, "추가");
        case ModAction::install:
        case ModAction::compose:
            break;
    }
    return entries_subject(plan.mods, "설치");
}

Planned planned_from_release(const catalog::Version& version, const catalog::Project& project,
                             const catalog::File& file) {
    Planned out;
    out.project_id = version.project_id;
    out.version_id = version.id;
    out.title = project.title;
    out.version = version.version_number;
    out.license = project.license.id;
    out.file_name = file.filename;
    out.url = file.url;
    // Without a catalog SHA-1 the field stays an empty string, while a missing SHA-512 stays
    // unset. Only the SHA-1 is changed to lower case.
    if (auto sha1 = file.hashes.find("sha1"); sha1 != file.hashes.end())
        out.sha1 = base::ascii_lower(sha1->second);
    if (auto sha512 = file.hashes.find("sha512"); sha512 != file.hashes.end())
        out.sha512 = sha512->second;
    out.bytes = file.size;
    return out;
}

}  // namespace varuno::mods
