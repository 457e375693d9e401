/*
 * Builds a complete game version in memory and registers its files with a FakeHttps.
 * make_version_fixture works from the inside out, because each outer document carries the hash and
 * size of the inner one: libraries, client jar and assets first, then the asset index, the version
 * document and finally the manifest. On the way it records the expected downloads, the unpacked
 * natives, the legacy asset copies and the URLs that must stay unused. A test picks the size
 * through FixtureShape, calls serve and compares an installation with those lists.
 */
#pragma once
// A generated game version served by the fake official hosts: its manifest entry, version
// document, client jar, libraries (some only for other systems), a natives JAR for Linux, an
// asset index and its objects. What an installation must produce is listed beside it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_https.hpp"
#include "minecraft/zip_maker.hpp"
#include "platform/hashing.hpp"

namespace varuno::testing {

inline const std::string kFixtureMeta = "https://piston-meta.mojang.com";
inline const std::string kFixtureData = "https://piston-data.mojang.com";
inline const std::string kFixtureLibraries = "https://libraries.minecraft.net";
inline const std::string kFixtureAssets = "https://resources.download.minecraft.net";
// Has to stay below kFixtureMeta: these strings are built at start-up in the order of their
// definitions.
inline const std::string kFixtureManifestUrl = kFixtureMeta + "/mc/game/version_manifest_v2.json";

// The defaults give the smallest version: only the fixed libraries and assets, with the virtual
// layout on.
struct FixtureShape {
    std::string id = "fx-1.0";
    std::size_t extra_assets = 0;      // plain asset objects beyond the three fixed ones
    std::size_t extra_libraries = 0;   // plain libraries beyond the fixed ones
    std::size_t asset_bytes = 64;      // size of each extra object
    // A non-empty list overrides both extra_assets and asset_bytes: {10, 500} gives two extra
    // objects of 10 and 500 bytes.
    std::vector<std::size_t> asset_sizes{};  // when given, one extra object of each size instead
    std::size_t library_bytes = 2048;  // size of each extra library
    bool legacy = true;                // the index asks for the virtual layout
};

// One download: the body served at the URL is also the content expected at `relative`.
struct FixtureFile {
    std::string url;
    std::string body;
    std::string relative;  // where it belongs under the data root
};

struct VersionFixture {
    std::string id;
    std::string asset_index_id;
    std::string document_url;
    std::string document_text;
    std::string manifest_text;
    FixtureFile asset_index;
    std::vector<FixtureFile> files;         // the download list, without repeated targets
    // serve does not register these, so a request for one finds no body set up by this fixture.
    std::vector<std::string> foreign_urls;  // files for other systems: never to be asked for
    // What the Linux archive must leave in the natives folder, without its META-INF entries and
    // its folder entry.
    std::vector<std::pair<std::string, std::string>> natives;  // unpacked: relative path, bytes
    std::vector<std::pair<std::string, std::string>> legacy;   // under assets/virtual/<index>
    // Sum of the bodies in `files` only; the manifest, the version document and the asset index
    // are not counted.
    std::uint64_t total_bytes = 0;

    void serve(fakes::FakeHttps& fake) const {
        fake.serve(kFixtureManifestUrl, manifest_text);
        fake.serve(document_url, document_text);
        fake.serve(asset_index.url, asset_index.body);
        for (const FixtureFile& f : files) fake.serve(f.url, f.body);
    }
};

// Libraries draw their bytes from seeds no asset object uses.
inline constexpr std::uint64_t kLibrarySeeds = 1ull << 40;

inline std::string fixture_sha1(const std::string& bytes) {
    return platform::digest_hex(platform::HashKind::sha1, bytes);
}

// The hash and size are taken from the body as it is now, so the same bytes must be served later.
inline nlohmann::json fixture_entry(const std::string& url, const std::string& body) {
    return {{"url", url}, {"sha1", fixture_sha1(body)}, {"size", body.size()}};
}

// Bytes that no other seed gives (a splitmix64 stream starting at the seed), so no two objects
// of a generated version share content however many there are.
inline std::string fixture_bytes(std::size_t n, std::uint64_t seed) {
    // Sized up front and then overwritten in blocks of eight bytes.
    std::string s(n, '\0');
    // The multiplier is odd and the mixing steps below can be undone, so two different seeds
    // already differ in their first eight bytes. Objects shorter than that keep only part of the
    // block and do not have this guarantee.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < n; i += 8) {
        x += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The last block is cut to what is left: for n = 20 the copies are 8, 8 and 4 bytes, so
        // nothing is written past the end.
        std::memcpy(s.data() + i, &z, std::min<std::size_t>(8, n - i));
    }
    return s;
}

