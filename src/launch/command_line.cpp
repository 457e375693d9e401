/*
 * Builds the full argument list that starts the game: heap sizes, the user's JVM arguments, the
 * version document's JVM arguments, the main class, the game arguments and the window options.
 * build_launch_command first gathers the class path, natives folder and asset index, since the
 * placeholder table needs all three. The document's two argument lists are then read, checked as a
 * whole while their placeholders are still visible, and only afterwards filled from that table.
 * Nothing is kept between calls, and the first failing step ends the build with its error.
 */
#include "launch/command_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "base/json_member.hpp"
#include "base/text.hpp"
#include "loaders/merge_profile.hpp"
#include "minecraft/launch_arguments.hpp"
#include "minecraft/natives.hpp"
#include "platform/safe_path.hpp"
#include "storage/file_walk.hpp"

namespace varuno::launch {

namespace {

using base::json_member;
using base::json_text_member;

// Both still hold placeholders and go through the same filling as arguments from a document.
constexpr std::string_view kLegacyLibraryPath = "-Djava.library.path=${natives_directory}";
constexpr std::string_view kLegacyClassPath = "${classpath}";

// The libraries on the class path, one file per library key (the first that the rules allow:
// the one the JVM would load anyway), then the client jar.
Result<std::string> build_classpath(const std::filesystem::path& data_root,
                                    const instances::Instance& instance,
                                    const minecraft::VersionJson& document) {
    VARUNO_TRY(libraries, minecraft::resolve_libraries(data_root, document));
    // An imported instance takes its client jar from the folder of its imported version, while the
    // natives folder and fallback names still use `version`.
    const std::string& client =
        instance.imported_version ? *instance.imported_version : instance.version;
    VARUNO_TRY(client_jar, platform::resolve_safe_path(
                               data_root, "versions/" + client + "/" + client + ".jar"));

    std::vector<std::filesystem::path> entries;
    std::unordered_set<std::string> keys;
    // classpath_sources[i] is the position in this array of the library that gave classpath[i], so
    // the two lists must be walked with the same index.
    const nlohmann::json& listed = document.at("libraries");
    for (std::size_t i = 0; i < libraries.classpath.size(); ++i)
        if (keys.insert(loaders::library_key(listed[libraries.classpath_sources[i]])).second)
            entries.push_back(std::move(libraries.classpath[i]));
    entries.push_back(std::move(client_jar));

    // A separator inside a path would change the class path's meaning, so it fails the launch.
    auto classpath = join_class_path(entries);
    if (!classpath) return fail(std::string(message::separator_in_path));
    return std::move(*classpath);
}

// Returns a copy, so the result does not depend on the document's lifetime.
std::string text_or(const minecraft::VersionJson& document, std::string_view name,
                    std::string_view otherwise) {
    const std::string* value = json_text_member(document, name);
    return value ? *value : std::string(otherwise);
}

minecraft::Placeholders placeholder_table(
    const std::filesystem::path& data_root, const std::filesystem::path& game_dir,
    const instances::Instance& instance, const minecraft::VersionJson& document,
    const storage::Account& account, std::string_view access_token,
    const std::filesystem::path& natives_dir, const std::string& asset_index,
    const std::string& classpath) {
    // The token ends up in the table twice: alone, and inside auth_session, where token T and uuid
    // U give "token:T:U". The finished table is therefore as secret as the token itself.
    const std::string token(access_token);
    // Must point at the tree the instance's libraries live in, since arguments may build further
    // paths from library_directory.
    const std::filesystem::path library_dir =
        instance.imported_version ? data_root / "libraries/imported" / *instance.imported_version
                                  : data_root / "libraries";
    return {
        {"auth_player_name", account.name},
        {"version_name", text_or(document, "id", instance.version)},
        {"game_directory", storage::path_text(game_dir)},
        {"assets_root", storage::path_text(data_root / "assets")},
        {"assets_index_name", asset_index},
        {"auth_uuid", account.uuid},
        {"auth_access_token", token},
        {"auth_session", "token:" + token + ":" + account.uuid},
        {"user_type", "msa"},
        {"version_type", text_or(document, "type", "release")},
        {"natives_directory", storage::path_text(natives_dir)},
        {"launcher_name", std::string(kLauncherName)},
        {"launcher_version", VARUNO_VERSION},
        {"classpath", classpath},
        {"classpath_separator", std::string(kClasspathSeparator)},
        {"library_directory", storage::path_text(library_dir)},
        {"user_properties", "{}"},
        {"clientid", ""},
        {"auth_xuid", ""},
        {"game_assets", storage::path_text(data_root / "assets/virtual" / asset_index)},
    };
}

// The document's arguments as the line takes them, before their placeholders are filled: the
// legacy pair stands in for a missing JVM list.
Result<minecraft::LaunchArguments> document_arguments(const minecraft::VersionJson& document) {
    minecraft::LaunchArguments lists;
    const nlohmann::json* arguments = json_member(document, "arguments");
    const nlohmann::json* jvm = arguments ? json_member(*arguments, "jvm") : nullptr;
    const nlohmann::json* game = arguments ? json_member(*arguments, "game") : nullptr;
    // The JVM and game lists fall back separately: a document with only a "jvm" array keeps it and
    // still needs "minecraftArguments". A member that is not an array counts as missing.
    if (jvm && jvm->is_array()) {
        VARUNO_TRY(expanded, minecraft::expand_argument_values(*jvm));
        lists.jvm = std::move(expanded);
    } else {
        lists.jvm = {std::string(kLegacyLibraryPath), "-cp", std::string(kLegacyClassPath)};
    }
    if (game && game->is_array()) {
        VARUNO_TRY(expanded, minecraft::expand_argument_values(*game));
        lists.game = std::move(expanded);
    } else {
        const std::string* legacy = json_text_member(document, "minecraftArguments");
        if (!legacy) return fail(std::string(message::unsupported_legacy_arguments));
        // Splitting comes before the placeholders are filled, so "--gameDir ${game_directory}"
        // gives two arguments, and a folder with spaces in its name later stays one argument.
        lists.game = base::split_white_space(*legacy);
    }
    return lists;
}

// One list's arguments with their placeholders filled. A secret is filled in only where an
// official document puts it, whatever road brought the list here.
Status append_expanded(std::vector<std::string>& out, const std::vector<std::string>& values,
                       const minecraft::Placeholders& table, bool game) {
    // Walks by index because whether a secret may stand at a position is judged from the whole
    // list. With `game` false every secret placeholder is refused. On failure `out` may already
    // hold earlier arguments, so the caller must drop it.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (minecraft::holds_secret_placeholder(values[i]) &&
            !(game && minecraft::secret_in_its_place(values, i)))
            return fail(std::string(minecraft::argument_sentence::protected_flag));
        // One value gives exactly one argument, whatever spaces the filled text contains.
        VARUNO_TRY(filled, minecraft::substitute_placeholders(table, values[i]));
        out.push_back(std::move(filled));
    }
    return {};
}

}  // namespace

