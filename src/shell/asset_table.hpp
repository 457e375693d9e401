#pragma once
// The built front end, embedded in the program: every file of dist/ as one brotli
// stream, keyed by "/" + its path there. The web view's asset scheme is answered from it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/embedded.hpp"

namespace varuno::shell {

// "/index.html", "/assets/index-<hash>.js", ...
using AssetEntry = platform::EmbeddedFile;

// The table generated from dist/ when the program is built, sorted by key.
std::span<const AssetEntry> embedded_assets();

// The decompressed file; nothing when the key is missing (exact, case-sensitive) or
// the stream is damaged. Every call decodes into a fresh buffer.
std::optional<std::string> read_asset(std::span<const AssetEntry> table, std::string_view key);

struct AssetResponse {
    std::string body;
    std::string content_type;
    std::optional<std::string> csp;  // set for HTML only
};

// Answers a request path of the asset scheme. Paths that name no file fall back to the
// page, so client-side routes load index.html; nothing only when the table has no page.
std::optional<AssetResponse> answer_asset_request(std::span<const AssetEntry> table,
                                                  std::string_view path, std::string_view csp);

// The page's content-security policy. Each hash is a complete source expression,
// "'sha256-<base64>'", of a script the shell injects itself.
std::string content_security_policy(std::span<const std::string> injected_script_hashes);

}  // namespace varuno::shell

// Defined by the generated source.
extern const varuno::shell::AssetEntry varuno_asset_entries[];
extern const std::size_t varuno_asset_entry_count;
