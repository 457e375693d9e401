/*
 * Reads a pack file into a PackSource, keeps sources in a bounded map and checks a user's choice
 * of optional files. Reading sorts the index files by client side into required, optional and
 * skipped, then adds the server-only entries to the skipped ones. The id made while reading
 * becomes the key in the store.
 */
#include "mods/packs/pack_source.hpp"

#include <algorithm>
#include <set>

#include "base/text.hpp"
#include "platform/random.hpp"
#include "platform/zip.hpp"

namespace varuno::mods::packs {

Result<std::vector<std::string>> list_server_overrides(const std::filesystem::path& pack) {
    constexpr std::string_view server = "server-overrides/";
    VARUNO_TRY(archive, platform::open_zip_file(pack));
    std::vector<std::string> names;
    VARUNO_CHECK(platform::for_each_zip_entry(
        archive.get(), [&](zip_uint64_t, const zip_stat_t& stat) -> Status {
            const std::string_view name = stat.name;
            // Names ending in a slash are folders and are left out. The rest keep their prefix, as
            // in "server-overrides/config/a.toml".
            if (name.starts_with(server) && !name.ends_with('/')) names.emplace_back(name);
            return {};
        }));
    return names;
}

Result<PackSource> read_pack_source(const std::filesystem::path& pack,
                                    const catalog::CatalogSite& site, std::int64_t created) {
    VARUNO_TRY(read, read_mrpack(pack, site));
    PackSource source;
    source.id = platform::new_uuid_v4();
    source.file_name = base::decode_output_line(pack.filename().string());
    source.name = read.index.name;
    source.pack_version = read.index.version_id;
    source.dependencies = read.index.dependencies;
    VARUNO_TRY(configuration, collect_pack_configuration(pack));
    source.configuration = std::move(configuration);
    source.created = created;
    for (const PackFile& file : read.index.files) {
        // A file without an env entry counts as required, and so does any client value other than
        // "optional" and "unsupported".
        const std::string_view client = file.env ? std::string_view(file.env->client) : "required";
        if (client == "optional")
            source.optional.push_back(file.path);
        else if (client == "unsupported")
            source.skipped.push_back(file.path);
        else
            source.required.push_back(file.path);
    }
    VARUNO_TRY(server_files, list_server_overrides(pack));
    source.skipped.insert(source.skipped.end(), server_files.begin(), server_files.end());
    source.path = pack;
    source.digest = std::move(read.sha256);
    // The index is moved last because the fields and the loop above still read from it.
    source.index = std::move(read.index);
    return source;
}

void store_pack_source(std::map<std::string, PackSource>& store, PackSource source) {
    // With ten sources held, adding an eleventh drops all ten and leaves one. The test ignores
    // whether the id is already present.
    if (store.size() >= kPackSourceCapacity) store.clear();
    // The key is copied out first because the source itself is moved in the next call.
    std::string id = source.id;
    store.insert_or_assign(std::move(id), std::move(source));
}

// Unlike check_optional_paths, this refuses a repeated path. An empty selection passes.
Status check_optional_selection(const PackSource& source,
                                const std::vector<std::string>& optional) {
    std::set<std::string_view> seen;
    for (const std::string& path : optional)
        if (std::ranges::find(source.optional, path) == source.optional.end() ||
            !seen.insert(path).second)
            return fail(std::string(message::pack_selection_invalid));
    return {};
}

}  // namespace varuno::mods::packs
