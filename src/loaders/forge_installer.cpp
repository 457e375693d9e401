/*
 * Turns the bytes of a Forge or NeoForge installer JAR into a version document without running
 * anything in it. An installer with a version.json yields that document and nothing is written to
 * disk. Otherwise the old install profile is checked, its universal JAR is taken out and examined,
 * and the library list is rewritten so that the files can be fetched or verified later. The JAR is
 * saved under libraries/ as the last step, after every check, so a refused installer leaves no
 * library behind.
 */
#include "loaders/forge_installer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>

#include "base/json_member.hpp"
#include "base/record.hpp"
#include "loaders/loader_libraries.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/loader_versions.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "platform/zip.hpp"

namespace varuno::loaders {
namespace {

using json = nlohmann::json;

inline constexpr std::string_view kInstallerSizeRefused = "공식 로더 설치 파일의 체크섬 또는 크기 확인 실패";
inline constexpr std::string_view kLaunchWrapperMain = "net.minecraft.launchwrapper.Launch";
// The Forge file host old install profiles name, exactly as they write it; its files are on the
// Forge Maven repository now.
inline constexpr std::array<std::string_view, 4> kOldForgeHosts{
    "http://files.minecraftforge.net/maven/", "http://files.minecraftforge.net/maven",
    "https://files.minecraftforge.net/maven/", "https://files.minecraftforge.net/maven"};
inline constexpr std::array<std::string_view, 2> kTweakers{"net.minecraftforge.fml.common.launcher.FMLTweaker",
                                                           "cpw.mods.fml.common.launcher.FMLTweaker"};

bool has_entry(zip_t* archive, const std::string& name) { return zip_name_locate(archive, name.c_str(), 0) >= 0; }

// A refusal is the reader's own text, with the place it stopped.
Result<json> parse_document(const std::string& bytes) {
    return record::read<json>(bytes);
}

bool is_text(const json& value, std::string_view text) { return value.is_string() && value.get_ref<const std::string&>() == text; }

const json& member(const json& object, const char* name) {
    return base::json_at(object, {name});
}

// The strict checks of an old-layout install profile, in order; any failing one refuses it.
bool legacy_profile_fits(const json& profile, std::string_view loader, std::string_view game_version,
                         std::string_view loader_version, const std::string& coordinate,
                         const std::string& jar_name) {
    const json& install = member(profile, "install");
    const json& info = member(profile, "versionInfo");
    const json& target = member(install, "target");
    const json& jar = member(info, "jar");
    // Every name in the profile has to agree with what was asked for. For game 1.7.10 the loader
    // version must begin with "1.7.10-", and the same full version appears in the Maven coordinate
    // and the JAR name. A "processors" or "spec" member rules the profile out. The jar member may
    // be null, but if it is set it must name the game version.
    return loader == "forge" && profile.is_object() && !profile.contains("processors") && !profile.contains("spec") &&
           loader_version.starts_with(std::string(game_version) + "-") &&
           is_text(member(install, "minecraft"), game_version) && is_text(member(install, "path"), coordinate) &&
           is_text(member(install, "filePath"), jar_name) && target.is_string() &&
           !target.get_ref<const std::string&>().empty() && target == member(info, "id") &&
           is_text(member(info, "inheritsFrom"), game_version) && (jar.is_null() || is_text(jar, game_version)) &&
           is_text(member(info, "mainClass"), kLaunchWrapperMain);
}

// Splits the argument line at white space and judges the word after the first --tweakClass; later
// ones are not looked at. A known class is returned, another one is refused as unsupported, and a
// flag with nothing after it counts as missing.
Result<std::string> tweak_class(const json& info) {
    const json& arguments = member(info, "minecraftArguments");
    if (!arguments.is_string()) return fail(std::string(message::legacy_arguments_missing));
    std::istringstream words(arguments.get<std::string>());
    std::string word;
    while (words >> word)
        if (word == "--tweakClass") {
            if (!(words >> word)) break;
            for (auto known : kTweakers)
                if (word == known) return word;
            return fail(std::string(message::legacy_tweak_unsupported));
        }
    return fail(std::string(message::legacy_tweak_missing));
}

}  // namespace

Result<std::string> read_installer_entry(zip_t* archive, std::string_view name, std::size_t limit) {
    const std::string entry(name);
    zip_stat_t st;
    zip_stat_init(&st);
    // A failed lookup and a failed open both leave the handle null, so they share the message
    // below.
    platform::ZipEntry file(
        zip_stat(archive, entry.c_str(), 0, &st) == 0 ? zip_fopen(archive, entry.c_str(), 0) : nullptr);
    if (!file) return fail(fmt::format("설치 파일에 {} 항목이 없습니다.", name));
    // The recorded size is tested before the buffer is made, so `limit` also bounds the memory
    // taken.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size < 1 || st.size > limit)
        return fail(fmt::format("로더 설치 항목의 크기가 올바르지 않습니다: {}", name));
    // The buffer has one byte more than the recorded size, so data that runs on too long is
    // noticed. For a recorded size of 100 the loop may read 101 bytes: 100 passes, while 99 or 101
    // fails the comparison after the loop.
    std::string bytes(static_cast<std::size_t>(st.size) + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) return fail(zip_error_strerror(zip_file_get_error(file.get())));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != st.size) return fail(fmt::format("로더 설치 항목을 모두 읽지 못했습니다: {}", name));
    bytes.resize(got);
    return bytes;
}

