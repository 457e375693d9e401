#pragma once
// The stand-in game as a version: either a custom version, its client jar and an empty asset
// index placed under the data root so that they verify and its document stored, so a launch
// fetches nothing; or an official version that the fake hosts serve.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/fake_https.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "storage/database.hpp"
#include "support/testing.hpp"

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
         {{"game", {"--username", "${auth_player_name}", "--accessToken", "${auth_access_token}", "--gameDir",
                    "${game_directory}"}}}},
    };
}

// `changes` is merged into the document; a null member removes it. Returns the version's id.
inline std::string add_stand_in_version(const storage::StoragePaths& paths, const std::string& client_jar,
                                        nlohmann::json changes = nlohmann::json::object()) {
    namespace fs = std::filesystem;
    const fs::path root = paths.data_root;
    const std::string id = "custom-" + platform::new_uuid_v4();
    fs::create_directories(root / "versions" / id);
    fs::create_directories(root / "assets" / "indexes");
    write_file(root / "versions" / id / (id + ".jar"), client_jar);
    write_file(root / "assets" / "indexes" / (id + ".json"), kStandInIndex);
    nlohmann::json document = stand_in_document(id, client_jar);
    document.update(changes);
    for (auto it = document.begin(); it != document.end();) it = it->is_null() ? document.erase(it) : std::next(it);
    const std::string text = document.dump();
    auto db = storage::open_database(paths).value();
    auto stmt = db.prepare("INSERT INTO custom_versions VALUES(?1,?2,?3,'label','1.20',?1,'now')").value();
    EXPECT_TRUE(stmt.bind_text(1, id) && stmt.bind_text(2, text) &&
                stmt.bind_text(3, platform::digest_hex(platform::HashKind::sha256, text)));
    EXPECT_TRUE(stmt.run());
    return id;
}

// Serves official version `id` of the stand-in: the manifest listing it, its document, client
// jar and index. Returns the document's text.
inline std::string serve_stand_in_version(fakes::FakeHttps& hosts, const std::string& client_jar,
                                          const std::string& id) {
    const std::string text = stand_in_document(id, client_jar).dump();
    const std::string sha1 = stand_in_sha1(text);
    const std::string url = "https://piston-meta.mojang.com/v1/packages/" + sha1 + "/" + id + ".json";
    const nlohmann::json manifest = {
        {"versions", {{{"id", id}, {"type", "release"}, {"url", url}, {"sha1", sha1}}}}};
    hosts.serve("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json", manifest.dump());
    hosts.serve(url, text);
    hosts.serve("https://piston-data.mojang.com/v1/" + id + ".jar", client_jar);
    hosts.serve("https://piston-meta.mojang.com/v1/" + id + ".json", kStandInIndex);
    return text;
}

}  // namespace varuno::testing
