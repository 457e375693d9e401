#include "loaders/merge_profile.hpp"

#include <fmt/format.h>

#include <unordered_set>

#include "base/json_member.hpp"
#include "base/text.hpp"

namespace varuno::loaders {

using base::json_at;

namespace {

std::string_view nth_part(std::string_view name, std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) return {};
        name.remove_prefix(colon + 1);
    }
    return name.substr(0, name.find(':'));
}

bool keep_unshadowed_library(const nlohmann::json& library,
                             const std::unordered_set<std::string>& loader_keys) {
    return !loader_keys.contains(library_key(library));
}

// The base's game arguments of the older format, one entry per word.
nlohmann::json split_game_arguments(const nlohmann::json& text) {
    nlohmann::json out = nlohmann::json::array();
    if (!text.is_string()) return out;
    for (std::string& word : base::split_white_space(text.get_ref<const std::string&>()))
        out.push_back(std::move(word));
    return out;
}

}  // namespace

std::string library_key(const nlohmann::json& library) {
    const nlohmann::json& name = json_at(library, {"name"});
    if (!name.is_string()) return "::";
    const std::string_view text = name.get_ref<const std::string&>();
    return fmt::format("{}:{}:{}", nth_part(text, 0), nth_part(text, 1), nth_part(text, 3));
}

Result<minecraft::VersionJson> merge_version_json(minecraft::VersionJson base,
                                                  minecraft::VersionJson loader) {
    if (json_at(loader, {"inheritsFrom"}) != json_at(base, {"id"}))
        return fail(std::string(message::other_game_version));
    const nlohmann::json& loader_libraries = json_at(loader, {"libraries"});
    if (!loader_libraries.is_array()) return fail(std::string(message::no_loader_libraries));
    std::unordered_set<std::string> loader_keys;
    for (const nlohmann::json& library : loader_libraries) loader_keys.insert(library_key(library));
    if (!json_at(base, {"libraries"}).is_array()) return fail(std::string(message::no_base_libraries));

    const nlohmann::json& loader_arguments = json_at(loader, {"arguments"});
    const nlohmann::json& loader_game_arguments = json_at(loader, {"minecraftArguments"});
    const bool changes_arguments = loader_game_arguments.is_string() ||
                                   json_at(loader_arguments, {"game"}).is_array() ||
                                   json_at(loader_arguments, {"jvm"}).is_array();
    const nlohmann::json& base_arguments = json_at(base, {"arguments"});
    if (changes_arguments && !base_arguments.is_object() && !base_arguments.is_null())
        return fail(std::string(message::base_arguments_malformed));

    nlohmann::json libraries = nlohmann::json::array();
    for (nlohmann::json& library : base["libraries"])
        if (keep_unshadowed_library(library, loader_keys)) libraries.push_back(std::move(library));
    for (nlohmann::json& library : loader["libraries"]) libraries.push_back(std::move(library));
    base["libraries"] = std::move(libraries);

    for (const char* name : {"mainClass", "id", "type"}) {
        const nlohmann::json& value = json_at(loader, {name});
        if (!value.is_null()) base[name] = value;
    }

    if (loader_game_arguments.is_string()) {
        base["minecraftArguments"] = loader_game_arguments;
        if (base.contains("arguments") && base["arguments"].is_object()) base["arguments"].erase("game");
    }

    for (const char* name : {"game", "jvm"}) {
        const nlohmann::json& added = json_at(loader_arguments, {name});
        if (!added.is_array()) continue;
        nlohmann::json list;
        const nlohmann::json& existing = json_at(base, {"arguments", name});
        if (existing.is_array()) {
            list = existing;
        } else if (std::string_view(name) == "jvm") {
            list = {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"};
        } else {
            list = split_game_arguments(json_at(base, {"minecraftArguments"}));
        }
        for (const nlohmann::json& entry : added) list.push_back(entry);
        base["arguments"][name] = std::move(list);
    }
    return base;
}

}  // namespace varuno::loaders
