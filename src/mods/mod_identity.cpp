#include "mods/mod_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/ascii.hpp"
#include "mods/mods_folder.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "storage/store.hpp"

namespace varuno::mods {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool counts_for_revision(std::string_view name) {
    return is_mod_file_entry_name(name) || name == kJournalFileName;
}

// name -> [size, modification time in nanoseconds since the epoch], ordered by name.
Result<nlohmann::json> folder_state(const std::filesystem::path& folder) {
    nlohmann::json files = nlohmann::json::object();
    struct stat folder_status {};
    if (::stat(folder.c_str(), &folder_status) != 0) return files;
    VARUNO_TRY(names, list_folder_names(folder));
    for (const std::string& name : names) {
        if (!counts_for_revision(name)) continue;
        VARUNO_TRY(path, platform::resolve_safe_path(folder, name));
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return fail_os(errno);
        if (st.st_mtim.tv_sec < 0) return fail_os(EOVERFLOW);
        const std::uint64_t nanos =
            static_cast<std::uint64_t>(st.st_mtim.tv_sec) * kNanosPerSecond +
            static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
        files[name] = {static_cast<std::uint64_t>(st.st_size), nanos};
    }
    return files;
}

}  // namespace

Result<std::string> hash_mod_file_sha1(const std::filesystem::path& path) {
    VARUNO_TRY(fd, platform::open_file(path, O_RDONLY));
    VARUNO_TRY(digest, platform::digest_open_file(fd.get(), platform::HashKind::sha1,
                                                  kSha1FileLimit, message::sha1_file_too_large));
    return std::move(digest.hex);
}

bool matches_official_file(const Installed& entry, const catalog::Version& version) {
    if (!entry.project_id || *entry.project_id != version.project_id) return false;
    if (!entry.version_id || *entry.version_id != version.id) return false;
    const std::string_view name = enabled_file_name(entry.file_name);
    for (const catalog::File& file : version.files) {
        if (file.filename != name || file.size != entry.bytes) continue;
        auto sha1 = file.hashes.find("sha1");
        if (sha1 != file.hashes.end() && base::ascii_iequal(sha1->second, entry.sha1)) return true;
    }
    return false;
}

bool satisfies_required_dependency(const catalog::Dependency& dependency, const Installed& entry) {
    if (dependency.dependency_type != "required") return false;
    if (dependency.version_id)
        return entry.version_id == dependency.version_id &&
               (!dependency.project_id || entry.project_id == dependency.project_id);
    return dependency.project_id && entry.project_id == dependency.project_id;
}

Result<std::string> mods_revision(const storage::StoragePaths& paths,
                                  const instances::Instance& instance) {
    VARUNO_TRY(folder, resolve_mods_folder(paths, instance));
    VARUNO_TRY(files, folder_state(folder));
    VARUNO_TRY(default_policy, storage::get_setting(paths, kDefaultPolicySetting));
    VARUNO_TRY(own_policy, storage::get_setting(
                               paths, std::string(kInstancePolicySettingPrefix) + instance.id));
    // The environment keeps its declared key order, which a generic JSON object would not.
    const std::string document = "[" + json_text(instance.version) + "," +
                                 json_text(instance.loader) + "," +
                                 instances::serialize_environment(instance.environment) + "," +
                                 json_text(nlohmann::json::array({default_policy, own_policy})) +
                                 "," + json_text(files) + "]";
    platform::Hasher hasher(platform::HashKind::sha256);
    hasher.update(document);
    return hasher.finish_hex();
}

}  // namespace varuno::mods
