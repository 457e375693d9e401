#pragma once
// The stand-in game as an official version that the fake hosts serve: its document, client jar
// and an empty asset index. Free of the test framework, so the benchmarks use it too.

#include <nlohmann/json.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_https.hpp"
#include "platform/hashing.hpp"

namespace varuno::testing {

inline const std::string kStandInIndex = R"({"objects":{}})";

inline std::string stand_in_sha1(const std::string& bytes) {
    return platform::digest_hex(platform::HashKind::sha1, bytes);
}

// The document of version `id`: the stand-in's main class, its client jar and the empty index.
inline nlohmann::json stand_in_document(const std::string& id, const std::string& client_jar) {
    return {
        {"id", id},
        {"mainClass", "FakeGame"},
        {"javaVersion", {{"majorVersion", 17}}},
        {"libraries", nlohmann::json::array()},
        {"downloads",
         {{"client",
           {{"url", "https://piston-data.mojang.com/v1/" + id + ".jar"},
            {"sha1", stand_in_sha1(client_jar)},
            {"size", client_jar.size()}}}}},
        {"assetIndex",
         {{"id", id},
          {"url", "https://piston-meta.mojang.com/v1/" + id + ".json"},
          {"sha1", stand_in_sha1(kStandInIndex)},
          {"size", kStandInIndex.size()}}},
        {"arguments",
         {{"game",
           {"--username", "${auth_player_name}", "--accessToken", "${auth_access_token}",
            "--gameDir", "${game_directory}"}}}},
    };
}

// Where the manifest lists the document of version `id` whose text is `text`.
inline std::string stand_in_document_url(const std::string& id, const std::string& text) {
    return "https://piston-meta.mojang.com/v1/packages/" + stand_in_sha1(text) + "/" + id + ".json";
}

// The official manifest lists some eight hundred versions: about this many bytes.
inline constexpr std::size_t kOfficialManifestBytes = 227'000;

// `manifest` with old versions listed after its own until its text has at least `bytes`, as the
// official one does.
inline std::string padded_manifest(nlohmann::json manifest, std::size_t bytes) {
    nlohmann::json& versions = manifest["versions"];
    std::size_t size = manifest.dump().size();
    for (std::size_t i = 0; size < bytes; ++i) {
        const std::string id = "a1.0." + std::to_string(i);
        const nlohmann::json old = {
            {"id", id},
            {"type", "old_alpha"},
            {"url", "https://piston-meta.mojang.com/v1/packages/" + std::string(40, '0') + "/" + id + ".json"},
            {"time", "2010-07-01T00:00:00+00:00"},
            {"releaseTime", "2010-07-01T00:00:00+00:00"},
            {"sha1", std::string(40, '0')},
            {"complianceLevel", 0}};
        size += old.dump().size() + 1;
        versions.push_back(old);
    }
    return manifest.dump();
}

// The ways a host holds a read of `url`: it takes the request and says nothing, or it trickles
// `body` at 4,000 B/s (a manifest of the real size takes a minute and is never quiet).
struct HeldHost {
    const char* kind;
    std::function<void()> hold;
};
inline std::vector<HeldHost> holding_hosts(fakes::FakeHttps& hosts, const std::string& url,
                                           std::string body) {
    return {{"silent", [&hosts, url] { hosts.silence(url); }},
            {"trickling", [&hosts, url, body = std::move(body)] {
                 hosts.serve(url, body, {.bytes_per_second = 4000});
             }}};
}

// The manifest that lists official version `id` of the stand-in.
inline nlohmann::json stand_in_manifest(const std::string& id, const std::string& client_jar) {
    const std::string text = stand_in_document(id, client_jar).dump();
    return {{"versions",
             {{{"id", id}, {"type", "release"}, {"url", stand_in_document_url(id, text)}, {"sha1", stand_in_sha1(text)}}}}};
}

// Serves official version `id` of the stand-in: the manifest listing it, its document, client
// jar and index. Returns the document's text.
inline std::string serve_stand_in_version(fakes::FakeHttps& hosts, const std::string& client_jar,
                                          const std::string& id) {
    const std::string text = stand_in_document(id, client_jar).dump();
    const std::string url = stand_in_document_url(id, text);
    hosts.serve("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json",
                stand_in_manifest(id, client_jar).dump());
    hosts.serve(url, text);
    hosts.serve("https://piston-data.mojang.com/v1/" + id + ".jar", client_jar);
    hosts.serve("https://piston-meta.mojang.com/v1/" + id + ".json", kStandInIndex);
    return text;
}

}  // namespace varuno::testing
