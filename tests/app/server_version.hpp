#pragma once
// The official version document of the stand-in server's game version, served with its
// manifest and the server JAR.

#include <nlohmann/json.hpp>
#include <string>

#include "fakes/fake_https.hpp"
#include "minecraft/version_fixture.hpp"

namespace varuno::testing {

inline constexpr auto kServerGame = "1.19.4";

struct ServerVersion {
    std::string jar_url;
    std::string text;  // the version document
    std::string url;   // its address
    nlohmann::json manifest;
};

inline ServerVersion server_version(const std::string& jar) {
    using nlohmann::json;
    ServerVersion v;
    const std::string sha1 = fixture_sha1(jar);
    v.jar_url = kFixtureData + "/v1/objects/" + sha1 + "/server.jar";
    const json document = {
        {"id", kServerGame},
        {"type", "release"},
        {"downloads", {{"server", {{"url", v.jar_url}, {"sha1", sha1}, {"size", jar.size()}}}}},
        {"javaVersion", {{"majorVersion", 17}}}};
    v.text = document.dump();
    v.url = kFixtureMeta + "/v1/packages/" + fixture_sha1(v.text) + "/" + kServerGame + ".json";
    v.manifest = {{"latest", {{"release", kServerGame}, {"snapshot", kServerGame}}},
                  {"versions",
                   {{{"id", kServerGame},
                     {"type", "release"},
                     {"url", v.url},
                     {"time", "2024-01-01T00:00:00+00:00"},
                     {"releaseTime", "2024-01-01T00:00:00+00:00"},
                     {"sha1", fixture_sha1(v.text)},
                     {"complianceLevel", 1}}}}};
    return v;
}

inline void serve_server_version(fakes::FakeHttps& fake, const std::string& jar) {
    const ServerVersion v = server_version(jar);
    fake.serve(kFixtureManifestUrl, v.manifest.dump());
    fake.serve(v.url, v.text);
    fake.serve(v.jar_url, jar);
}

}  // namespace varuno::testing
