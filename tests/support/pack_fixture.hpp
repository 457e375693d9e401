/*
 * Builds modpack archives from in-memory entries. A file record from pack_index_file goes into the
 * document of pack_index, pack_index_entry turns that into an archive entry, and write_pack writes
 * it to disk beside whatever other entries the test lists.
 */
#pragma once
// Modpack files written with libzip in the tests: any entries, a link entry among them, and a
// valid index document to start from.

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace varuno::testing {

// A name ending in "/" makes a directory and its data are ignored. With link set, the data are the
// link's target path.
struct PackEntry {
    std::string name;
    std::string data;
    bool link = false;
};

inline void write_pack(const std::filesystem::path& path, const std::vector<PackEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open");
    for (const PackEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.ends_with('/')) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* source =
                zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            // Without an overwrite flag libzip refuses a name already in the archive, so duplicate
            // entries end in the throw below.
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        if (index < 0) throw std::runtime_error(std::string("zip add ") + zip_strerror(archive));
        // Unix keeps the file mode in the upper 16 bits of the attributes: S_IFLNK | 0777 is
        // 0xA1FF, stored as 0xA1FF0000.
        if (entry.link)
            zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
    }
    // libzip reads the entries' buffers only here, without having copied them, so they must stay
    // alive until this call.
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
}

// One file of an index, on the catalog CDN, with made-up digests unless given.
inline nlohmann::json pack_index_file(const std::string& path = "mods/a.jar",
                                      std::uint64_t size = 1000,
                                      const std::string& sha1 = std::string(40, 'a'),
                                      const std::string& sha512 = std::string(128, 'b')) {
    // The download address stays the same whatever path is given; a test that needs another
    // replaces "downloads", which is an array of one.
    return {{"path", path},
            {"hashes", {{"sha1", sha1}, {"sha512", sha512}}},
            {"downloads", {"https://cdn.modrinth.com/data/AAAA/versions/BBBB/a.jar"}},
            {"fileSize", size}};
}

// The dependencies match the game version and loader that PackCommands::put gives an instance by
// default.
inline nlohmann::json pack_index(
    nlohmann::json files = nlohmann::json::array({pack_index_file()})) {
    return {{"formatVersion", 1},
            {"game", "minecraft"},
            {"versionId", "1.0.0"},
            {"name", "묶음"},
            {"files", std::move(files)},
            {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}}}};
}

// The name has no folder, so the index sits at the archive's root.
inline PackEntry pack_index_entry(const nlohmann::json& doc = pack_index()) {
    return {"modrinth.index.json", doc.dump()};
}

}  // namespace varuno::testing
