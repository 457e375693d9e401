#pragma once
// The official version document of the stand-in server's game version, served with its
// manifest and the server JAR.

#include <nlohmann/json.hpp>
#include <string>

#include "fakes/fake_https.hpp"
#include "minecraft/version_fixture.hpp"

namespace varuno::testing {

inline constexpr auto kServerGame = "1.19.4";

inline void serve_server_version(fakes::FakeHttps& fake, const std::string& jar) {
    using nlohmann::json;
    const std::string sha1 = fixture_sha1(jar);
    const std::string jar_url = kFixtureData + "/v1/objects/" + sha1 + "/server.jar";
    const json document = {
        {"id", kServerGame},
        {"type", "release"},
        {"downloads", {{"server", {{"url", jar_url}, {"sha1", sha1}, {"size", jar.size()}}}}},
        {"javaVersion", {{"majorVersion", 17}}}};
    const std::string text = document.dump();
    const std::string url =
        kFixtureMeta + "/v1/packages/" + fixture_sha1(text) + "/" + kServerGame + ".json";
    const json manifest = {{"latest", {{"release", kServerGame}, {"snapshot", kServerGame}}},
                           {"versions",
                            {{{"id", kServerGame},
                              {"type", "release"},
                              {"url", url},
                              {"time", "2024-01-01T00:00:00+00:00"},
                              {"releaseTime", "2024-01-01T00:00:00+00:00"},
                              {"sha1", fixture_sha1(text)},
                              {"complianceLevel", 1}}}}};
    fake.serve(kFixtureManifestUrl, manifest.dump());
    fake.serve(url, text);
    fake.serve(jar_url, jar);
}

}  // namespace varuno::testing
