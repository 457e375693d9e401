/*
 * Turns an instance's enabled catalog mods into a modpack archive that holds only an index of
 * download addresses and hashes. Building a plan compares each such mod with its catalog release
 * and with the file on disk, then checks dependencies across the whole set. The plan carries the
 * finished index, which is serialised to a ZIP in memory and written through a temporary file. The
 * caller validates the name first and fills in the plan's id before storing it, since the store is
 * keyed by that id.
 */
#include "mods/packs/pack_export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/record.hpp"
#include "base/text.hpp"
#include "catalog/file_choice.hpp"
#include "downloads/hosts.hpp"
#include "mods/mod_identity.hpp"
#include "mods/file_sha512.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "platform/zip.hpp"

namespace varuno::mods::packs {

namespace {

Failure export_failure(std::string_view text) {
    return Failure(std::string(text));
}

constexpr std::string_view kExportWarnings[] = {
    "모드 구성만 내보냅니다. 월드·설정·서버 주소·계정 정보·수동 파일은 포함하지 않습니다.",
    "이 파일은 클라이언트용 모드팩입니다. 모드 JAR 대신 공식 다운로드 주소와 해시가 저장되며, 설치 "
    "시 인터넷 연결이 필요합니다."};
constexpr std::string_view kTempPrefix = ".varuno-pack-";
constexpr std::string_view kTempSuffix = ".tmp";
// 1980-01-01 in the archive's DOS date form; the time is midnight.
constexpr zip_uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

// Admits ASCII only, so for an accepted version the byte length tested in check_export_name is
// also its character count.
bool version_char(char c) {
    return base::is_ascii_alnum(c) || c == '.' || c == '_' || c == '-' || c == '+';
}

// The catalog's own file for an enabled catalog mod, proven to be the file on disk.
Result<PackFile> exported_file(const catalog::CatalogSite& site,
                               const instances::Instance& instance,
                               const std::filesystem::path& mods_folder, const Installed& entry,
                               const catalog::Version& version) {
    if (!matches_official_file(entry, version) ||
        !contains(version.game_versions, instance.version) ||
        !contains(version.loaders, instance.loader))
        return fail(entry.title + std::string(message::export_origin_suffix));
    VARUNO_TRY(path, platform::resolve_safe_path(mods_folder, entry.file_name));
    // Two outcomes are kept apart: an error while checking is passed on as it is, while a
    // completed check that finds another size or digest yields false and the "changed" message.
    VARUNO_TRY(intact, downloads::verify_file_sha1(path, entry.sha1, entry.bytes));
    if (!intact) return fail(entry.title + std::string(message::export_changed_suffix));
    const auto published =
        std::ranges::find(version.files, entry.file_name, &catalog::File::filename);
    if (published == version.files.end()) return fail(export_failure(message::export_no_file));
    VARUNO_TRY(url, downloads::check_download_host(published->url));
    if (!catalog::is_cdn_host(site, url)) return fail(export_failure(message::export_off_cdn));
    const auto sha512 = published->hashes.find("sha512");
    if (sha512 == published->hashes.end()) return fail(export_failure(message::export_no_sha512));
    // The shape is checked before the comparison so that a malformed catalog value is reported as
    // such, not as a mod file that differs.
    if (!base::is_ascii_hex(sha512->second, catalog::kSha512HexDigits))
        return fail(export_failure(message::export_bad_sha512));
    VARUNO_TRY(local, hash_file_sha512(path));
    // Hex case is ignored here, and the index below receives the locally computed spelling.
    if (!base::ascii_iequal(local.hex, sha512->second))
        return fail(entry.title + std::string(message::export_sha512_suffix));
    return PackFile{"mods/" + entry.file_name,
                    {{"sha1", entry.sha1}, {"sha512", local.hex}},
                    FileEnvironment{"required", "unsupported"},
                    {published->url},
                    entry.bytes};
}

// An id that is absent matches anything, so a dependency with only a project id accepts whichever
// version of that project is exported. One with neither id must match nothing; without the first
// test it would match every version.
bool names_version(const catalog::Dependency& dependency, const catalog::Version& version) {
    if (!dependency.version_id && !dependency.project_id) return false;
    return (!dependency.version_id || *dependency.version_id == version.id) &&
           (!dependency.project_id || *dependency.project_id == version.project_id);
}

Status check_dependencies(const std::vector<catalog::Version>& accepted) {
    for (const catalog::Version& version : accepted)
        for (const catalog::Dependency& dependency : version.dependencies) {
            const bool met = std::ranges::any_of(accepted, [&](const catalog::Version& other) {
                return names_version(dependency, other);
            });
            // Only these two kinds can fail the export; a dependency of another type passes
            // whether or not it is met. A required one that names version "v2" fails when the set
            // holds only "v1" of the same project.
            if ((dependency.dependency_type == "required" && !met) ||
                (dependency.dependency_type == "incompatible" && met))
                return fail(version.project_id + " " + version.version_number +
                            std::string(message::export_dependency_suffix));
        }
    return {};
}

// Gives up one reference; libzip destroys the source when the last one is gone.
struct ZipSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

}  // namespace

// The length limit counts Unicode scalars, so 80 Hangul syllables pass although they take 240
// bytes in UTF-8. Length and control characters are tested on the untrimmed name, so surrounding
// spaces count towards the 80 even though the plan stores the name trimmed.
Status check_export_name(std::string_view name, std::string_view pack_version) {
    if (base::trim_white_space(name).empty() || base::scalar_count(name) > kMaxExportNameChars ||
        base::has_control_character(name) || pack_version.empty() ||
        pack_version.size() > kMaxExportVersionChars ||
        !std::ranges::all_of(pack_version, version_char))
        return fail(export_failure(message::export_name));
    return {};
}

Result<ExportPlan> build_export_plan(const catalog::CatalogSite& site,
                                     const instances::Instance& instance,
                                     const std::filesystem::path& mods_folder,
                                     const std::vector<Installed>& listing,
                                     const ReleaseFetch& fetch, std::string_view name,
                                     std::string_view pack_version) {
    // Comes first so that an unsupported loader fails before any release is fetched or file
    // hashed.
    VARUNO_TRY(dependencies, check_export_loader(instance));
    ExportPlan plan;
    plan.name = std::string(base::trim_white_space(name));
    plan.pack_version = std::string(pack_version);
    plan.minecraft = instance.version;
    plan.loader = instance.loader;
    plan.loader_version = instance.loader_version.value_or("");
    plan.instance_id = instance.id;
    std::vector<catalog::Version> accepted;
    for (const Installed& entry : listing) {
        // Disabled and manually added files are listed for the user instead of failing the export,
        // and they do not count towards the mod limit.
        if (!entry.enabled) {
            plan.omitted.push_back(entry.file_name + " (꺼진 파일)");
            continue;
        }
        if (!entry.project_id) {
            plan.omitted.push_back(entry.file_name + " (수동 설치 · 출처 미확인)");
            continue;
        }
        // Tested before the fetch, so the 257th eligible mod ends the export without another
        // lookup.
        if (accepted.size() >= kMaxExportedMods)
            return fail(export_failure(message::export_too_many));
        if (!entry.version_id) return fail(export_failure(message::export_no_version));
        VARUNO_TRY(version, fetch(*entry.version_id));
        VARUNO_TRY(file, exported_file(site, instance, mods_folder, entry, version));
        plan.index.files.push_back(std::move(file));
        plan.files.push_back({entry.title, entry.version, entry.file_name, entry.bytes});
        // Moved last, because exported_file above still reads the release.
        accepted.push_back(std::move(version));
    }
    if (accepted.empty()) return fail(export_failure(message::export_nothing));
    // Has to wait for the complete set, since a mod may depend on one that comes later in the
    // listing.
    VARUNO_CHECK(check_dependencies(accepted));
    plan.index.format_version = 1;
    plan.index.game = "minecraft";
    plan.index.version_id = plan.pack_version;
    plan.index.name = plan.name;
    plan.index.dependencies = std::move(dependencies);
    plan.warnings.assign(std::begin(kExportWarnings), std::end(kExportWarnings));
    return plan;
}

void store_export_plan(std::map<std::string, ExportPlan>& store, ExportPlan plan) {
    // The size is tested before the id is looked up: with ten plans held, the next call leaves
    // just the new one, even if its id was already stored.
    if (store.size() >= kExportCapacity) store.clear();
    std::string id = plan.id;
    store.insert_or_assign(std::move(id), std::move(plan));
}

Result<std::string> mrpack_bytes(const Index& index) {
    std::string compact;
    record::write(index, compact);
    const std::string text = record::ordered_value_of_own_text(compact).dump(2);

    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, ZipSourceFree> buffer(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) return fail(platform::zip_failure(&error));
    // The archive takes over one reference and zip_close releases it. This extra one keeps the
    // buffer alive so the finished bytes can be read afterwards.
    zip_source_keep(buffer.get());
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer.get());  // the keep above
        return fail(platform::zip_failure(&error));
    }
    // The final 0 means libzip borrows the text without freeing it. The data is read only when
    // zip_close writes the archive, so text must outlive that call.
    zip_source_t* entry = zip_source_buffer(archive, text.data(), text.size(), 0);
    const zip_int64_t added =
        entry ? zip_file_add(archive, kPackIndexName.data(), entry, ZIP_FL_ENC_UTF_8) : -1;
    // zip_file_add takes ownership only on success; after a failure the source still belongs to
    // this function.
    if (added < 0 && entry) zip_source_free(entry);
    if (added < 0 ||
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, 9) !=
            0 ||
        zip_file_set_dostime(archive, static_cast<zip_uint64_t>(added), 0, kDosDate1980, 0) != 0 ||
        zip_close(archive) != 0) {
        // The error is copied out before zip_discard, which frees the archive that holds it.
        Failure failure = platform::zip_failure(zip_get_error(archive));
        zip_discard(archive);
        zip_source_free(buffer.get());
        return fail(std::move(failure));
    }
    std::string bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The source is opened again to read what zip_close committed to it.
    if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0)
        return fail(platform::zip_failure(zip_source_error(buffer.get())));
    bytes.resize(stat.size);
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
    zip_source_close(buffer.get());
    // The sign is tested before the cast, since -1 would turn into a huge unsigned count. A short
    // read is refused too, so a truncated archive is never returned.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        return fail(platform::zip_failure(zip_source_error(buffer.get())));
    return bytes;
}