inline VersionFixture make_version_fixture(const FixtureShape& shape = {}) {
    VersionFixture fx;
    fx.id = shape.id;
    fx.asset_index_id = shape.legacy ? "legacy" : "fx";

    nlohmann::json libraries = nlohmann::json::array();
    // Adds one library to the document and files its URL either under the downloads or under the
    // foreign ones. For "core" the path is org/fx/core/1.0/core-1.0.jar.
    auto library = [&](const std::string& name, std::string body, bool served,
                       nlohmann::json extra = nlohmann::json::object()) {
        const std::string path = "org/fx/" + name + "/1.0/" + name + "-1.0.jar";
        const std::string url = kFixtureLibraries + "/" + path;
        nlohmann::json artifact = fixture_entry(url, body);
        artifact["path"] = path;
        nlohmann::json lib = {{"name", "org.fx:" + name + ":1.0"},
                              {"downloads", {{"artifact", artifact}}}};
        // Merges at the top level, so `extra` can add "rules" beside the name and downloads, but a
        // "downloads" key in it would replace the artifact.
        lib.update(extra);
        libraries.push_back(lib);
        if (served) {
            // The body may be moved only here, after fixture_entry has hashed and measured it.
            fx.files.push_back({url, std::move(body), "libraries/" + path});
        } else {
            fx.foreign_urls.push_back(url);
        }
    };
    library("core", "core library", true);
    library("mac-only", "mac library", false,
            {{"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}}});
    // Allowed in general, then disallowed for Windows alone: on Linux the second rule does not
    // match and the first one stands.
    library("not-windows", "portable library", true,
            {{"rules",
              {{{"action", "allow"}}, {{"action", "disallow"}, {"os", {{"name", "windows"}}}}}}});
    // Library i is library_bytes + i long, so with the default the third one has 2050 bytes.
    for (std::size_t i = 0; i < shape.extra_libraries; ++i)
        library("extra" + std::to_string(i),
                fixture_bytes(shape.library_bytes + i, kLibrarySeeds + i), true);

    // Natives: the Linux archive is served; the Windows one, and a library only for Windows,
    // must never be asked for.
    // Deflated, as published native archives are.
    const std::string natives_jar = make_zip({
        {.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n", .deflated = true},
        {.name = "META-INF/FX.SHA1", .data = "signature"},
        {.name = "linux/", .data = ""},
        {.name = "libfx.so", .data = "native one", .deflated = true},
        {.name = "linux/x64/libfx64.so", .data = "native two", .deflated = true},
    });
    // Must be kept in step with the entries of natives_jar above.
    fx.natives = {{"libfx.so", "native one"}, {"linux/x64/libfx64.so", "native two"}};
    {
        // The classifier below is "natives-linux-${arch}", so this file is found only when ${arch}
        // is filled with 64.
        const std::string linux_path = "org/fx/natives/1.0/natives-1.0-natives-linux-64.jar";
        const std::string windows_path = "org/fx/natives/1.0/natives-1.0-natives-windows.jar";
        nlohmann::json linux_entry =
            fixture_entry(kFixtureLibraries + "/" + linux_path, natives_jar);
        linux_entry["path"] = linux_path;
        nlohmann::json windows_entry =
            fixture_entry(kFixtureLibraries + "/" + windows_path, "windows natives");
        windows_entry["path"] = windows_path;
        // This library has classifiers but no main artifact, so it brings a natives archive and
        // nothing for the classpath.
        libraries.push_back(
            {{"name", "org.fx:natives:1.0"},
             {"natives", {{"linux", "natives-linux-${arch}"}, {"windows", "natives-windows"}}},
             {"extract", {{"exclude", {"META-INF/"}}}},
             {"downloads",
              {{"classifiers",
                {{"natives-linux-64", linux_entry}, {"natives-windows", windows_entry}}}}}});
        fx.files.push_back(
            {kFixtureLibraries + "/" + linux_path, natives_jar, "libraries/" + linux_path});
        fx.foreign_urls.push_back(kFixtureLibraries + "/" + windows_path);

        const std::string only_path = "org/fx/win-natives/1.0/win-natives-1.0-natives-windows.jar";
        nlohmann::json only_entry = fixture_entry(kFixtureLibraries + "/" + only_path, "win only");
        only_entry["path"] = only_path;
        // Ruled out for Linux twice: the rule allows Windows only, and "natives" has no Linux key.
        libraries.push_back({{"name", "org.fx:win-natives:1.0"},
                             {"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}},
                             {"natives", {{"windows", "natives-windows"}}},
                             {"downloads", {{"classifiers", {{"natives-windows", only_entry}}}}}});
        fx.foreign_urls.push_back(kFixtureLibraries + "/" + only_path);
    }

    // The client's URL contains the hash of its bytes, so the jar has to exist before the URL can
    // be formed.
    const std::string client_jar = make_zip({{"net/fx/Main.class", "client classes"}});
    const std::string client_url =
        kFixtureData + "/v1/objects/" + fixture_sha1(client_jar) + "/client.jar";
    fx.files.push_back({client_url, client_jar, "versions/" + fx.id + "/" + fx.id + ".jar"});

    // Two names share one object; it is fetched once and copied to both.
    nlohmann::json objects = nlohmann::json::object();
    // Every name enters the index and the legacy list, but only a call with `first` set adds a
    // download. Pass false when the same body was added before, or `files` gets the same target
    // twice and total_bytes counts it twice.
    auto asset = [&](const std::string& name, const std::string& body, bool first) {
        const std::string hash = fixture_sha1(body);
        objects[name] = {{"hash", hash}, {"size", body.size()}};
        if (first) {
            fx.files.push_back({kFixtureAssets + "/" + hash.substr(0, 2) + "/" + hash, body,
                                "assets/objects/" + hash.substr(0, 2) + "/" + hash});
        }
        fx.legacy.push_back({name, body});
    };
    asset("icons/icon_16x16.png", "shared icon bytes", true);
    asset("icons/icon_32x32.png", "shared icon bytes", false);
    asset("sounds/step.ogg", "step sound", true);
    const std::size_t extra_assets =
        shape.asset_sizes.empty() ? shape.extra_assets : shape.asset_sizes.size();
    for (std::size_t i = 0; i < extra_assets; ++i) {
        std::string number = std::to_string(i);
        // Without explicit sizes the lengths cycle through 17 values: with the default 64 they run
        // from 64 to 80, and object 17 is back at 64.
        const std::size_t size =
            shape.asset_sizes.empty() ? shape.asset_bytes + i % 17 : shape.asset_sizes[i];
        // Pads the number to six digits, so 42 becomes objects/000042.bin. The min keeps the
        // unsigned subtraction from wrapping once a number has more than six digits.
        asset("objects/" + std::string(6 - std::min<std::size_t>(6, number.size()), '0') + number +
                  ".bin",
              fixture_bytes(size, i), true);
    }
    nlohmann::json index = {{"objects", objects}};
    if (shape.legacy) index["virtual"] = true;
    // Dumped once and used for both the hash and the served body; a second dump after a change to
    // `index` would no longer match its URL.
    const std::string index_text = index.dump();
    const std::string index_url = kFixtureMeta + "/v1/packages/" + fixture_sha1(index_text) + "/" +
                                  fx.asset_index_id + ".json";
    fx.asset_index = {index_url, index_text, "assets/indexes/" + fx.asset_index_id + ".json"};
    // The asset helper fills this list for every shape, so it is emptied when the index does not
    // ask for the virtual layout.
    if (!shape.legacy) fx.legacy.clear();

    nlohmann::json asset_index_entry = fixture_entry(index_url, index_text);
    asset_index_entry["id"] = fx.asset_index_id;
    asset_index_entry["totalSize"] = 0;
    nlohmann::json document = {
        {"id", fx.id},
        {"type", "release"},
        {"mainClass", "net.fx.Main"},
        {"assetIndex", asset_index_entry},
        {"assets", fx.asset_index_id},
        {"downloads", {{"client", fixture_entry(client_url, client_jar)}}},
        {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
        {"libraries", libraries},
        {"arguments",
         {{"game", {"--version", "${version_name}"}}, {"jvm", {"-cp", "${classpath}"}}}},
    };
    // The manifest carries the hash of exactly this text, indentation included, so the document
    // must be complete before this point.
    fx.document_text = document.dump(2);
    fx.document_url =
        kFixtureMeta + "/v1/packages/" + fixture_sha1(fx.document_text) + "/" + fx.id + ".json";

    // ordered_json writes keys in the order given here, while plain nlohmann::json would sort
    // them.
    nlohmann::ordered_json manifest = {{"latest", {{"release", fx.id}, {"snapshot", fx.id}}},
                                       {"versions",
                                        {{{"id", fx.id},
                                          {"type", "release"},
                                          {"url", fx.document_url},
                                          {"time", "2024-01-01T00:00:00+00:00"},
                                          {"releaseTime", "2024-01-01T00:00:00+00:00"},
                                          {"sha1", fixture_sha1(fx.document_text)},
                                          {"complianceLevel", 1}}}}};
    fx.manifest_text = manifest.dump();

    // Runs after the last addition to `files`. The icon shared by two names counts once, as it was
    // added once.
    for (const FixtureFile& f : fx.files) fx.total_bytes += f.body.size();
    return fx;
}

}  // namespace varuno::testing
