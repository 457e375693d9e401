#pragma once
// What the resources job needs of the content catalog: the reviewed plan of one resource-pack or
// shader-pack file, and the step that puts the verified file into the instance.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace varuno::resources {

struct ResourceFileHashes {
    std::string sha1;
    std::optional<std::string> sha512;
};

// The catalog's file, when the plan's file comes from the catalog.
struct ResourceCatalogFile {
    std::string url;
    std::uint64_t size = 0;
    ResourceFileHashes hashes;
};

// One reviewed resource plan; read by the resources job, never changed by it.
struct ResourcePlan {
    std::string id;
    std::string file_name;
    std::optional<ResourceCatalogFile> catalog_file;
    // The local ZIP the user picked, when the file does not come from the catalog.
    std::optional<std::filesystem::path> local_file;
};

// The apply step: checks the ZIP, the instance's data environment and the source again, and
// copies the source into the instance's resource folder without overwriting a file there. The
// content catalog supplies it; the resources job calls it last and passes its answer on.
using ApplyResourceFile =
    std::function<Status(const ResourcePlan& plan, const std::filesystem::path& source)>;

}  // namespace varuno::resources
