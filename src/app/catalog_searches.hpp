#pragma once
// The catalog searches of the content screens: one page of mods, resource packs, shaders or
// modpacks that fit an instance, under an opened request.

#include <cstdint>
#include <optional>
#include <string>

#include "app/catalog_requests.hpp"
#include "app/dispatcher.hpp"
#include "base/result.hpp"

namespace varuno::app {

class Core;

inline constexpr std::string_view kSearchNeedsLoader =
    "모드를 설치하려면 인스턴스 설정에서 Fabric·Forge·NeoForge를 선택해 주세요.";
inline constexpr std::string_view kSearchNeedsKind = "리소스팩 또는 셰이더를 선택해 주세요.";
inline constexpr std::uint32_t kModSearchPage = 20;
inline constexpr std::uint32_t kResourceSearchPage = 12;

struct CatalogSearchArgs {
    std::string instance_id;
    std::string query;
    std::string sort;
    std::uint32_t offset = 0;
    std::optional<std::string> category;  // empty counts as none
};

// The page of mods that fit the instance's game version and loader, under an opened request.
CommandResult search_mods_body(Core& core, const CatalogRequest& request,
                               const CatalogSearchArgs& args);
// The page of resource packs ("resourcepacks") or shader packs ("shaderpacks").
CommandResult search_resources_body(Core& core, const CatalogRequest& request,
                                    const std::string& kind, const CatalogSearchArgs& args);

// The page of modpacks that fit the instance's game version and loader.
CommandResult search_modpacks_body(Core& core, const CatalogRequest& request,
                                   const CatalogSearchArgs& args);
// The arguments of a search call; a given `sort` stands in for the call's own.
Result<CatalogSearchArgs> read_search_args(const CommandArgs& args,
                                           std::optional<std::string> sort);

}  // namespace varuno::app
