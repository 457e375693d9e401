/*
 * Answers requests for the user interface from Brotli-compressed assets embedded in the program. A
 * request path becomes a table key, the entry found is decoded, and an HTML page also carries the
 * policy text the caller passes in, which content_security_policy can build beforehand. Decoded
 * assets are not cached, so a repeated request decodes again.
 */
#include "shell/asset_table.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>

namespace varuno::shell {

namespace {

constexpr std::string_view kPageKey = "/index.html";
// Mod icons and project pictures come from the catalog's file host.
constexpr std::string_view kCatalogImageHost = "https://cdn.modrinth.com";

const AssetEntry* find_asset(std::span<const AssetEntry> table, std::string_view key) {
    return platform::find_embedded(table, key);
}

std::optional<std::string> decode(const AssetEntry& entry) { return platform::brotli_decode(entry.data, entry.size); }

std::string percent_decode(const std::string& text) {
    // curl takes the length as an int, so a longer text is returned undecoded. A length of 0 would
    // make curl measure the text itself, so an empty one is returned early.
    if (text.empty() || text.size() > INT_MAX) return text;
    int length = 0;
    std::unique_ptr<char, decltype(&curl_free)> decoded(
        curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length),
        &curl_free);
    if (!decoded) return text;
    // The reported length is used because a decoded %00 puts a zero byte inside the text, which
    // would otherwise cut the name short there.
    return std::string(decoded.get(), static_cast<std::size_t>(length));
}

std::string_view content_type_of(std::string_view key) {
    if (key.ends_with(".html")) return "text/html";
    if (key.ends_with(".js")) return "text/javascript";
    if (key.ends_with(".css")) return "text/css";
    if (key.ends_with(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

}  // namespace

std::span<const AssetEntry> embedded_assets() {
    return {varuno_asset_entries, varuno_asset_entry_count};
}

std::optional<std::string> read_asset(std::span<const AssetEntry> table, std::string_view key) {
    const AssetEntry* entry = find_asset(table, key);
    if (!entry) return std::nullopt;
    return decode(*entry);
}

std::optional<AssetResponse> answer_asset_request(std::span<const AssetEntry> table,
                                                  std::string_view path, std::string_view csp) {
    // One trailing slash is dropped, so /about/ is looked up like /about, and a bare / ends as
    // index.html below.
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string name = percent_decode(std::string(path));
    if (name.starts_with('/')) name.erase(0, 1);
    if (name.empty()) name = "index.html";

    const std::string key = "/" + name;
    const AssetEntry* entry = nullptr;
    // For /settings the keys tried are /settings, /settings.html, /settings/index.html and last
    // /index.html. An unknown path, even that of a script, thus gets the main page; nothing is
    // found only when the table lacks that page too.
    for (const std::string& candidate :
         {key, key + ".html", key + "/index.html", std::string(kPageKey)}) {
        if ((entry = find_asset(table, candidate))) break;
    }
    if (!entry) return std::nullopt;

    auto body = decode(*entry);
    if (!body) return std::nullopt;
    // The type comes from the key that matched, not from the request, so /settings answered by
    // /settings.html is sent as text/html and receives the policy.
    AssetResponse response{std::move(*body), std::string(content_type_of(entry->key)),
                           std::nullopt};
    if (entry->key.ends_with(".html")) response.csp = std::string(csp);
    return response;
}

std::string content_security_policy(std::span<const std::string> injected_script_hashes) {
    std::string script_src = "script-src 'self'";
    // Each hash is added as given, so it must already be a full source expression in its single
    // quotes, such as 'sha256-...'.
    for (const std::string& hash : injected_script_hashes) {
        script_src += ' ';
        script_src += hash;
    }
    // Kinds of content without a directive of their own, such as fonts, fall back to this one.
    std::string policy = "default-src 'self'; ";
    policy += script_src;
    policy += "; style-src 'self' 'unsafe-inline'; img-src 'self' data: ";
    policy += kCatalogImageHost;
    // Commands travel through the web view's script message handler, not the network.
    policy += "; connect-src 'self'";
    // Neither falls back to default-src: without them an injected <base> or form could point away.
    policy += "; base-uri 'none'; form-action 'none'";
    return policy;
}

}  // namespace varuno::shell
