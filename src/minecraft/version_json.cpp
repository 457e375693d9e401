#include "minecraft/version_json.hpp"

#include <re2/re2.h>

#include <algorithm>

#include "base/json_member.hpp"
#include "platform/safe_path.hpp"
#include "platform/files.hpp"

namespace varuno::minecraft {

using base::json_member;
using base::json_text_member;

namespace {

// Release files are a few lines; anything longer is not one.
constexpr std::size_t kReleaseFileLimit = 64 * 1024;

// The value of KEY=value in a release file, without shell quotes.
std::string release_value(const std::filesystem::path& file, std::string_view key) {
    auto text = platform::read_whole_file(file, kReleaseFileLimit, "");
    if (!text) return {};
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=')
            continue;
        std::string_view value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return {};
}

// An unanchored search; a pattern the engine refuses fails with the engine's text.
Result<bool> pattern_found(const std::string& pattern, std::string_view text) {
    RE2::Options options;
    options.set_log_errors(false);
    RE2 re(pattern, options);
    if (!re.ok()) return fail(re.error());
    return RE2::PartialMatch(text, re);
}

Result<bool> rule_matches(const nlohmann::json& rule, std::string_view os_version) {
    if (const nlohmann::json* os = json_member(rule, "os")) {
        if (const std::string* name = json_text_member(*os, "name"); name && *name != kOsName)
            return false;
        if (const std::string* arch = json_text_member(*os, "arch")) {
            VARUNO_TRY(found, pattern_found(*arch, kOsArch));
            if (!found) return false;
        }
        if (const std::string* version = json_text_member(*os, "version")) {
            VARUNO_TRY(found, pattern_found(*version, os_version));
            if (!found) return false;
        }
    }
    if (const nlohmann::json* features = json_member(rule, "features");
        features && features->is_object()) {
        for (const auto& [name, on] : features->items()) {
            if (!on.is_boolean() || on.get<bool>()) return false;
        }
    }
    return true;
}

// Every occurrence of `token`, left to right; an inserted value is not searched again.
std::string replace_all(std::string text, std::string_view token, std::string_view value) {
    std::size_t at = text.find(token);
    if (at == std::string::npos) return text;
    std::string out;
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find(token, from)) {
        out.append(text, from, at - from);
        out += value;
        from = at + token.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace

std::string native_classifier(const std::string& pattern) {
    return replace_all(pattern, "${arch}", kNativesArch);
}

const std::string& os_version_text() {
    static const std::string text = [] {
        std::string v = release_value("/etc/os-release", "VERSION_ID");
        return v.empty() ? release_value("/etc/lsb-release", "DISTRIB_RELEASE") : v;
    }();
    return text;
}

bool is_unsigned_whole(const nlohmann::json& value) {
    return value.is_number_unsigned() ||
           (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

Result<bool> rules_allow(const nlohmann::json& item) {
    return rules_allow(item, os_version_text());
}

Result<bool> rules_allow(const nlohmann::json& item, std::string_view os_version) {
    const nlohmann::json* rules = json_member(item, "rules");
    if (!rules) return true;
    if (!rules->is_array()) return fail(std::string(message::bad_rules));
    bool allowed = false;
    for (const nlohmann::json& rule : *rules) {
        VARUNO_TRY(matches, rule_matches(rule, os_version));
        if (!matches) continue;
        const std::string* action = json_text_member(rule, "action");
        allowed = action && *action == "allow";
    }
    return allowed;
}

Result<std::vector<std::string>> expand_argument_values(const nlohmann::json& values) {
    if (!values.is_array()) return fail(std::string(message::bad_argument_form));
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const nlohmann::json& value : values) {
        if (value.is_string()) {
            out.push_back(value.get<std::string>());
            continue;
        }
        VARUNO_TRY(allowed, rules_allow(value));
        if (!allowed) continue;
        const nlohmann::json* given = json_member(value, "value");
        if (given && given->is_string()) {
            out.push_back(given->get<std::string>());
        } else if (given && given->is_array()) {
            for (const nlohmann::json& part : *given) {
                if (!part.is_string()) return fail(std::string(message::bad_argument));
                out.push_back(part.get<std::string>());
            }
        } else {
            return fail(std::string(message::bad_argument_form));
        }
    }
    return out;
}

Result<std::string> substitute_placeholders(const Placeholders& table, std::string_view argument) {
    // One pass over the template: a value is copied as it is and never searched again, so a path
    // or name holding "${...}" cannot pull in another value, whatever the table's order.
    const auto refused = [] { return fail(std::string(message::unsupported_placeholder)); };
    std::string text;
    text.reserve(argument.size());
    std::size_t from = 0;
    for (std::size_t at = argument.find("${"); at != std::string_view::npos;
         at = argument.find("${", from)) {
        const std::size_t close = argument.find('}', at + 2);
        if (close == std::string_view::npos) return refused();
        const std::string_view name = argument.substr(at + 2, close - at - 2);
        auto entry = std::find_if(table.begin(), table.end(),
                                  [&](const auto& e) { return e.first == name; });
        if (entry == table.end()) return refused();
        text.append(argument, from, at - from);
        text += entry->second;
        from = close + 1;
    }
    text.append(argument, from, std::string_view::npos);
    // A value may have brought a "${" in with it.
    if (text.find("${") != std::string::npos) return refused();
    return text;
}

Result<downloads::DownloadItem> read_download_entry(const std::filesystem::path& data_root,
                                                    std::string_view relative,
                                                    const nlohmann::json& entry) {
    // A null address: a file copied in by an import, with no source to fetch it from again.
    const nlohmann::json* url_value = json_member(entry, "url");
    const bool local_only = url_value && url_value->is_null();
    const std::string* url = json_text_member(entry, "url");
    if (!url && !local_only) return fail(std::string(message::no_url));
    const std::string* sha1 = json_text_member(entry, "sha1");
    if (!sha1) return fail(std::string(message::no_sha1));
    const nlohmann::json* size = json_member(entry, "size");
    if (!size || !is_unsigned_whole(*size)) return fail(std::string(message::no_size));
    VARUNO_TRY(path, platform::resolve_safe_path(data_root, relative));
    return downloads::DownloadItem{.url = url ? *url : std::string(),
                                   .path = std::move(path),
                                   .size = size->get<std::uint64_t>(),
                                   .checksum = {downloads::ChecksumKind::sha1, *sha1}};
}

Result<LibraryFiles> resolve_libraries(const std::filesystem::path& data_root,
                                       const VersionJson& document) {
    const nlohmann::json* libraries = json_member(document, "libraries");
    if (!libraries || !libraries->is_array()) return fail(std::string(message::no_libraries));
    LibraryFiles files;
    for (std::size_t index = 0; index < libraries->size(); ++index) {
        const nlohmann::json& library = (*libraries)[index];
        VARUNO_TRY(allowed, rules_allow(library));
        if (!allowed) continue;
        const nlohmann::json* downloads = json_member(library, "downloads");
        if (const nlohmann::json* artifact =
                downloads ? json_member(*downloads, "artifact") : nullptr) {
            const std::string* path = json_text_member(*artifact, "path");
            if (!path) return fail(std::string(message::no_library_path));
            VARUNO_TRY(item, read_download_entry(data_root, "libraries/" + *path, *artifact));
            files.classpath.push_back(item.path);
            files.classpath_sources.push_back(index);
            files.downloads.push_back(std::move(item));
        }
        const nlohmann::json* natives = json_member(library, "natives");
        const std::string* pattern = natives ? json_text_member(*natives, kOsName) : nullptr;
        if (!pattern) continue;
        const std::string classifier = native_classifier(*pattern);
        const nlohmann::json* classifiers =
            downloads ? json_member(*downloads, "classifiers") : nullptr;
        const nlohmann::json* entry = classifiers ? json_member(*classifiers, classifier) : nullptr;
        const std::string* path = entry ? json_text_member(*entry, "path") : nullptr;
        if (!path) return fail(std::string(message::no_native_path));
        VARUNO_TRY(item, read_download_entry(data_root, "libraries/" + *path, *entry));
        files.natives.push_back(item.path);
        files.downloads.push_back(std::move(item));
    }
    return files;
}

std::uint32_t read_java_major(const VersionJson& document) {
    const nlohmann::json* java = json_member(document, "javaVersion");
    const nlohmann::json* major = java ? json_member(*java, "majorVersion") : nullptr;
    if (!major || !is_unsigned_whole(*major)) return kDefaultJavaMajor;
    std::uint64_t value = major->get<std::uint64_t>();
    return value > UINT32_MAX ? kDefaultJavaMajor : static_cast<std::uint32_t>(value);
}

}  // namespace varuno::minecraft
