#include "loaders/loader_versions.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>

#include "base/text.hpp"
#include "downloads/checkpoints.hpp"
#include "loaders/loader_names.hpp"

namespace varuno::loaders {

using base::split_at;

namespace {

std::uint64_t key_piece(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return 0;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || end != piece.data() + piece.size()) return 0;
    return value;
}

Result<std::string> fetch_text(platform::HttpClient& client, std::string url, std::size_t limit,
                               std::string_view too_large, const downloads::JobControl* control) {
    VARUNO_TRY(response, client.fetch({.url = std::move(url), .compressed = true}, limit, too_large,
                                      downloads::job_poll(control), downloads::job_quiet(control)));
    VARUNO_CHECK(platform::check_http_status(response));
    return std::move(response.body);
}

Result<std::vector<LoaderVersion>> fabric_versions(platform::HttpClient& client,
                                                   std::string_view game_version,
                                                   const downloads::JobControl* control) {
    VARUNO_TRY(segment, version_path_segment(game_version));
    VARUNO_TRY(body,
               fetch_text(client, fmt::format("{}/v2/versions/loader/{}", kFabricMetaBase, segment),
                          kFabricListLimit, message::fabric_list_too_large, control));
    VARUNO_TRY(list, record::read<nlohmann::json>(body));
    if (!list.is_array()) return fail(std::string(message::fabric_list_malformed));
    std::vector<LoaderVersion> out;
    out.reserve(list.size());
    for (const nlohmann::json& entry : list) {
        const nlohmann::json* loader = entry.is_object() && entry.contains("loader") ? &entry["loader"] : nullptr;
        if (!loader || !loader->is_object() || !loader->contains("version") || !(*loader)["version"].is_string())
            return fail(std::string(message::fabric_version_missing));
        std::string version = (*loader)["version"].get<std::string>();
        VARUNO_CHECK(check_version_text(version));
        const bool stable = loader->contains("stable") && (*loader)["stable"].is_boolean() &&
                            (*loader)["stable"].get<bool>();
        out.push_back({version, version, stable});
    }
    return out;
}

}  // namespace

std::vector<std::uint64_t> version_sort_key(std::string_view id) {
    std::vector<std::uint64_t> key;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = id.find_first_of(".-", start);
        key.push_back(key_piece(id.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) return key;
        start = end + 1;
    }
}

std::string neoforge_version_prefix(std::string_view game_version) {
    const std::vector<std::string_view> parts = split_at(game_version, '.');
    if (parts[0] == "1" && parts.size() >= 2)
        return fmt::format("{}.{}.", parts[1], parts.size() > 2 ? parts[2] : "0");
    if (parts.size() == 1) return {};
    return fmt::format("{}{}.", game_version, parts.size() == 2 ? ".0" : "");
}

std::vector<LoaderVersion> read_maven_versions(std::string_view metadata, std::string_view prefix) {
    static const re2::RE2 kVersionTag("<version>([^<]+)</version>");
    std::vector<LoaderVersion> out;
    re2::StringPiece input(metadata.data(), metadata.size());
    std::string version;
    while (re2::RE2::FindAndConsume(&input, kVersionTag, &version)) {
        if (!version.starts_with(prefix) || !check_version_text(version)) continue;
        const bool stable = version.find("beta") == std::string::npos &&
                            version.find("alpha") == std::string::npos;
        out.push_back({version, version, stable});
    }
    std::vector<std::vector<std::uint64_t>> keys;
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        keys.push_back(version_sort_key(out[i].id));
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
    std::vector<LoaderVersion> sorted;
    sorted.reserve(out.size());
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

Result<std::vector<LoaderVersion>> fetch_loader_versions(platform::HttpClient& client,
                                                         std::string_view loader,
                                                         std::string_view game_version,
                                                         const downloads::JobControl* control) {
    VARUNO_CHECK(check_version_text(game_version));
    if (loader == kind::vanilla || loader == kind::optifine) return std::vector<LoaderVersion>{};
    if (loader == kind::fabric) return fabric_versions(client, game_version, control);
    std::string prefix;
    std::string url;
    if (loader == kind::forge) {
        prefix = fmt::format("{}-", game_version);
        url = fmt::format("{}{}", kForgeMavenBase, kForgeMetadataPath);
    } else if (loader == kind::neoforge) {
        prefix = neoforge_version_prefix(game_version);
        if (prefix.empty()) return std::vector<LoaderVersion>{};
        url = fmt::format("{}{}", kNeoForgeMavenBase, kNeoForgeMetadataPath);
    } else {
        return fail(std::string(message::unsupported_loader));
    }
    VARUNO_TRY(body, fetch_text(client, std::move(url), kMavenMetadataLimit,
                                message::maven_list_too_large, control));
    // Replacement characters are longer than the bytes they stand for: the text is what is capped.
    const std::string text = base::decode_output_line(body);
    if (text.size() > kMavenMetadataLimit) return fail(std::string(message::maven_list_too_large));
    return read_maven_versions(text, prefix);
}

Status check_version_listed(platform::HttpClient& client, std::string_view loader,
                            std::string_view game_version, std::string_view loader_version,
                            const downloads::JobControl* control) {
    VARUNO_TRY(listed, fetch_loader_versions(client, loader, game_version, control));
    for (const LoaderVersion& version : listed)
        if (version.id == loader_version) return {};
    return fail(std::string(message::version_not_listed));
}

}  // namespace varuno::loaders
