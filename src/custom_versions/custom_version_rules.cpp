#include "custom_versions/custom_version_rules.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "base/json_member.hpp"
#include "base/text.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "downloads/hosts.hpp"
#include "instances/lifecycle.hpp"
#include "loaders/loader_libraries.hpp"
#include "minecraft/launch_arguments.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::custom_versions {

namespace {

using base::json_at;
using nlohmann::json;

std::unexpected<Failure> refuse(std::string_view sentence) { return fail(std::string(sentence)); }

std::unexpected<Failure> refuse_naming(std::string_view sentence, std::string_view member) {
    return fail(fmt::format(fmt::runtime(sentence), member));
}

// Present with a value other than null.
bool given(const json& document, const char* member) { return !json_at(document, {member}).is_null(); }

bool is_label(const std::string& text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8_step(text, i);
        if (!step.valid || step.cp < 0x20 || (step.cp >= 0x7F && step.cp <= 0x9F)) return false;
        ++characters;
        i += step.length;
    }
    return characters >= 1 && characters <= kLabelLimit;
}

bool is_main_class(std::string_view text) {
    if (text.size() > kMainClassLimit) return false;
    for (std::string_view part : base::split_at(text, '.')) {
        if (part.empty()) return false;
        if (!base::only_ascii_alnum_or(part, "$_")) return false;
    }
    return true;
}

bool is_download_size(const json& size) {
    if (!size.is_number_integer()) return false;
    if (size.is_number_unsigned()) {
        const auto n = size.get<std::uint64_t>();
        return n >= 1 && n <= kDownloadSizeLimit;
    }
    const auto n = size.get<std::int64_t>();
    return n >= 1 && static_cast<std::uint64_t>(n) <= kDownloadSizeLimit;
}

// An allowed download address without a query or a fragment, which could carry credentials.
Status check_address(std::string_view url) {
    VARUNO_TRY(parsed, downloads::check_download_host(url));
    if (parsed.query || parsed.fragment || url.find_first_of("?#") != std::string_view::npos)
        return refuse(message::address_with_credentials);
    return {};
}

bool refused_game_argument(std::string_view argument) {
    const std::string_view name = argument.substr(0, argument.find('='));
    return std::ranges::find(kRefusedGameArguments, name) != std::ranges::end(kRefusedGameArguments) ||
           name.starts_with(kQuickPlayPrefix);
}

// Every value of the list, whatever its rules, after the checks of its kind.
Result<std::vector<std::string>> check_argument_list(const char* kind, const json& list) {
    if (!list.is_array()) return refuse(message::arguments_not_array);
    if (list.size() > kArgumentEntryLimit) return refuse(message::too_many_arguments);
    VARUNO_TRY(values, flatten_argument_values(list));
    if (std::string_view(kind) == "game") {
        for (const std::string& value : values)
            if (refused_game_argument(value)) return refuse(message::refused_game_argument);
    } else {
        VARUNO_CHECK(instances::check_jvm_argument(values));
    }
    return values;
}

}  // namespace

bool is_official_version_id(std::string_view id) {
    if (id.empty() || id.size() > kBaseIdLimit || id.starts_with(kCustomVersionPrefix)) return false;
    return base::only_ascii_alnum_or(id, " -._");
}

Result<minecraft::VersionJson> reduce_full_version_json(minecraft::VersionJson document,
                                                        const minecraft::VersionJson& base) {
    if (!document.is_object() || !json_at(base, {"id"}).is_string()) return refuse(message::full_document_form);
    for (const char* member : {"downloads", "assetIndex", "assets", "javaVersion", "logging", "complianceLevel"}) {
        if (json_at(document, {member}) != json_at(base, {member}))
            return refuse_naming(message::full_member_differs, member);
        document.erase(member);
    }
    if (json_at(document, {"minecraftArguments"}) != json_at(base, {"minecraftArguments"}))
        return refuse(message::legacy_arguments_changed);
    document.erase("minecraftArguments");

    for (const char* kind : {"game", "jvm"}) {
        const json& official = json_at(base, {"arguments", kind});
        const json& own = json_at(document, {"arguments", kind});
        if (official.is_null() && own.is_null()) continue;
        if (!official.is_array()) return refuse(message::official_arguments_form);
        if (!own.is_array()) return refuse(message::full_arguments_missing);
        if (own.size() < official.size() || !std::equal(official.begin(), official.end(), own.begin()))
            return refuse(message::official_arguments_kept);
        json added(own.begin() + static_cast<std::ptrdiff_t>(official.size()), own.end());
        document["arguments"][kind] = std::move(added);
    }
    document.erase("jar");
    document["inheritsFrom"] = base["id"];
    return check_custom_version_json(std::move(document));
}

