#pragma once
// Everything the shell is given before the window opens. Immutable once built.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"

namespace varuno::shell {

struct WindowConfig {
    std::string label = "main";
    std::string page = "index.html";
    std::string title = "Varuno";
    int width = 1240;
    int height = 820;
    int min_width = 360;
    int min_height = 480;
};

struct ShellContext {
    std::string product_name = "Varuno";
    std::string version = VARUNO_VERSION;
    std::string description = "Minecraft Java Edition launcher";
    std::string package_name = "varuno";
    std::string application_id;
    WindowConfig window;
    std::vector<std::string> injected_scripts;  // run in the top frame before any page script, in order
    std::string bridge_token;                   // per run; the bridge answers only messages carrying it
    std::string content_security_policy;
    std::span<const AssetEntry> assets;
    std::vector<std::uint8_t> icon_rgba;  // kIconSize x kIconSize, four 8-bit channels
    // The view keeps its local storage and caches in memory only, not in the user's folders.
    // Tests set it: windows side by side share nothing, and WebKit's late writes find no folder
    // of a test that has ended.
    bool web_data_in_memory = false;
};

inline constexpr int kIconSize = 512;
inline constexpr const char* kScheme = "varuno";
inline constexpr const char* kOrigin = "varuno://app";

// Builds the context: window, policy (with the hashes of the injected scripts), icon, assets.
ShellContext build_shell_context();

// The brand mark as a bitmap: a rounded square in the brand green with a white glyph.
std::vector<std::uint8_t> render_brand_icon(int size);

}  // namespace varuno::shell
