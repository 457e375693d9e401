/*
 * Holds documents from Fabric's metadata service against the game and loader version that were
 * asked for, and refuses at the first disagreement. Nothing is fetched here and no state is kept
 * between calls; callers pass in parsed JSON. The list and profile checks first put the versions
 * through check_fabric_loader_version, while the entry reader only compares texts for equality. A
 * refusal carries one of the fixed messages from the header, so the caller can show it as it is.
 */
#include "loaders/fabric_checks.hpp"

#include <fmt/format.h>

#include <charconv>
#include <set>

#include "base/ascii.hpp"
#include "base/json_member.hpp"
#include "base/text.hpp"
#include "loaders/loader_versions.hpp"
#include "minecraft/version_json.hpp"

namespace varuno::loaders {

using base::json_at;
using base::split_at;

namespace {

bool plain_game_version(std::string_view text) {
    return !text.empty() && text.size() <= kFabricGameVersionLimit &&
           base::only_ascii_alnum_or(text, "-._");
}

// Takes exactly three dot-separated whole numbers, so a pre-release is refused: in "0.14.0-beta"
// the last piece stops parsing at the hyphen and `last` falls short of its end. An empty piece, as
// in "0..1", and a number too large for 32 bits are refused too.
bool release_at_least_0_12(std::string_view text) {
    if (text.size() > kFabricLoaderVersionLimit) return false;
    std::vector<std::uint32_t> numbers;
    for (std::string_view piece : split_at(text, '.')) {
        std::uint32_t n = 0;
        auto [last, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
        if (piece.empty() || ec != std::errc() || last != piece.data() + piece.size()) return false;
        numbers.push_back(n);
    }
    if (numbers.size() != 3) return false;
    // Only major version 0 has a lower bound on the minor number: 0.11.7 is refused, while 0.12.0
    // and 1.0.0 pass.
    if (numbers[0] == 0 && numbers[1] < 12) return false;
    // Writing the numbers out again and comparing refuses leading zeros: "0.012.0" parses as 0,
    // 12, 0 but prints as "0.12.0", which differs from the text.
    return fmt::format("{}.{}.{}", numbers[0], numbers[1], numbers[2]) == text;
}

}  // namespace

Status check_fabric_loader_version(std::string_view game_version, std::string_view loader_version) {
    if (!plain_game_version(game_version)) return fail(std::string(message::fabric_game_version));
    if (!release_at_least_0_12(loader_version)) return fail(std::string(message::fabric_loader_release));
    return {};
}

Result<std::vector<std::string>> list_fabric_server_loaders(const nlohmann::json& list,
                                                            std::string_view game_version) {
    // The fixed loader version is the lowest one that passes, so only the game version can fail
    // here.
    VARUNO_CHECK(check_fabric_loader_version(game_version, "0.12.0"));
    if (!list.is_array()) return fail(std::string(message::fabric_loaders_malformed));
    if (list.size() > kFabricServerLoadersLimit) return fail(std::string(message::fabric_loaders_too_many));
    std::vector<std::string> out;
    std::set<std::string, std::less<>> seen;
    for (const nlohmann::json& entry : list) {
        if (json_at(entry, {"loader", "stable"}) != true) continue;
        const nlohmann::json& version = json_at(entry, {"loader", "version"});
        if (!version.is_string()) return fail(std::string(message::fabric_loader_version_missing));
        const std::string& text = version.get_ref<const std::string&>();
        // A stable loader below 0.12.0, or one not written as X.Y.Z, is skipped instead of
        // refusing the list. This comes before the identity checks, so such an entry is not held
        // to them.
        if (!check_fabric_loader_version(game_version, text)) continue;
        // From here on a bad entry refuses the whole list. For version 0.15.0 the Maven coordinate
        // has to be exactly "net.fabricmc:fabric-loader:0.15.0", and the intermediary has to carry
        // the game version.
        if (!base::json_text_equals(json_at(entry, {"intermediary", "version"}), game_version) ||
            !base::json_text_equals(json_at(entry, {"loader", "maven"}),
                                    "net.fabricmc:fabric-loader:" + text))
            return fail(std::string(message::fabric_loaders_mismatch));
        if (!seen.insert(text).second) return fail(std::string(message::fabric_loader_repeated));
        out.push_back(text);
    }
    return out;
}

Result<std::uint32_t> read_fabric_loader_entry(const nlohmann::json& entry,
                                               std::string_view game_version,
                                               std::string_view loader_version) {
    if (!base::json_text_equals(json_at(entry, {"loader", "version"}), loader_version) ||
        !base::json_text_equals(json_at(entry, {"intermediary", "version"}), game_version) ||
        !json_at(entry, {"loader", "stable"}).is_boolean() ||
        !base::json_text_equals(json_at(entry, {"launcherMeta", "mainClass", "server"}),
                                kFabricServerMainClass))
        return fail(std::string(message::fabric_server_meta));
    const nlohmann::json& java = json_at(entry, {"launcherMeta", "min_java_version"});
    // The type test comes first because get would throw on a value that is not a number. The range
    // is tested on 64 bits, so the cast below cannot cut off a large value.
    if (!minecraft::is_unsigned_whole(java) || java.get<std::uint64_t>() < kFabricMinJava ||
        java.get<std::uint64_t>() > kFabricMaxJava)
        return fail(std::string(message::fabric_java));
    return static_cast<std::uint32_t>(java.get<std::uint64_t>());
}

Status check_fabric_server_profile(const nlohmann::json& profile, std::string_view game_version,
                                   std::string_view loader_version) {
    VARUNO_CHECK(check_fabric_loader_version(game_version, loader_version));
    // The id names the loader before the game: loader 0.15.0 for game 1.20.1 gives
    // "fabric-loader-0.15.0-1.20.1".
    if (!base::json_text_equals(json_at(profile, {"id"}),
                                fmt::format("fabric-loader-{}-{}", loader_version, game_version)) ||
        !base::json_text_equals(json_at(profile, {"inheritsFrom"}), game_version) ||
        !base::json_text_equals(json_at(profile, {"mainClass"}), kFabricServerMainClass))
        return fail(std::string(message::fabric_profile_versions));
    const nlohmann::json& libraries = json_at(profile, {"libraries"});
    if (!libraries.is_array()) return fail(std::string(message::fabric_libraries_missing));
    if (libraries.empty() || libraries.size() > kFabricServerLibrariesLimit)
        return fail(std::string(message::fabric_libraries_count));
    std::set<std::string, std::less<>> names;
    for (const nlohmann::json& library : libraries) {
        const nlohmann::json& name = json_at(library, {"name"});
        if (!name.is_string()) return fail(std::string(message::fabric_library_name));
        // Each library must come from Fabric's own Maven base and carry no download, rule or
        // natives section. The insert stands last in the condition and fails for a name already
        // seen, so a repeated library is refused with the same message.
        if (!base::json_text_equals(json_at(library, {"url"}), kFabricMavenBase) ||
            library.contains("downloads") || library.contains("rules") ||
            library.contains("natives") || !names.insert(name.get<std::string>()).second)
            return fail(std::string(message::fabric_library_source));
    }
    // The names collected above must include the loader and the intermediary mappings at the
    // versions asked for; a profile whose id is right but whose libraries belong to another
    // version stops here.
    if (!names.contains(fmt::format("net.fabricmc:fabric-loader:{}", loader_version)) ||
        !names.contains(fmt::format("net.fabricmc:intermediary:{}", game_version)))
        return fail(std::string(message::fabric_required_libraries));
    return {};
}

}  // namespace varuno::loaders