Status write_mrpack_file(const std::filesystem::path& target, const Index& index,
                         int (*link_file)(const char*, const char*)) {
    // Placed in the target's own folder because a hard link cannot cross file systems; the random
    // id keeps concurrent exports apart.
    const std::filesystem::path temp =
        target.parent_path() /
        (std::string(kTempPrefix) + platform::new_uuid_v4() + std::string(kTempSuffix));
    // Built before the temporary file is created, so a failure here leaves nothing to remove.
    VARUNO_TRY(bytes, mrpack_bytes(index));
    // O_EXCL ensures the file is newly made by this call. If opening fails, the function returns
    // without unlinking, as whatever has that name is not its own.
    VARUNO_TRY(file, platform::open_file(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644));
    Status written = platform::write_all(file.get(), bytes);
    // Flushed and closed before the target name is given, so a write error that surfaces late is
    // caught while the target does not yet exist.
    if (written && ::fsync(file.get()) != 0) written = fail_os();
    if (written) written = file.close();
    if (written) {
        written = platform::link_or_copy_no_replace(temp, target, link_file);
        // What stands at the target after a failure is someone else's: a failed copy removes its
        // own partial file.
        struct stat st {};
        // lstat also sees a symbolic link that points nowhere, which occupies the name just as a
        // file does.
        if (!written && ::lstat(target.c_str(), &st) == 0)
            written = fail(export_failure(message::export_target_taken));
    }
    ::unlink(temp.c_str());
    return written;
}

}  // namespace varuno::mods::packs