std::optional<std::string> join_class_path(const std::vector<std::filesystem::path>& entries) {
    std::string classpath;
    for (const auto& entry : entries) {
        const std::string text = storage::path_text(entry);
        // The JVM has no way to escape the separator. Were it ":", the entry "/a:b/x.jar" would be
        // read as "/a" and "b/x.jar". An empty list is no failure and gives empty text.
        if (text.find(kClasspathSeparator) != std::string::npos) return std::nullopt;
        if (!classpath.empty()) classpath += kClasspathSeparator;
        classpath += text;
    }
    return classpath;
}

Result<std::vector<std::string>> build_launch_command(
    const std::filesystem::path& data_root, const std::filesystem::path& game_dir,
    const instances::Instance& instance, const minecraft::VersionJson& document,
    const storage::Account& account, std::string_view access_token,
    const std::optional<std::filesystem::path>& natives_dir) {
    VARUNO_TRY(classpath, build_classpath(data_root, instance, document));
    // The default is checked on every call, also when the caller names the folder.
    VARUNO_TRY(default_natives,
               platform::resolve_safe_path(data_root, "versions/" + instance.version + "/natives"));
    const std::filesystem::path& natives = natives_dir ? *natives_dir : default_natives;
    const nlohmann::json* asset = json_member(document, "assetIndex");
    const std::string* asset_index = asset ? json_text_member(*asset, "id") : nullptr;
    // Fails here because the table has no default for the asset index, unlike the version name and
    // type.
    if (!asset_index) return fail(std::string(message::no_asset_index));
    const minecraft::Placeholders table =
        placeholder_table(data_root, game_dir, instance, document, account, access_token, natives,
                          *asset_index, classpath);

    std::vector<std::string> args;
    // The smaller of the two figures, because a JVM refuses to start when its initial heap is
    // larger than its maximum. An instance with less memory than the limit gets the same number
    // for -Xms and -Xmx.
    args.push_back("-Xms" + std::to_string(std::min(instance.memory_mb, kInitialHeapLimitMib)) +
                   "M");
    // Stands before the user's arguments, so a -Xmx among those comes later on the line, and
    // HotSpot goes by the last one.
    args.push_back("-Xmx" + std::to_string(instance.memory_mb) + "M");
    // The user's own arguments are passed as written, "${" and all.
    args.insert(args.end(), instance.jvm_args.begin(), instance.jvm_args.end());

    // A document stored by an earlier build meets the rule of today's.
    VARUNO_TRY(lists, document_arguments(document));
    // The check needs the raw lists: once filled, a placeholder can no longer be told from
    // ordinary text. The user's own arguments are not part of it.
    if (auto checked = minecraft::check_launch_arguments(lists); !checked)
        return fail(fmt::format(fmt::runtime(message::stored_arguments_refused),
                                text_or(document, "id", instance.version),
                                checked.error().message));
    VARUNO_CHECK(append_expanded(args, lists.jvm, table, false));
    const std::string* main_class = json_text_member(document, "mainClass");
    if (!main_class) return fail(std::string(message::no_main_class));
    // The java launcher takes what stands before the class name as JVM options and what follows as
    // the game's arguments, so this must sit between the two lists. The name is passed without
    // filling placeholders.
    args.push_back(*main_class);
    VARUNO_CHECK(append_expanded(args, lists.game, table, true));

    // Added after the document's game arguments, directly from the instance's display settings, so
    // no placeholder is involved.
    args.insert(args.end(), {"--width", std::to_string(instance.display.width), "--height",
                             std::to_string(instance.display.height)});
    if (instance.display.fullscreen) args.push_back("--fullscreen");
    return args;
}

// Uses only the data root of `paths`; a failure comes back unchanged.
Result<std::filesystem::path> instance_natives_dir(const storage::StoragePaths& paths,
                                                   const instances::Instance& instance,
                                                   std::string_view name) {
    return minecraft::instance_natives_dir(paths.data_root, instance, name);
}

}  // namespace varuno::launch
