/*
 * Maps a SHA-512 digest to its cache entry's path, refusing other text before it can become part
 * of a path.
 */
#include "mods/mod_cache.hpp"

#include <string>

#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods {

Result<std::filesystem::path> mod_cache_path(const std::filesystem::path& data_root,
                                             std::string_view sha512) {
    if (!platform::is_digest_hex(platform::HashKind::sha512, sha512))
        return fail(std::string(message::bad_cache_digest));
    std::string name(sha512);
    // One content must have one name: digests starting "AB" and "ab" lead to the same entry.
    for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    VARUNO_TRY(folder, platform::resolve_safe_path(data_root, kModCacheFolder));
    return platform::resolve_safe_path(folder, name + ".jar");
}

}  // namespace varuno::mods
