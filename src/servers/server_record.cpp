#include "servers/server_record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "loaders/fabric_checks.hpp"
#include "platform/safe_path.hpp"
#include "servers/custom_jar/server_jar_entry.hpp"
#include "servers/server_rules.hpp"

namespace varuno::servers {

namespace {

// Four decimal numbers 0 to 255 joined by dots, without leading zeros, signs or blanks.
std::optional<std::uint32_t> parse_dotted_ipv4(std::string_view text) {
    auto parts = base::split_at(text, '.');
    if (parts.size() != 4) return std::nullopt;
    std::uint32_t address = 0;
    for (auto part : parts) {
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
            return std::nullopt;
        std::uint32_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (value > 255) return std::nullopt;
        address = address << 8 | value;
    }
    return address;
}

bool in_block(std::uint32_t address, std::uint32_t block, int prefix) {
    return (address >> (32 - prefix)) == (block >> (32 - prefix));
}

bool private_address(std::uint32_t a) {
    return in_block(a, 0x0A000000, 8) || in_block(a, 0xAC100000, 12) || in_block(a, 0xC0A80000, 16);
}

// A Paper or Purpur build: a positive 32-bit decimal number not written with a leading zero.
bool build_number(const std::optional<std::string>& build) {
    if (!build || build->starts_with('0')) return false;
    auto number = parse_decimal_u32(*build);
    return number && *number > 0;
}

Status check_software(const ServerInput& input) {
    const auto& kind = input.software;
    const auto& build = input.software_version;
    if (kind == "vanilla") {
        if (build) return fail(std::string(sentence::software));
    } else if (kind == "paper" || kind == "purpur") {
        if (!build_number(build)) return fail(std::string(sentence::software));
        VARUNO_CHECK(java_for_game_version(input.version));
    } else if (kind == "fabric") {
        if (!build) return fail(std::string(sentence::fabric_loader));
        VARUNO_CHECK(loaders::check_fabric_loader_version(input.version, *build));
    } else if (kind == "forge" || kind == "neoforge") {
        if (!build) return fail(std::string(sentence::modded_loader));
        VARUNO_CHECK(check_modded_server_version(kind, input.version, *build));
    } else if (kind == "custom") {
        if (!build) return fail(std::string(sentence::custom_jar));
        VARUNO_CHECK(custom_jar::check_server_jar_id(*build));
    } else {
        return fail(std::string(sentence::software));
    }
    return {};
}

bool version_text(std::string_view version) {
    return !version.empty() && std::ranges::all_of(version, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

}  // namespace

std::string default_server_software() {
    return std::string(kDefaultSoftware);
}

std::string_view marker_file_name(std::string_view software) {
    if (software == "paper") return "Varuno-Paper.txt";
    if (software == "purpur") return "Varuno-Purpur.txt";
    if (software == "fabric") return "Varuno-Fabric.txt";
    if (software == "forge" || software == "neoforge" || software == "custom")
        return "Varuno-Modded.txt";
    return {};
}

bool is_private_ipv4(std::string_view text, bool with_loopback) {
    auto address = parse_dotted_ipv4(text);
    if (!address) return false;
    return private_address(*address) || (with_loopback && in_block(*address, 0x7F000000, 8));
}

std::vector<LanAddress> lan_addresses(std::span<const platform::InterfaceAddress> interfaces) {
    std::vector<LanAddress> out{{std::string(kLoopbackLabel), std::string(kLoopbackAddress)}};
    for (const auto& entry : interfaces) {
        if (!is_private_ipv4(entry.ipv4, false)) continue;
        if (std::ranges::any_of(out,
                                [&](const LanAddress& known) { return known.ip == entry.ipv4; }))
            continue;
        out.push_back({entry.name, entry.ipv4});
    }
    return out;
}

Status validate_server_input(const ServerInput& input, std::span<const LanAddress> addresses) {
    VARUNO_CHECK(check_software(input));
    if (!input.eula_accepted) return fail(std::string(sentence::eula));
    if (input.offline_mode && !input.offline_accepted) return fail(std::string(sentence::offline));
    if (!parse_dotted_ipv4(input.bind_ip)) return fail(std::string(sentence::ipv4));
    if (!is_private_ipv4(input.bind_ip, true)) return fail(std::string(sentence::private_range));
    if (std::ranges::none_of(addresses, [&](const LanAddress& a) { return a.ip == input.bind_ip; }))
        return fail(std::string(sentence::this_pc));
    if (base::trim_white_space(input.name).empty() || base::scalar_count(input.name) > kNameLimit ||
        input.port < kLowestPort || input.memory_mb < kMemoryLowestMb ||
        input.memory_mb > kMemoryHighestMb || input.max_players < 1 ||
        input.max_players > kPlayersHighest)
        return fail(std::string(sentence::limits));
    if (!version_text(input.version)) return fail(std::string(sentence::game_version));
    return {};
}

Result<std::filesystem::path> server_dir(const storage::StoragePaths& paths, std::string_view id) {
    VARUNO_CHECK(base::parse_uuid(id));
    return platform::resolve_safe_path(paths.data_root, fmt::format("{}/{}", kServersFolder, id));
}

}  // namespace varuno::servers
