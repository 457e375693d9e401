#pragma once
// The small pictures beside installed mods: catalog icons asked for in groups of 64 projects,
// and for files added by hand the PNG a Fabric JAR names, sent inline as a data URL.

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "mods/installed.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

inline constexpr std::size_t kIconGroupSize = 64;
inline constexpr std::size_t kMinJarIconBytes = 24;
inline constexpr std::size_t kMaxJarIconBytes = 32 * 1024;
inline constexpr std::uint32_t kMaxJarIconPixels = 512;
inline constexpr std::string_view kLocalIconKeyPrefix = "file:";

// The listed mods without a catalog project (their icons come from their own JARs), each file
// name paired with its path under the mods folder, in listing order; the first name refused by
// the safe-path rule ends the listing with its sentence.
Result<std::vector<std::pair<std::string, std::filesystem::path>>> mod_icon_paths(
    std::span<const Installed> inventory, const std::filesystem::path& mods_folder);

// "data:image/png;base64,…" of the icon a Fabric JAR names, or nothing for any problem. Blocking.
std::optional<std::string> read_jar_icon(const std::filesystem::path& jar);

// Project id or "file:" and the file's listed key (listed_entry_key) -> icon address or data URL; mods without an icon have no
// member. A catalog group that cannot be fetched costs only its own icons. Blocking.
Result<nlohmann::json> collect_mod_icons(const storage::StoragePaths& paths,
                                         std::string_view instance_id,
                                         const catalog::CatalogClient& client);

}  // namespace varuno::mods
