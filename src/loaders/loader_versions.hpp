#pragma once
// The versions a loader offers for one game version: the Fabric metadata service's loader list,
// and the Forge and NeoForge Maven metadata filtered to the game version and sorted newest first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "platform/http.hpp"

namespace varuno::loaders {

// The hosts of the loader services, with their fixed paths appended by the callers.
inline constexpr std::string_view kFabricMetaBase = "https://meta.fabricmc.net";
inline constexpr std::string_view kFabricMavenBase = "https://maven.fabricmc.net/";
inline constexpr std::string_view kForgeMavenBase = "https://maven.minecraftforge.net";
inline constexpr std::string_view kNeoForgeMavenBase = "https://maven.neoforged.net";
inline constexpr std::string_view kForgeMetadataPath = "/net/minecraftforge/forge/maven-metadata.xml";
inline constexpr std::string_view kNeoForgeMetadataPath =
    "/releases/net/neoforged/neoforge/maven-metadata.xml";

// Maven metadata of a loader is far below this.
inline constexpr std::size_t kMavenMetadataLimit = 8 * 1024 * 1024;
// A Fabric loader list of a few hundred entries is well under a mebibyte.
inline constexpr std::size_t kFabricListLimit = 8 * 1024 * 1024;

namespace message {
inline constexpr std::string_view unsupported_loader = "지원하지 않는 로더입니다.";
inline constexpr std::string_view fabric_list_malformed = "Fabric 버전 목록 형식 오류";
inline constexpr std::string_view fabric_version_missing = "Fabric 버전 누락";
inline constexpr std::string_view fabric_list_too_large = "Fabric 버전 목록이 너무 큽니다.";
inline constexpr std::string_view maven_list_too_large = "로더 목록 크기 제한 초과";
inline constexpr std::string_view version_not_listed = "선택한 Minecraft 버전에 해당 로더 버전이 없습니다.";
}  // namespace message

struct LoaderVersion {
    std::string id;
    std::string label;
    bool stable = false;

    bool operator==(const LoaderVersion&) const = default;

    static constexpr std::string_view record_name = "LoaderVersion";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &LoaderVersion::id),
                               record::field("label", &LoaderVersion::label),
                               record::field("stable", &LoaderVersion::stable));
    }
};

// The pieces of an id between "." and "-" as numbers (0 for what is not a plain number).
std::vector<std::uint64_t> version_sort_key(std::string_view id);

// The part of a NeoForge version that names the game version ("20.1." for 1.20.1); empty when
// the game version has no such part.
std::string neoforge_version_prefix(std::string_view game_version);

// The Maven metadata text turned into the list: versions starting with `prefix` that pass the
// version text rule, marked unstable for "beta" and "alpha", greatest key first.
std::vector<LoaderVersion> read_maven_versions(std::string_view metadata, std::string_view prefix);

// With a job's control, its cancel ends the request also while the host sends nothing.
Result<std::vector<LoaderVersion>> fetch_loader_versions(
    platform::HttpClient& client, std::string_view loader, std::string_view game_version,
    const downloads::JobControl* control = nullptr);

// Refuses a loader version that the loader's list for the game version does not offer.
Status check_version_listed(platform::HttpClient& client, std::string_view loader,
                            std::string_view game_version, std::string_view loader_version,
                            const downloads::JobControl* control = nullptr);

}  // namespace varuno::loaders
