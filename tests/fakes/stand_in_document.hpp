#pragma once
// The stand-in game as an official version that the fake hosts serve: its document, client jar
// and an empty asset index. Free of the test framework, so the benchmarks use it too.

#include <nlohmann/json.hpp>
#include <string>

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

// Serves official version `id` of the stand-in: the manifest listing it, its document, client
// jar and index. Returns the document's text.
inline std::string serve_stand_in_version(fakes::FakeHttps& hosts, const std::string& client_jar,
                                          const std::string& id) {
    const std::string text = stand_in_document(id, client_jar).dump();
    const std::string sha1 = stand_in_sha1(text);
    const std::string url = stand_in_document_url(id, text);
    const nlohmann::json manifest = {
        {"versions", {{{"id", id}, {"type", "release"}, {"url", url}, {"sha1", sha1}}}}};
    hosts.serve("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json", manifest.dump());
    hosts.serve(url, text);
    hosts.serve("https://piston-data.mojang.com/v1/" + id + ".jar", client_jar);
    hosts.serve("https://piston-meta.mojang.com/v1/" + id + ".json", kStandInIndex);
    return text;
}

}  // namespace varuno::testing
