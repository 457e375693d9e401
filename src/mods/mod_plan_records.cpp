#include "mods/mod_plan_records.hpp"

#include "base/ascii.hpp"

namespace varuno::mods {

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
    if (auto sha1 = file.hashes.find("sha1"); sha1 != file.hashes.end())
        out.sha1 = base::ascii_lower(sha1->second);
    if (auto sha512 = file.hashes.find("sha512"); sha512 != file.hashes.end())
        out.sha512 = sha512->second;
    out.bytes = file.size;
    return out;
}

}  // namespace varuno::mods
