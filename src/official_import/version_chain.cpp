#include "official_import/version_chain.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/ascii.hpp"
#include "base/failure_text.hpp"
#include "base/outside_json.hpp"
#include "loaders/merge_profile.hpp"
#include "minecraft/launch_arguments.hpp"
#include "minecraft/version_json.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/picked_file.hpp"
#include "platform/safe_path.hpp"

namespace varuno::official_import {

namespace {

constexpr std::string_view kLibraryPathArgument = "-Djava.library.path=${natives_directory}";
constexpr std::string_view kClassPathPlaceholder = "${classpath}";

bool is_class_name_part(std::string_view part) {
    return !part.empty() && base::only_ascii_alnum_or(part, "$_");
}

Status check_main_class(const nlohmann::json& document) {
    auto found = document.find("mainClass");
    if (found == document.end() || !found->is_string())
        return fail(std::string(sentence::no_main_class));
    const std::string& main_class = found->get_ref<const std::string&>();
    if (main_class.size() > kMainClassLimit) return fail(std::string(sentence::bad_main_class));
    std::string_view rest = main_class;
    for (;;) {
        const std::size_t dot = rest.find('.');
        if (!is_class_name_part(rest.substr(0, dot)))
            return fail(std::string(sentence::bad_main_class));
        if (dot == std::string_view::npos) return {};
        rest.remove_prefix(dot + 1);
    }
}

const nlohmann::json* argument_list(const nlohmann::json& document, const char* name) {
    auto arguments = document.find("arguments");
    if (arguments == document.end() || !arguments->is_object()) return nullptr;
    auto list = arguments->find(name);
    return list != arguments->end() && list->is_array() ? &*list : nullptr;
}

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::vector<std::string> split_white_space(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_space(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && !is_space(text[at])) ++at;
        if (at > start) words.emplace_back(text.substr(start, at - start));
    }
    return words;
}

Result<std::vector<std::string>> game_arguments(const nlohmann::json& document) {
    if (const nlohmann::json* list = argument_list(document, "game"))
        return minecraft::expand_argument_values(*list);
    auto legacy = document.find("minecraftArguments");
    if (legacy == document.end() || !legacy->is_string())
        return fail(std::string(sentence::no_arguments));
    return split_white_space(legacy->get_ref<const std::string&>());
}

// A document that is not there asks for the installation; one that is there says why it could
// not be read.
Failure unreadable_version(const std::filesystem::path& path, const std::string& id,
                           const Failure& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return Failure(std::string(sentence::version_missing));
    return Failure(fmt::format(fmt::runtime(sentence::version_unreadable),
                               "versions/" + id + "/" + id + ".json", why.message));
}

}  // namespace

bool is_import_version_name(std::string_view id) {
    return !id.empty() && id.size() <= kVersionNameLimit && id != "." && id != ".." &&
           base::only_ascii_alnum_or(id, " -._");
}

Status check_import_version_name(std::string_view id) {
    if (!is_import_version_name(id)) return fail(std::string(sentence::bad_version_name));
    return {};
}

Result<std::filesystem::path> version_json_path(const std::filesystem::path& folder,
                                                std::string_view id) {
    VARUNO_CHECK(check_import_version_name(id));
    const std::string name(id);
    return platform::resolve_safe_path(folder, "versions/" + name + "/" + name + ".json");
}

Result<ImportJson> read_import_json(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return fail(base::told(base::Trouble::read, name, Failure(os_error_text(errno))));
    if (S_ISLNK(st.st_mode)) return fail(std::string(sentence::link_refused));
    if (!S_ISREG(st.st_mode)) return fail(std::string(sentence::no_json_file));
    VARUNO_TRY(opened,
               base::told(base::Trouble::read, name,
                          platform::open_regular_file(path, sentence::no_json_file, O_NOFOLLOW)));
    VARUNO_TRY(bytes, base::told(base::Trouble::read, name,
                                 platform::read_fd_whole(opened.fd.get(), kImportJsonLimit,
                                                         sentence::json_too_large)));
    VARUNO_TRY(document, record::read_outside_json(bytes, sentence::json_unreadable));
    return ImportJson{std::move(document), platform::digest_hex(platform::HashKind::sha256, bytes)};
}

Result<ResolvedVersion> resolve_import_version_chain(const std::filesystem::path& root,
                                                     const std::string& id,
                                                     std::set<std::string>& visited,
                                                     std::vector<SourceFile>& sources,
                                                     const ImportJsonReader& reader) {
    if (visited.size() >= kChainLimit || visited.contains(id))
        return fail(std::string(sentence::chain_cycle));
    visited.insert(id);
    VARUNO_TRY(path, version_json_path(root, id));
    auto read = reader ? reader(path) : read_import_json(path);
    if (!read) return fail(unreadable_version(path, id, read.error()));
    nlohmann::json& document = read->document;
    auto own_id = document.find("id");
    if (!document.is_object() || own_id == document.end() || !own_id->is_string() || *own_id != id)
        return fail(std::string(sentence::id_differs));
    sources.push_back({path, read->sha256});
    if (!document.contains("libraries") || document["libraries"].is_null())
        document["libraries"] = nlohmann::json::array();

    auto text_of = [&](const char* name) -> std::optional<std::string> {
        auto found = document.find(name);
        if (found == document.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    const std::optional<std::string> parent = text_of("inheritsFrom");
    const std::optional<std::string> jar = text_of("jar");
    if (!parent) return ResolvedVersion{id, std::move(document), jar.value_or(id)};

    VARUNO_TRY(resolved, resolve_import_version_chain(root, *parent, visited, sources, reader));
    VARUNO_TRY(merged, loaders::merge_version_json(std::move(resolved.json), std::move(document)));
    return ResolvedVersion{std::move(resolved.base), std::move(merged), jar.value_or(resolved.jar)};
}

Status validate_import_arguments(nlohmann::json& document) {
    VARUNO_CHECK(check_main_class(document));
    minecraft::LaunchArguments arguments;
    VARUNO_TRY(game, game_arguments(document));
    arguments.game = std::move(game);
    if (const nlohmann::json* list = argument_list(document, "jvm")) {
        VARUNO_TRY(expanded, minecraft::expand_argument_values(*list));
        arguments.jvm = std::move(expanded);
    } else {
        arguments.jvm = {std::string(kLibraryPathArgument), "-cp",
                         std::string(kClassPathPlaceholder)};
    }
    VARUNO_CHECK(minecraft::check_launch_arguments(arguments));
    if (arguments.game.size() + arguments.jvm.size() > kArgumentLimit)
        return fail(std::string(sentence::too_many_arguments));
    document["arguments"] = nlohmann::json{{"game", std::move(arguments.game)},
                                           {"jvm", std::move(arguments.jvm)}};
    document.erase("minecraftArguments");
    return {};
}

}  // namespace varuno::official_import
