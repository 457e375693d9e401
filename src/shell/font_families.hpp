#pragma once
// The font families this system has, as fontconfig names them. The page keeps only these of its
// font list; without them it measures each family on a canvas before its first layout.

#include <string>
#include <vector>

namespace varuno::shell {

// Every name of every family (a font may carry several, one per language), sorted and unique;
// empty when fontconfig cannot list them.
std::vector<std::string> installed_font_families();

// The injected script that hands `families` to the page as `window.__VARUNO_FONT_FAMILIES__`.
std::string font_families_script(const std::vector<std::string>& families);

}  // namespace varuno::shell