Result<ForgeInstaller> read_forge_installer(const std::filesystem::path& data_root,
                                            const std::filesystem::path& installer, std::string_view loader,
                                            std::string_view game_version, std::string_view loader_version) {
    VARUNO_TRY(installer_bytes, platform::read_whole_file(installer, kUniversalJarLimit, kInstallerSizeRefused));
    VARUNO_TRY(archive, platform::open_zip_bytes(installer_bytes));

    // The presence of version.json alone decides between the two layouts. In this branch the
    // document only has to inherit from the requested game version; `loader` and `loader_version`
    // are not compared with it.
    if (has_entry(archive.get(), "version.json")) {
        VARUNO_TRY(bytes, read_installer_entry(archive.get(), "version.json", kInstallerDocumentLimit));
        VARUNO_TRY(document, parse_document(bytes));
        if (!is_text(member(document, "inheritsFrom"), game_version))
            return fail(std::string(message::installer_game_version));
        return ForgeInstaller{false, std::move(document)};
    }

    VARUNO_TRY(profile_bytes, read_installer_entry(archive.get(), "install_profile.json", kInstallerDocumentLimit));
    VARUNO_TRY(profile, parse_document(profile_bytes));
    const std::string coordinate = "net.minecraftforge:forge:" + std::string(loader_version);
    const std::string jar_name = "forge-" + std::string(loader_version) + "-universal.jar";
    if (!legacy_profile_fits(profile, loader, game_version, loader_version, coordinate, jar_name))
        return fail(std::string(message::legacy_incompatible));
    // The check above has matched several members of versionInfo, so it is known to be there.
    // `info` is a copy, and the edits below leave `profile` as it was read.
    json info = profile["versionInfo"];
    VARUNO_TRY(tweaker, tweak_class(info));

    VARUNO_TRY(jar, read_installer_entry(archive.get(), jar_name, kUniversalJarLimit));
    {
        // The inner block closes the universal archive before its bytes are hashed and saved.
        VARUNO_TRY(universal, platform::open_zip_bytes(jar));
        std::string tweak_entry = tweaker;
        // The class name becomes an entry path: "cpw.mods.fml.common.launcher.FMLTweaker" is
        // looked up as "cpw/mods/fml/common/launcher/FMLTweaker.class".
        std::replace(tweak_entry.begin(), tweak_entry.end(), '.', '/');
        if (!has_entry(universal.get(), "binpatches.pack.lzma") || !has_entry(universal.get(), tweak_entry + ".class"))
            return fail(std::string(message::legacy_jar_incomplete));
    }
    VARUNO_TRY(path, maven_path(coordinate));
    // The digest is taken from the bytes just extracted, so the entry written into the profile
    // describes exactly the file saved at the end.
    platform::Hasher hasher(platform::HashKind::sha1);
    hasher.update(jar);
    const std::string sha1 = hasher.finish_hex();

    // On an object without this member the subscript adds a null, which the array test then
    // refuses.
    json& libraries = info["libraries"];
    if (!libraries.is_array()) return fail(std::string(message::legacy_libraries_missing));
    json kept = json::array();
    for (auto& library : libraries) {
        if (!library.is_object()) return fail(std::string(message::legacy_declarations));
        // Only an explicit false drops a library; a missing or true clientreq keeps it. Kept
        // entries are moved out of the old array, which is replaced as a whole further down.
        const json& needed = member(library, "clientreq");
        if (needed.is_boolean() && !needed.get<bool>()) continue;
        kept.push_back(std::move(library));
    }
    int forge_count = 0;
    bool wrapper = false;
    for (const auto& library : kept) {
        const json& name = member(library, "name");
        if (is_text(name, coordinate)) ++forge_count;
        if (name.is_string() && name.get_ref<const std::string&>().starts_with("net.minecraft:launchwrapper:"))
            wrapper = true;
    }
    // The Forge library must be declared exactly once, since its entry is about to be replaced by
    // the extracted JAR, and at least one LaunchWrapper library must be there because the
    // profile's main class belongs to it.
    if (forge_count != 1 || !wrapper) return fail(std::string(message::legacy_declarations));
    for (auto& library : kept) {
        if (is_text(member(library, "name"), coordinate)) {
            // The empty URL marks a file that no host can give again. The check of a stored
            // profile in install_loader.cpp looks for it and verifies such files on disk by this
            // size and SHA-1.
            library["downloads"] = {{"artifact", {{"path", path}, {"url", ""}, {"sha1", sha1}, {"size", jar.size()}}}};
            continue;
        }
        const json& url = member(library, "url");
        // A library without a URL gets the default base, one naming an old Forge host gets the
        // current Forge repository, and any other URL stays as it is.
        if (url.is_null())
            library["url"] = kDefaultLibraryBase;
        else if (std::ranges::any_of(kOldForgeHosts,
                                     [&](std::string_view old) { return is_text(url, old); }))
            library["url"] = fmt::format("{}/", kForgeMavenBase);
        const json& checksums = member(library, "checksums");
        // Only the first entry of the checksum list is carried over, as the library's sha1.
        if (checksums.is_array() && !checksums.empty() && checksums[0].is_string()) library["sha1"] = checksums[0];
    }
    libraries = std::move(kept);

    VARUNO_TRY(target, platform::resolve_safe_path(data_root, "libraries/" + path));
    if (!target.has_parent_path()) return fail(std::string(message::legacy_path));
    VARUNO_CHECK(platform::create_folders(target.parent_path()));
    if (!platform::write_file_atomic(target, jar)) return fail(std::string(message::legacy_save_failed));
    return ForgeInstaller{true, std::move(info)};
}

}  // namespace varuno::loaders
