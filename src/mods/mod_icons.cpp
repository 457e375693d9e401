#include "mods/mod_icons.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "base/text.hpp"
#include "instances/instance_store.hpp"
#include "mods/jar_metadata.hpp"
#include "mods/mods_folder.hpp"
#include "platform/base64.hpp"
#include "platform/png.hpp"
#include "platform/safe_path.hpp"
#include "platform/zip.hpp"

namespace varuno::mods {

namespace {

constexpr std::string_view kPreferredIconSize = "128";
constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// The entry the descriptor names: a text, or from a size map the "128" entry, else the smallest
// key.
std::optional<std::string> icon_entry_name(const nlohmann::json& descriptor) {
    if (!descriptor.is_object()) return std::nullopt;
    auto icon = descriptor.find("icon");
    if (icon == descriptor.end()) return std::nullopt;
    const nlohmann::json* named = &*icon;
    if (icon->is_object()) {
        if (icon->empty()) return std::nullopt;
        auto preferred = icon->find(kPreferredIconSize);
        named =
            preferred != icon->end() ? &*preferred : &icon->begin().value();  // keys in byte order
    }
    if (!named->is_string()) return std::nullopt;
    return named->get<std::string>();
}

bool safe_entry_name(std::string_view name) {
    if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos)
        return false;
    for (std::string_view part : base::split_at(name, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

bool acceptable_icon(std::string_view bytes) {
    if (bytes.size() < kMinJarIconBytes || bytes.size() > kMaxJarIconBytes) return false;
    auto header = platform::png_header(bytes);
    return header && header->width >= 1 && header->width <= kMaxJarIconPixels &&
           header->height >= 1 && header->height <= kMaxJarIconPixels;
}

void add_catalog_icons(const catalog::CatalogClient& client, std::span<const std::string> group,
                       nlohmann::json& icons) {
    const std::string ids = record::write(std::vector<std::string>(group.begin(), group.end()));
    auto projects = catalog::modrinth_get_api<std::vector<catalog::IconProject>>(
        client, "/v2/projects", {{"ids", ids}});
    if (!projects) return;  // this group goes without icons
    for (const catalog::IconProject& project : *projects) {
        if (!project.icon_url || std::ranges::find(group, project.id) == group.end()) continue;
        if (auto address = catalog::is_catalog_cdn_url(client.site, *project.icon_url))
            icons[project.id] = *address;
    }
}

}  // namespace

Result<std::vector<std::pair<std::string, std::filesystem::path>>> mod_icon_paths(
    std::span<const Installed> inventory, const std::filesystem::path& mods_folder) {
    std::vector<std::pair<std::string, std::filesystem::path>> local;
    for (const Installed& mod : inventory) {
        if (mod.project_id) continue;
        VARUNO_TRY(path, platform::resolve_safe_path(mods_folder, mod.file_name));
        local.emplace_back(mod.file_name, std::move(path));
    }
    return local;
}

std::optional<std::string> read_jar_icon(const std::filesystem::path& jar) {
    auto archive = platform::open_zip_file(jar);
    if (!archive) return std::nullopt;
    auto descriptor_index = platform::find_zip_entry(archive->get(), kFabricDescriptorEntry);
    if (!descriptor_index) return std::nullopt;
    auto descriptor = read_fabric_descriptor(archive->get(), *descriptor_index);
    if (!descriptor) return std::nullopt;
    auto name = icon_entry_name(*descriptor);
    if (!name || !safe_entry_name(*name)) return std::nullopt;
    auto index = platform::find_zip_entry(archive->get(), *name);
    if (!index) return std::nullopt;
    auto bytes = platform::read_zip_entry_prefix(archive->get(), *index, kMaxJarIconBytes + 1);
    if (!bytes || !acceptable_icon(*bytes)) return std::nullopt;
    return std::string(kPngDataUrlPrefix) + platform::base64_encode(*bytes);
}

Result<nlohmann::json> collect_mod_icons(const storage::StoragePaths& paths,
                                         std::string_view instance_id,
                                         const catalog::CatalogClient& client) {
    VARUNO_TRY(inventory, installed_mod_files(paths, instance_id));
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    VARUNO_TRY(folder, resolve_mods_folder(paths, instance));

    nlohmann::json icons = nlohmann::json::object();
    VARUNO_TRY(local, mod_icon_paths(inventory, folder));
    for (const auto& [file_name, path] : local)
        if (auto icon = read_jar_icon(path))
            icons[std::string(kLocalIconKeyPrefix) + listed_entry_key(file_name)] = *icon;

    std::set<std::string> project_ids;  // sorted by bytes, each once
    for (const Installed& mod : inventory)
        if (mod.project_id) project_ids.insert(*mod.project_id);
    const std::vector<std::string> ids(project_ids.begin(), project_ids.end());
    for (std::size_t start = 0; start < ids.size(); start += kIconGroupSize) {
        const std::span<const std::string> group(ids.data() + start,
                                                 std::min(kIconGroupSize, ids.size() - start));
        for (const std::string& id : group) VARUNO_CHECK(catalog::validate_modrinth_id(id));
        add_catalog_icons(client, group, icons);
    }
    return icons;
}

}  // namespace varuno::mods
