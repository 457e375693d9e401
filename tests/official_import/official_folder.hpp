#pragma once
// A synthetic official launcher folder for the import tests: version documents, profile files,
// jars, libraries and game data written where the official launcher keeps them.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "fakes/stand_in_document.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

inline void write_tree_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, content);
}

// versions/<id>/<id>.json holding `document` with its `id` set.
inline void write_version(const std::filesystem::path& root, const std::string& id,
                          nlohmann::json document) {
    if (!document.contains("id")) document["id"] = id;
    write_tree_file(root / "versions" / id / (id + ".json"), document.dump());
}

inline constexpr const char* kProfileName = "패브릭 1.20";

// Two profiles, a loader version inheriting from the plain version (the stand-in game's
// document), their jars and libraries, and the game data of a player with one world.
inline void write_official_installation(const std::filesystem::path& official,
                                        const std::string& client_jar) {
    using nlohmann::json;
    json base = stand_in_document("1.20", client_jar);
    base["type"] = "release";
    base["releaseTime"] = "2023-06-07T09:35:21+00:00";
    base["libraries"] = json::array(
        {{{"name", "org.example:lib:1.0"},
          {"downloads",
           {{"artifact",
             {{"path", "org/example/lib/1.0/lib-1.0.jar"},
              {"url", "https://libraries.minecraft.net/org/example/lib/1.0/lib-1.0.jar"},
              {"sha1", "x"},
              {"size", 1}}}}}}});
    write_version(official, "1.20", base);
    write_tree_file(official / "versions/1.20/1.20.jar", client_jar);
    write_version(official, "fabric-1.20",
                  {{"inheritsFrom", "1.20"},
                   {"mainClass", "FakeGame"},
                   {"libraries", json::array({{{"name", "net.fabricmc:fabric-loader:0.15.7"}}})},
                   {"arguments", {{"game", json::array()}, {"jvm", json::array()}}}});
    write_tree_file(official / "libraries/org/example/lib/1.0/lib-1.0.jar", client_jar);
    write_tree_file(
        official / "libraries/net/fabricmc/fabric-loader/0.15.7/fabric-loader-0.15.7.jar",
        client_jar);
    write_tree_file(official / "launcher_profiles.json",
                    json{{"profiles",
                          {{"fabric",
                            {{"name", kProfileName},
                             {"lastVersionId", "fabric-1.20"},
                             {"javaArgs", "-Xmx3G -XX:+UseG1GC -javaagent:spy.jar"},
                             {"resolution", {{"width", 1600}, {"height", 900}}}}},
                           {"plain", {{"name", "기본"}, {"lastVersionId", "latest-release"}}}}}}
                        .dump());
    write_tree_file(official / "mods/sodium.jar", "sodium-mod");
    write_tree_file(official / "config/sodium.json", "{}");
    write_tree_file(official / "options.txt", "fov:90\n");
    write_tree_file(official / "saves/World/level.dat", "level");
    write_tree_file(official / "saves/World/session.lock", "");
}

}  // namespace varuno::testing
