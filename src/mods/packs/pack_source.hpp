#pragma once
// A pack source: one chosen pack file, read and checked once, held in memory under a random id
// while the user looks at it and compares or imports it. Nothing of it is written to disk.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "mods/packs/mrpack.hpp"
#include "mods/packs/pack_config.hpp"
#include "mods/packs/pack_link.hpp"

namespace varuno::mods::packs {

// Adding a source while this many are held empties the store first.
inline constexpr std::size_t kPackSourceCapacity = 10;
// A source is used while at most this many seconds old.
inline constexpr std::int64_t kPackSourceLifetimeSeconds = 300;

inline constexpr std::string_view kChoosePackTitle = "가져올 모드팩 선택";
inline constexpr std::string_view kPackFilterName = "Modrinth 모드팩";
inline constexpr std::string_view kPackExtension = "mrpack";

namespace message {
inline constexpr std::string_view pack_source_expired =
    "모드팩 확인이 만료되었습니다. 파일을 다시 선택해 주세요.";
inline constexpr std::string_view pack_file_changed =
    "선택한 모드팩 파일이 바뀌었습니다. 다시 선택해 주세요.";
inline constexpr std::string_view pack_selection_invalid = "모드팩 선택 항목이 올바르지 않습니다.";
}  // namespace message

struct PackSource {
    std::string id;
    std::string file_name;
    std::string name;
    std::string pack_version;
    std::map<std::string, std::string> dependencies;
    std::vector<std::string> required;
    std::vector<std::string> optional;
    std::vector<std::string> skipped;
    std::vector<PackConfigFile> configuration;
    std::optional<Origin> origin;  // a catalog release only
    // Never sent to the page.
    std::filesystem::path path;
    std::string digest;  // SHA-256 of the pack file as read
    Index index;
    std::int64_t created = 0;  // Unix seconds, UTC

    static constexpr std::string_view record_name = "PackSource";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &PackSource::id),
                               record::field("file_name", &PackSource::file_name),
                               record::field("name", &PackSource::name),
                               record::field("pack_version", &PackSource::pack_version),
                               record::field("dependencies", &PackSource::dependencies),
                               record::field("required", &PackSource::required),
                               record::field("optional", &PackSource::optional),
                               record::field("skipped", &PackSource::skipped),
                               record::field("configuration", &PackSource::configuration),
                               record::omit_none("origin", &PackSource::origin));
    }
};

// The full names of the pack's file entries under "server-overrides/", in archive order.
Result<std::vector<std::string>> list_server_overrides(const std::filesystem::path& pack);

// Reads and checks the pack file and sorts its files by their client side; the new source gets
// a fresh id and `created`. Blocking.
Result<PackSource> read_pack_source(const std::filesystem::path& pack,
                                    const catalog::CatalogSite& site, std::int64_t created);

// Whether the source may still be used at `now` (exactly the lifetime old still may).
inline bool pack_source_fresh(const PackSource& source, std::int64_t now) {
    return now - source.created <= kPackSourceLifetimeSeconds;
}

// Inserts under the capacity rule: a full store is emptied first.
void store_pack_source(std::map<std::string, PackSource>& store, PackSource source);

// The optional paths must be the source's own, each at most once.
Status check_optional_selection(const PackSource& source, const std::vector<std::string>& optional);

}  // namespace varuno::mods::packs
