// The launch-argument rule: the game flags a file may not set (read as the game's option parser
// reads them), where a path may start, where the account's secrets may stand, and the JVM
// options of jvm_options.cpp.
#include "minecraft/launch_arguments.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/json_member.hpp"
#include "base/text.hpp"
#include "minecraft/jvm_options.hpp"

namespace varuno::minecraft {

namespace {

using base::json_member;

struct FlagValue {
    std::string_view flag;
    std::string_view placeholder;
};

// The flags whose value the launcher fills in, each with the placeholder that must follow it.
// The documents before 1.7 name the assets folder by the virtual one.
constexpr FlagValue kProtectedFlags[] = {
    {"--username", "${auth_player_name}"},
    {"--uuid", "${auth_uuid}"},
    {"--accessToken", "${auth_access_token}"},
    {"--session", "${auth_session}"},
    {"--gameDir", "${game_directory}"},
    {"--assetsDir", "${assets_root}"},
    {"--assetsDir", "${game_assets}"},
    {"--assetIndex", "${assets_index_name}"},
    {"--userProperties", "${user_properties}"},
    {"--clientId", "${clientid}"},
    {"--xuid", "${auth_xuid}"},
    {"--userType", "${user_type}"},
};
// The placeholders filled with the account's token, each with the one flag it may follow.
constexpr FlagValue kSecretFlags[] = {
    {"--accessToken", "${auth_access_token}"},
    {"--session", "${auth_session}"},
};
constexpr std::string_view kPositionalSecret = "${auth_session}";
// A server joined at start, or the game's traffic through a proxy; every flag that starts with
// the quick-play word joins a world or a server.
constexpr std::string_view kServerFlags[] = {"--server",    "--port",      "--proxyHost",
                                             "--proxyPort", "--proxyUser", "--proxyPass"};
constexpr std::string_view kQuickPlayFlag = "--quickPlay";

Status refuse(std::string_view sentence) {
    return fail(std::string(sentence));
}

// The name of the flag a word is, read as the game's option parser reads it: a long flag after
// two dashes or one, up to an '='.
std::optional<std::string_view> game_flag_name(std::string_view word) {
    if (!word.starts_with('-')) return std::nullopt;
    word.remove_prefix(word.starts_with("--") ? 2 : 1);
    const std::string_view name = word.substr(0, word.find('='));
    if (name.empty()) return std::nullopt;
    return name;
}

// The parser takes the whole name of a flag, or any abbreviation of it.
bool names_flag(std::string_view name, std::string_view flag) {
    return flag.substr(2).starts_with(name);
}

bool is_server_flag(std::string_view name) {
    return name.starts_with(kQuickPlayFlag.substr(2)) || names_flag(name, kQuickPlayFlag) ||
           std::ranges::any_of(kServerFlags,
                               [&](std::string_view flag) { return names_flag(name, flag); });
}

Status check_game_arguments(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const auto name = game_flag_name(argument);
        if (!name) continue;
        if (is_server_flag(*name)) return refuse(argument_sentence::server_or_proxy);
        bool protected_flag = false;
        bool followed = false;
        for (const auto& [flag, placeholder] : kProtectedFlags) {
            if (!names_flag(*name, flag)) continue;
            // Only the flag written whole, as documents write it, followed by its placeholder.
            protected_flag = true;
            followed = followed || (argument == flag && i + 1 < arguments.size() &&
                                    arguments[i + 1] == placeholder);
        }
        if (protected_flag && !followed) return refuse(argument_sentence::protected_flag);
    }
    return {};
}

// A game flag's value naming code to load (the older loaders' "--mods" takes files), joined
// with '=' or as the next argument.
Status check_game_files(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        const std::size_t equals =
            argument.starts_with('-') ? argument.find('=') : std::string::npos;
        const std::string_view value = equals == std::string::npos
                                           ? std::string_view(argument)
                                           : std::string_view(argument).substr(equals + 1);
        VARUNO_CHECK(check_named_files(value));
    }
    return {};
}

