#include "shell/font_families.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace varuno::shell {

std::vector<std::string> installed_font_families() {
    std::vector<std::string> families;
    if (!FcInit()) return families;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* name = nullptr;
            for (int n = 0;
                 FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                families.emplace_back(reinterpret_cast<const char*>(name));
        }
        FcFontSetDestroy(fonts);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

std::string font_families_script(const std::vector<std::string>& families) {
    // Names come from the system's font files: as JSON in ASCII they stay data, whatever they hold.
    auto list =
        nlohmann::json(families).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return ";window.__VARUNO_FONT_FAMILIES__ = Object.freeze(" + list + ");";
}

}  // namespace varuno::shell
