#include "loaders/loader_websites.hpp"

#include <array>
#include <utility>

#include "loaders/loader_versions.hpp"

namespace varuno::loaders {

Result<std::string_view> loader_website(std::string_view loader) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> pages{{
        {"forge", "https://files.minecraftforge.net/"},
        {"fabric", "https://fabricmc.net/"},
        {"neoforge", "https://neoforged.net/"},
        {"optifine", "https://optifine.net/downloads"},
    }};
    for (const auto& [name, page] : pages)
        if (name == loader) return page;
    return fail(std::string(message::unsupported_loader));
}

}  // namespace varuno::loaders
