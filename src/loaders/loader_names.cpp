#include "loaders/loader_names.hpp"

#include <fmt/format.h>

#include <vector>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "platform/safe_path.hpp"

namespace varuno::loaders {

using base::split_at;

namespace {

// Beside ASCII letters and digits: Maven coordinates, and loader versions (which may hold spaces).
constexpr std::string_view kMavenPunctuation = "+-._";
constexpr std::string_view kVersionPunctuation = "+-._ ";

}  // namespace

Status check_version_text(std::string_view text) {
    const bool ok = !text.empty() && text.size() <= kVersionTextLimit &&
                    base::only_ascii_alnum_or(text, kVersionPunctuation);
    if (!ok) return fail(std::string(message::bad_version_text));
    return {};
}

Result<std::string> version_path_segment(std::string_view text) {
    VARUNO_CHECK(check_version_text(text));
    if (text == "." || text == "..") return fail(std::string(message::bad_version_text));
    std::string out;
    for (char c : text) {
        // The unreserved characters stay; space and "+" are escaped.
        if (base::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_') {
            out += c;
        } else {
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return out;
}

Result<std::string> maven_path(std::string_view name) {
    const std::vector<std::string_view> parts = split_at(name, ':');
    bool ok = parts.size() == 3 || parts.size() == 4;
    for (std::string_view part : parts) {
        ok = ok && !part.empty() && base::only_ascii_alnum_or(part, kMavenPunctuation);
    }
    if (!ok) return fail(std::string(message::bad_maven_name));
    std::string group(parts[0]);
    for (char& c : group)
        if (c == '.') c = '/';
    std::string file = fmt::format("{}-{}", parts[1], parts[2]);
    if (parts.size() == 4) file += fmt::format("-{}", parts[3]);
    return fmt::format("{}/{}/{}/{}.jar", group, parts[1], parts[2], file);
}

std::string instance_loader(const instances::Instance& instance) {
    return instance.loader.empty() ? std::string(kind::vanilla) : instance.loader;
}

std::optional<std::string> instance_loader_version(const instances::Instance& instance) {
    return instance.loader_version;
}

Result<std::filesystem::path> loader_profile_path(const std::filesystem::path& data_root,
                                                  const instances::Instance& instance) {
    std::optional<std::string> loader_version = instance_loader_version(instance);
    if (!loader_version) return fail(std::string(message::no_loader_version));
    VARUNO_CHECK(check_version_text(*loader_version));
    VARUNO_CHECK(check_version_text(instance.version));
    const std::string loader = instance_loader(instance);
    if (loader == kind::optifine) loader_version->resize(std::min(loader_version->size(), kOptifineProfileKey));
    return platform::resolve_safe_path(
        data_root, fmt::format("versions/launcher-profiles/{}-{}-{}.json", loader, instance.version,
                               *loader_version));
}

}  // namespace varuno::loaders
