#pragma once
// The stand-in game as an official version of a real version's size: the libraries of 1.20.1 as
// its document lists them (every entry with its rules, so the Linux ones are what a play checks,
// at about their real sizes, each a real JAR), a client jar of the real one's size holding the
// stand-in's main class, and an asset index of 1.20.1's shape: 3,583 objects, about 620 MB, named
// and sized after the real index's kinds (icons, languages, music, records and sounds). The
// library and object bytes are made in place under the data root (nothing is fetched for them);
// the fake hosts serve the manifest, the document, the client jar and the index.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_https.hpp"
#include "fakes/stand_in_document.hpp"
#include "minecraft/zip_maker.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"

namespace varuno::bench {

// A file of the version as a play checks it.
struct CheckedFile {
    std::filesystem::path path;
    std::string sha1;
    std::uint64_t size = 0;
};

struct RealSizeVersion {
    std::string document;              // its text, as served
    std::vector<CheckedFile> checked;  // every file a play checks, the index and client jar too
    std::uint64_t bytes = 0;           // their total
    std::size_t libraries_listed = 0;
    std::size_t libraries_checked = 0;
    std::size_t objects = 0;
};

namespace real_size {

inline constexpr std::size_t kObjects = 3'583;
inline constexpr std::uint64_t kAssetBytes = 620'000'000;
inline constexpr std::size_t kClientJarBytes = 23'028'000;
inline const std::string kIndexId = "5";

// Bytes that no two files share, made fast.
inline void fill(std::string& s, std::uint64_t seed) {
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    std::size_t at = 0;
    for (; at + 8 <= s.size(); at += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(s.data() + at, &x, 8);
    }
    for (; at < s.size(); ++at) s[at] = static_cast<char>(x >> (at % 8 * 8));
}

struct Library {
    std::string name;  // Maven coordinates
    std::size_t size;
    const char* os = nullptr;  // the one system its rules allow, when it has rules
};

// 1.20.1's library list: each module, and LWJGL's natives of every system as entries of their own.
inline std::vector<Library> libraries() {
    std::vector<Library> list = {
        {"ca.weblite:java-objc-bridge:1.1", 40'000, "osx"},
        {"com.github.oshi:oshi-core:6.2.2", 935'000},
        {"com.google.code.gson:gson:2.10", 283'000},
        {"com.google.guava:failureaccess:1.0.1", 4'600},
        {"com.google.guava:guava:31.1-jre", 2'960'000},
        {"com.ibm.icu:icu4j:71.1", 13'960'000},
        {"com.mojang:authlib:4.0.43", 109'000},
        {"com.mojang:blocklist:1.0.10", 1'000},
        {"com.mojang:brigadier:1.1.8", 77'000},
        {"com.mojang:datafixerupper:6.0.8", 689'000},
        {"com.mojang:logging:1.1.1", 15'000},
        {"com.mojang:patchy:2.2.10", 4'400},
        {"com.mojang:text2speech:1.17.9", 12'000},
        {"commons-codec:commons-codec:1.15", 354'000},
        {"commons-io:commons-io:2.11.0", 327'000},
        {"commons-logging:commons-logging:1.2", 62'000},
        {"io.netty:netty-buffer:4.1.82.Final", 306'000},
        {"io.netty:netty-codec:4.1.82.Final", 332'000},
        {"io.netty:netty-common:4.1.82.Final", 653'000},
        {"io.netty:netty-handler:4.1.82.Final", 538'000},
        {"io.netty:netty-resolver:4.1.82.Final", 37'000},
        {"io.netty:netty-transport-classes-epoll:4.1.82.Final", 142'000},
        {"io.netty:netty-transport-native-epoll:4.1.82.Final:linux-aarch_64", 39'000, "linux"},
        {"io.netty:netty-transport-native-epoll:4.1.82.Final:linux-x86_64", 38'000, "linux"},
        {"io.netty:netty-transport-native-unix-common:4.1.82.Final", 43'000},
        {"io.netty:netty-transport:4.1.82.Final", 484'000},
        {"it.unimi.dsi:fastutil:8.5.9", 23'380'000},
        {"net.java.dev.jna:jna-platform:5.12.1", 1'350'000},
        {"net.java.dev.jna:jna:5.12.1", 1'870'000},
        {"net.sf.jopt-simple:jopt-simple:5.0.4", 78'000},
        {"org.apache.commons:commons-compress:1.21", 1'018'000},
        {"org.apache.commons:commons-lang3:3.12.0", 587'000},
        {"org.apache.httpcomponents:httpclient:4.5.13", 780'000},
        {"org.apache.httpcomponents:httpcore:4.4.15", 328'000},
        {"org.apache.logging.log4j:log4j-api:2.19.0", 317'000},
        {"org.apache.logging.log4j:log4j-core:2.19.0", 1'864'000},
        {"org.apache.logging.log4j:log4j-slf4j2-impl:2.19.0", 27'000},
        {"org.joml:joml:1.10.5", 712'000},
    };
    struct Module {
        const char* name;
        std::size_t size, natives;
    };
    const Module modules[] = {
        {"lwjgl-glfw", 129'000, 115'000},   {"lwjgl-jemalloc", 38'000, 160'000},
        {"lwjgl-openal", 111'000, 590'000}, {"lwjgl-opengl", 931'000, 82'000},
        {"lwjgl-stb", 118'000, 204'000},    {"lwjgl-tinyfd", 7'000, 41'000},
        {"lwjgl", 780'000, 110'000}};
    const std::pair<const char*, const char*> systems[] = {
        {"natives-linux", "linux"},           {"natives-macos", "osx"},
        {"natives-macos-arm64", "osx"},       {"natives-windows", "windows"},
        {"natives-windows-arm64", "windows"}, {"natives-windows-x86", "windows"}};
    for (const Module& m : modules) {
        list.push_back({fmt::format("org.lwjgl:{}:3.3.1", m.name), m.size});
        for (const auto& [classifier, os] : systems)
            list.push_back(
                {fmt::format("org.lwjgl:{}:3.3.1:{}", m.name, classifier), m.natives, os});
    }
    list.push_back({"org.slf4j:slf4j-api:2.0.1", 61'000});
    return list;
}

// group/artifact/version/artifact-version[-classifier].jar
inline std::string maven_path(const std::string& coordinates) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t colon = coordinates.find(':', from);
        parts.push_back(coordinates.substr(from, colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    std::string group = parts[0];
    std::replace(group.begin(), group.end(), '.', '/');
    std::string file =
        parts[1] + "-" + parts[2] + (parts.size() > 3 ? "-" + parts[3] : "") + ".jar";
    return group + "/" + parts[1] + "/" + parts[2] + "/" + file;
}

// A JAR of about `size` bytes: a manifest and one stored entry of its own bytes.
inline std::string library_jar(const std::string& name, std::size_t size, std::uint64_t seed) {
    std::string payload(size > 300 ? size - 300 : 1, '\0');
    fill(payload, seed);
    return testing::make_zip({{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\r\n"},
                              {.name = name + ".bin", .data = std::move(payload)}});
}

struct Object {
    std::string name;
    std::uint64_t size;
};

// Names and sizes shaped like 1.20.1's index: a few icons and small files, the languages, the
// long music and record files holding most of the bytes, and thousands of short sounds filling
// the rest of the total.
inline std::vector<Object> objects() {
    std::vector<Object> list;
    for (int side : {16, 32, 48, 128, 256})
        list.push_back({fmt::format("icons/icon_{}x{}.png", side, side), 300u + side * side / 4u});
    list.push_back({"icons/minecraft.icns", 114'786});
    list.push_back({"minecraft/icons/icon_16x16.png", 3'665});
    list.push_back({"minecraft/icons/icon_32x32.png", 5'362});
    list.push_back({"minecraft/sounds.json", 402'000});
    list.push_back({"pack.mcmeta", 107});
    const char* languages[] = {
        "af_za",  "ar_sa",  "ast_es", "az_az",  "ba_ru",  "bar",    "be_by", "bg_bg", "br_fr",
        "brb",    "bs_ba",  "ca_es",  "cs_cz",  "cy_gb",  "da_dk",  "de_at", "de_ch", "de_de",
        "el_gr",  "en_au",  "en_ca",  "en_gb",  "en_nz",  "en_pt",  "en_ud", "enp",   "enws",
        "eo_uy",  "es_ar",  "es_cl",  "es_ec",  "es_es",  "es_mx",  "es_uy", "es_ve", "esan",
        "et_ee",  "eu_es",  "fa_ir",  "fi_fi",  "fil_ph", "fo_fo",  "fr_ca", "fr_fr", "fra_de",
        "fur_it", "fy_nl",  "ga_ie",  "gd_gb",  "gl_es",  "haw_us", "he_il", "hi_in", "hr_hr",
        "hu_hu",  "hy_am",  "id_id",  "ig_ng",  "io_en",  "is_is",  "isv",   "it_it", "ja_jp",
        "jbo_en", "ka_ge",  "kk_kz",  "kn_in",  "ko_kr",  "ksh",    "kw_gb", "la_la", "lb_lu",
        "li_li",  "lmo",    "lol_us", "lt_lt",  "lv_lv",  "lzh",    "mk_mk", "mn_mn", "ms_my",
        "mt_mt",  "nah",    "nds_de", "nl_be",  "nl_nl",  "nn_no",  "no_no", "oc_fr", "ovd",
        "pl_pl",  "pt_br",  "pt_pt",  "qya_aa", "ro_ro",  "rpr",    "ru_ru", "ry_ua", "sah_sah",
        "se_no",  "sk_sk",  "sl_si",  "so_so",  "sq_al",  "sr_cs",  "sr_sp", "sv_se", "sxu",
        "szl",    "ta_in",  "th_th",  "tl_ph",  "tlh_aa", "tok",    "tr_tr", "tt_ru", "uk_ua",
        "val_es", "vec_it", "vi_vn",  "yi_de",  "yo_ng",  "zh_cn",  "zh_hk", "zh_tw", "zlm_arab"};
    std::size_t n = 0;
    for (const char* language : languages)
        list.push_back({fmt::format("minecraft/lang/{}.json", language),
                        250'000u + (n++ * 7'919u) % 250'000u});
    const char* tracks[] = {"calm1",
                            "calm2",
                            "calm3",
                            "creative1",
                            "creative2",
                            "creative3",
                            "creative4",
                            "creative5",
                            "creative6",
                            "hal1",
                            "hal2",
                            "hal3",
                            "hal4",
                            "nuance1",
                            "nuance2",
                            "piano1",
                            "piano2",
                            "piano3",
                            "a_familiar_room",
                            "an_ordinary_day",
                            "bromeliad",
                            "comforting_memories",
                            "crescent_dunes",
                            "echo_in_the_wind",
                            "floating_dream",
                            "left_to_bloom",
                            "one_more_day",
                            "stand_tall",
                            "wending",
                            "infinite_amethyst",
                            "aerie",
                            "firebugs",
                            "labyrinthine",
                            "ancestry"};
    for (const char* track : tracks)
        list.push_back({fmt::format("minecraft/sounds/music/game/{}.ogg", track),
                        3'000'000u + (n++ * 104'729u) % 5'000'000u});
    for (const char* menu : {"menu1", "menu2", "menu3", "menu4"})
        list.push_back({fmt::format("minecraft/sounds/music/menu/{}.ogg", menu),
                        3'500'000u + (n++ * 104'729u) % 3'000'000u});
    for (const char* end : {"end", "boss", "credits"})
        list.push_back({fmt::format("minecraft/sounds/music/game/end/{}.ogg", end),
                        4'000'000u + (n++ * 104'729u) % 4'000'000u});
    for (const char* nether :
         {"nether1", "nether2", "nether3", "nether4", "chrysopoeia", "rubedo", "so_below"})
        list.push_back({fmt::format("minecraft/sounds/music/game/nether/{}.ogg", nether),
                        3'000'000u + (n++ * 104'729u) % 4'000'000u});
    for (const char* record : {"11", "13", "5", "blocks", "cat", "chirp", "far", "mall", "mellohi",
                               "otherside", "pigstep", "relic", "stal", "strad", "wait", "ward"})
        list.push_back({fmt::format("minecraft/sounds/records/{}.ogg", record),
                        1'200'000u + (n++ * 104'729u) % 4'000'000u});
    // The short sounds share the rest of the bytes and of the count, their sizes spread over
    // 2 KB to about four times their mean.
    std::uint64_t used = 0;
    for (const Object& o : list) used += o.size;
    const std::size_t sounds = kObjects - list.size();
    const std::uint64_t mean = (kAssetBytes - used) / sounds;
    const char* groups[] = {
        "ambient/cave",  "block/amethyst", "block/anvil",   "block/bamboo",   "block/barrel",
        "block/beehive", "block/bell",     "block/chest",   "block/copper",   "block/deepslate",
        "block/sculk",   "damage",         "dig",           "enchant/thorns", "entity/allay",
        "entity/camel",  "entity/sniffer", "entity/warden", "fire",           "fireworks",
        "item/armor",    "item/axe",       "item/bucket",   "liquid",         "minecart",
        "mob/cat",       "mob/chicken",    "mob/cow",       "mob/creeper",    "mob/enderdragon",
        "mob/ghast",     "mob/horse",      "mob/pig",       "mob/skeleton",   "mob/villager",
        "mob/zombie",    "note",           "portal",        "random",         "step",
        "ui/toast"};
    for (std::size_t i = 0; i < sounds; ++i) {
        const std::uint64_t spread = 2'000 + (i * 2'654'435'761u) % (2 * mean - 4'000);
        list.push_back({fmt::format("minecraft/sounds/{}/sound{}.ogg",
                                    groups[i % std::size(groups)], i / std::size(groups) + 1),
                        spread});
    }
    std::sort(list.begin(), list.end(),
              [](const Object& a, const Object& b) { return a.name < b.name; });
    return list;
}

// Writes `bytes` at `path`, its folders made.
inline void place(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    if (!platform::write_whole_file(path, bytes)) std::abort();
}

}  // namespace real_size

// Makes the version `id` under `data_root`, its libraries and objects in place (on several
// threads), and serves its manifest, document, client jar (`client_jar` padded to the real one's
// size with one stored entry, packed here by `pack_client(pad_file)`) and index.
template <class PackClient>
RealSizeVersion make_real_size_version(fakes::FakeHttps& hosts,
                                       const std::filesystem::path& data_root,
                                       const std::string& id, PackClient pack_client) {
    namespace rs = real_size;
    RealSizeVersion v;
    const std::string client_jar = pack_client(rs::kClientJarBytes);
    nlohmann::json document = testing::stand_in_document(id, client_jar);
    v.checked.push_back({data_root / "versions" / id / (id + ".jar"),
                         testing::stand_in_sha1(client_jar), client_jar.size()});

    const auto libraries = rs::libraries();
    v.libraries_listed = libraries.size();
    std::vector<std::string> library_bytes(libraries.size());
    const auto objects = rs::objects();
    v.objects = objects.size();
    std::vector<std::string> object_sha1(objects.size());
    std::vector<std::string> library_sha1(libraries.size());
    {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u);
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (std::size_t i = t; i < libraries.size(); i += threads) {
                    if (libraries[i].os && std::string_view(libraries[i].os) != "linux") {
                        // Only checked on another system: its bytes are never looked at here.
                        library_bytes[i] = rs::library_jar(libraries[i].name, 1'000, i);
                    } else {
                        library_bytes[i] = rs::library_jar(libraries[i].name, libraries[i].size, i);
                        rs::place(data_root / "libraries" / rs::maven_path(libraries[i].name),
                                  library_bytes[i]);
                    }
                    library_sha1[i] = testing::stand_in_sha1(library_bytes[i]);
                }
                std::string bytes;
                for (std::size_t i = t; i < objects.size(); i += threads) {
                    bytes.resize(objects[i].size);
                    rs::fill(bytes, 1'000'000 + i);
                    object_sha1[i] = testing::stand_in_sha1(bytes);
                    const std::string& h = object_sha1[i];
                    rs::place(data_root / "assets" / "objects" / h.substr(0, 2) / h, bytes);
                }
            });
    }

    nlohmann::json listed = nlohmann::json::array();
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        const std::string path = rs::maven_path(libraries[i].name);
        nlohmann::json entry = {{"downloads",
                                 {{"artifact",
                                   {{"path", path},
                                    {"sha1", library_sha1[i]},
                                    {"size", library_bytes[i].size()},
                                    {"url", "https://libraries.minecraft.net/" + path}}}}},
                                {"name", libraries[i].name}};
        if (libraries[i].os)
            entry["rules"] = {{{"action", "allow"}, {"os", {{"name", libraries[i].os}}}}};
        listed.push_back(std::move(entry));
        if (!libraries[i].os || std::string_view(libraries[i].os) == "linux") {
            v.checked.push_back(
                {data_root / "libraries" / path, library_sha1[i], library_bytes[i].size()});
            ++v.libraries_checked;
        }
    }
    nlohmann::json index_objects = nlohmann::json::object();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        index_objects[objects[i].name] = {{"hash", object_sha1[i]}, {"size", objects[i].size}};
        const std::string& h = object_sha1[i];
        v.checked.push_back(
            {data_root / "assets" / "objects" / h.substr(0, 2) / h, h, objects[i].size});
    }
    const std::string index = nlohmann::json{{"objects", std::move(index_objects)}}.dump();
    v.checked.push_back({data_root / "assets" / "indexes" / (rs::kIndexId + ".json"),
                         testing::stand_in_sha1(index), index.size()});

    document["libraries"] = std::move(listed);
    document["assetIndex"] = {
        {"id", rs::kIndexId},
        {"sha1", testing::stand_in_sha1(index)},
        {"size", index.size()},
        {"totalSize", rs::kAssetBytes},
        {"url", "https://piston-meta.mojang.com/v1/packages/" + testing::stand_in_sha1(index) +
                    "/" + rs::kIndexId + ".json"}};
    document["arguments"]["jvm"] = {"-Djava.library.path=${natives_directory}",
                                    "-Djna.tmpdir=${natives_directory}",
                                    "-Dminecraft.launcher.brand=${launcher_name}",
                                    "-Dminecraft.launcher.version=${launcher_version}",
                                    "-cp",
                                    "${classpath}"};
    document["arguments"]["game"] = {
        "--username",    "${auth_player_name}",  "--version",   "${version_name}",
        "--gameDir",     "${game_directory}",    "--assetsDir", "${assets_root}",
        "--assetIndex",  "${assets_index_name}", "--uuid",      "${auth_uuid}",
        "--accessToken", "${auth_access_token}", "--userType",  "${user_type}",
        "--versionType", "${version_type}"};
    v.document = document.dump();
    for (const CheckedFile& f : v.checked) v.bytes += f.size;

    const std::string sha1 = testing::stand_in_sha1(v.document);
    const std::string url = testing::stand_in_document_url(id, v.document);
    const nlohmann::json manifest = {
        {"latest", {{"release", id}, {"snapshot", id}}},
        {"versions", {{{"id", id}, {"type", "release"}, {"url", url}, {"sha1", sha1}}}}};
    hosts.serve("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json", manifest.dump());
    hosts.serve(url, v.document);
    hosts.serve("https://piston-data.mojang.com/v1/" + id + ".jar", client_jar);
    hosts.serve(document["assetIndex"]["url"].get<std::string>(), index);
    return v;
}

}  // namespace varuno::bench