Result<minecraft::VersionJson> check_custom_version_json(minecraft::VersionJson document) {
    const json& id = json_at(document, {"id"});
    if (!id.is_string()) return refuse(message::no_label);
    if (!is_label(id.get_ref<const std::string&>())) return refuse(message::bad_label);
    const json& base = json_at(document, {"inheritsFrom"});
    if (!base.is_string()) return refuse(message::no_base);
    if (!is_official_version_id(base.get_ref<const std::string&>())) return refuse(message::bad_base);
    for (const char* member : {"jar", "downloads", "minecraftArguments", "assetIndex", "javaVersion"})
        if (given(document, member)) return refuse_naming(message::member_not_imported, member);

    json libraries = json::array();
    if (document.is_object() && document.contains("libraries")) libraries = std::move(document["libraries"]);
    if (!libraries.is_array() || libraries.size() > kLibraryLimit) return refuse(message::too_many_libraries);
    for (const json& library : libraries) {
        const json& name = json_at(library, {"name"});
        if (!name.is_string() || name.get_ref<const std::string&>().empty() ||
            name.get_ref<const std::string&>().size() > kLibraryNameLimit)
            return refuse(message::bad_library);
        const json& downloads = json_at(library, {"downloads"});
        if (!downloads.is_null() && !downloads.is_object()) return refuse(message::bad_library_downloads);
    }

    json normalised = {{"id", std::move(document["id"])},
                       {"inheritsFrom", std::move(document["inheritsFrom"])},
                       {"libraries", std::move(libraries)}};
    const json& main_class = json_at(document, {"mainClass"});
    if (main_class.is_string()) {
        if (!is_main_class(main_class.get_ref<const std::string&>())) return refuse(message::bad_main_class);
        normalised["mainClass"] = main_class;
    }
    minecraft::LaunchArguments added;
    added.whole_document_words = 0;
    for (const char* kind : {"game", "jvm"}) {
        const json& list = json_at(document, {"arguments", kind});
        if (list.is_null()) continue;
        VARUNO_TRY(values, check_argument_list(kind, list));
        (std::string_view(kind) == "game" ? added.game : added.jvm) = std::move(values);
        normalised["arguments"][kind] = list;
    }
    // What every file's launch arguments pass, the official import's included.
    VARUNO_CHECK(minecraft::check_launch_arguments(added));
    return normalised;
}

Result<std::vector<std::string>> flatten_argument_values(const nlohmann::json& entries) {
    std::vector<std::string> values;
    for (const json& entry : entries) {
        if (entry.is_string()) {
            values.push_back(entry.get<std::string>());
            continue;
        }
        if (!json_at(entry, {"rules"}).is_array()) return refuse(message::bad_conditional_argument);
        const json& value = json_at(entry, {"value"});
        if (value.is_string()) {
            values.push_back(value.get<std::string>());
        } else if (value.is_array()) {
            for (const json& item : value) {
                if (!item.is_string()) return refuse(message::argument_not_text);
                values.push_back(item.get<std::string>());
            }
        } else {
            return refuse(message::argument_value_missing);
        }
    }
    if (values.size() > kArgumentStringLimit) return refuse(message::arguments_too_large);
    for (const std::string& value : values)
        if (value.size() > kArgumentBytesLimit || value.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos)
            return refuse(message::arguments_too_large);
    return values;
}

Status check_library_sources(minecraft::VersionJson& document) {
    for (json& library : document["libraries"]) {
        if (json_at(library, {"url"}).is_null()) library["url"] = loaders::kDefaultLibraryBase;
        const json& url = library["url"];
        if (!url.is_string()) return refuse(message::bad_library_source);
        VARUNO_CHECK(check_address(url.get_ref<const std::string&>()));
    }
    return {};
}

Status check_library_downloads(const std::filesystem::path& data_root, const minecraft::VersionJson& document) {
    const json& libraries = json_at(document, {"libraries"});
    if (!libraries.is_array()) return refuse(message::no_library_list);
    for (const json& library : libraries) {
        const json& downloads = json_at(library, {"downloads"});
        if (!downloads.is_object()) return refuse(message::no_official_downloads);
        std::vector<const json*> entries;
        if (downloads.contains("artifact")) entries.push_back(&downloads["artifact"]);
        const json& classifiers = json_at(downloads, {"classifiers"});
        if (classifiers.is_object())
            for (const json& entry : classifiers) entries.push_back(&entry);  // keys in ascending order
        if (entries.empty()) return refuse(message::no_library_files);
        for (const json* entry : entries) {
            const json& url = json_at(*entry, {"url"});
            if (!url.is_string()) return refuse(message::no_download_url);
            VARUNO_CHECK(check_address(url.get_ref<const std::string&>()));
            const json& path = json_at(*entry, {"path"});
            if (!path.is_string()) return refuse(message::no_library_path);
            VARUNO_TRY(joined, platform::resolve_safe_path(data_root, "libraries/" + path.get<std::string>()));
            (void)joined;
            const json& sha1 = json_at(*entry, {"sha1"});
            if (!sha1.is_string()) return refuse(message::no_sha1);
            if (!platform::is_digest_hex(platform::HashKind::sha1,
                                         sha1.get_ref<const std::string&>()) ||
                !is_download_size(json_at(*entry, {"size"})))
                return refuse(message::bad_size_or_sha1);
        }
    }
    return {};
}

}  // namespace varuno::custom_versions