Status check_secret_places(const LaunchArguments& arguments) {
    if (std::ranges::any_of(arguments.jvm, holds_secret_placeholder))
        return refuse(argument_sentence::protected_flag);
    for (std::size_t i = 0; i < arguments.game.size(); ++i)
        if (holds_secret_placeholder(arguments.game[i]) &&
            !secret_in_its_place(arguments.game, i, arguments.whole_document_words))
            return refuse(argument_sentence::protected_flag);
    return {};
}

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

// Where a path may start inside an argument: after an option's '=' or ':', a list's ',' or ';',
// or a space, and behind any quotes and an option file's '@'.
bool starts_path(std::string_view argument, std::size_t slash) {
    std::size_t at = slash;
    while (at > 0 && (is_quote(argument[at - 1]) || argument[at - 1] == '@')) --at;
    if (at == 0) return true;
    return std::string_view("=:,; \t").find(argument[at - 1]) != std::string_view::npos;
}

// A path of the machine the file came from, or a way out of the launcher's folders.
bool names_outside_path(std::string_view argument) {
    if (argument.size() > kArgumentBytesLimit) return true;
    if (argument.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
        return true;
    if (argument.find("../") != std::string_view::npos ||
        argument.find("..\\") != std::string_view::npos)
        return true;
    for (std::size_t at = argument.find_first_of("/\\"); at != std::string_view::npos;
         at = argument.find_first_of("/\\", at + 1))
        if (starts_path(argument, at)) return true;
    return false;
}

Result<std::vector<std::string>> listed(const VersionJson& document, const char* kind) {
    const nlohmann::json* arguments = json_member(document, "arguments");
    const nlohmann::json* list = arguments ? json_member(*arguments, kind) : nullptr;
    if (!list || !list->is_array()) return std::vector<std::string>{};
    return expand_argument_values(*list);
}

}  // namespace

bool holds_secret_placeholder(std::string_view argument) {
    return std::ranges::any_of(kSecretFlags, [&](const FlagValue& secret) {
        return argument.find(secret.placeholder) != std::string_view::npos;
    });
}

bool secret_in_its_place(const std::vector<std::string>& game, std::size_t i,
                         std::size_t whole_document_words) {
    const std::string& argument = game[i];
    for (const auto& [flag, placeholder] : kSecretFlags)
        if (argument == placeholder && i > 0 && game[i - 1] == flag) return true;
    return argument == kPositionalSecret && i < whole_document_words &&
           std::none_of(game.begin(), game.begin() + static_cast<std::ptrdiff_t>(i),
                        [](const std::string& word) { return word.starts_with('-'); });
}

Status check_launch_arguments(const LaunchArguments& arguments) {
    VARUNO_CHECK(check_game_arguments(arguments.game));
    VARUNO_CHECK(check_secret_places(arguments));
    for (const auto* list : {&arguments.jvm, &arguments.game})
        for (const std::string& argument : *list)
            if (names_outside_path(argument)) return refuse(argument_sentence::absolute_path);
    VARUNO_CHECK(check_game_files(arguments.game));
    return check_jvm_arguments(arguments.jvm);
}

Result<LaunchArguments> own_launch_arguments(const VersionJson& document) {
    LaunchArguments own;
    VARUNO_TRY(jvm, listed(document, "jvm"));
    VARUNO_TRY(game, listed(document, "game"));
    own.jvm = std::move(jvm);
    if (const std::string* legacy = base::json_text_member(document, "minecraftArguments"))
        own.game = base::split_white_space(*legacy);
    // The older single text replaces the base's whole; a list is added after the base's.
    own.whole_document_words = own.game.size();
    own.game.insert(own.game.end(), game.begin(), game.end());
    return own;
}

}  // namespace varuno::minecraft
