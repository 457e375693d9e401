#pragma once
// The catalog's hosts. Every catalog address the program builds or accepts names one of these;
// tests route them to loopback fakes through the HTTP client's options.

#include <string_view>

namespace varuno::catalog {

inline constexpr std::string_view kCatalogWebHost = "modrinth.com";      // the project pages
inline constexpr std::string_view kCatalogCdnHost = "cdn.modrinth.com";  // files, icons, gallery

}  // namespace varuno::catalog
