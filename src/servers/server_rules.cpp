#include "servers/server_rules.hpp"

#include <fmt/format.h>

#include <limits>
#include <vector>

#include "base/text.hpp"

namespace varuno::servers {

namespace {

bool all_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Every "."-separated part as a number; the first part that does not read decides.
Result<std::vector<std::uint32_t>> version_numbers(std::string_view version) {
    std::vector<std::uint32_t> parts;
    for (auto part : base::split_at(version, '.')) {
        VARUNO_TRY(number, parse_decimal_u32(part));
        parts.push_back(number);
    }
    return parts;
}

}  // namespace

Result<std::uint64_t> parse_decimal_u64(std::string_view text) {
    if (text.empty()) return fail(std::string(sentence::number_empty));
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !all_digits(text)) return fail(std::string(sentence::number_digit));
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10) return fail(std::string(sentence::number_large));
        value = value * 10 + digit;
    }
    return value;
}

Result<std::uint32_t> parse_decimal_u32(std::string_view text) {
    VARUNO_TRY(value, parse_decimal_u64(text));
    if (value > std::numeric_limits<std::uint32_t>::max())
        return fail(std::string(sentence::number_large));
    return static_cast<std::uint32_t>(value);
}

Status check_modded_server_version(std::string_view kind, std::string_view game_version,
                                   std::string_view loader_version) {
    if ((kind != "forge" && kind != "neoforge") || game_version.size() > kModdedGameVersionLimit ||
        loader_version.size() > kModdedLoaderVersionLimit)
        return fail(std::string(sentence::loader_format));
    VARUNO_TRY(parts, version_numbers(game_version));
    if (parts.size() < 2 || parts.size() > 3 || parts[0] != 1 || parts[1] < 17)
        return fail(std::string(sentence::loader_game_version));
    if (loader_version.empty() ||
        loader_version.find_first_not_of("0123456789.-") != std::string_view::npos)
        return fail(std::string(sentence::loader_release));
    const std::string prefix =
        kind == "forge" ? fmt::format("{}-", game_version)
                        : fmt::format("{}.{}.", parts[1], parts.size() == 3 ? parts[2] : 0);
    if (!loader_version.starts_with(prefix)) return fail(std::string(sentence::loader_mismatch));
    for (auto piece : base::split_at(loader_version.substr(prefix.size()), '.'))
        if (piece.empty() || !all_digits(piece) || !parse_decimal_u32(piece))
            return fail(std::string(sentence::loader_mismatch));
    return {};
}

Result<std::uint32_t> java_for_game_version(std::string_view game_version) {
    VARUNO_TRY(parts, version_numbers(game_version));
    if (parts.size() < 2 || parts.size() > 3)
        return fail(std::string(sentence::paper_game_version));
    const std::uint32_t major = parts[0], minor = parts[1],
                        patch = parts.size() == 3 ? parts[2] : 0;
    if (major == 1 && minor == 16 && patch == 5 && parts.size() == 3) return 16u;
    if (major == 1 && minor >= 17 && minor <= 19) return 17u;
    if (major == 1 && minor == 20) return 21u;
    if (major == 1 && minor == 21 && patch <= 11) return 21u;
    if (major == 26 && minor >= 1) return 25u;
    return fail(std::string(sentence::paper_java_unknown));
}

}  // namespace varuno::servers
