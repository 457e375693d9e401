#pragma once
// Mod JARs written with libzip for the tests of the mods folder.

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace varuno::testing {

struct JarEntry {
    std::string name;
    std::string data;
};

inline void write_jar(const std::filesystem::path& path, const std::vector<JarEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open");
    for (const JarEntry& entry : entries) {
        // The data outlive zip_close, which is when libzip reads them.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!source || zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("zip_file_add");
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip_close");
    }
}

// A Fabric mod with a class file.
inline void write_fabric_jar(const std::filesystem::path& path, const std::string& descriptor) {
    write_jar(path,
              {{"fabric.mod.json", descriptor}, {"net/example/Mod.class", "\xCA\xFE\xBA\xBE"}});
}

}  // namespace varuno::testing
