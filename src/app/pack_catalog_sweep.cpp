#include "app/pack_catalog_sweep.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core.hpp"
#include "mods/mods_folder.hpp"
#include "platform/safe_path.hpp"
#include "storage/storage_cleanup.hpp"

namespace varuno::app {

void sweep_catalog_packs(Core& core) {
    auto folder = platform::resolve_safe_path(core.data_root(), storage::kPackCatalogFolder);
    if (!folder) return;
    auto names = mods::list_folder_names(*folder);
    if (!names) return;
    std::vector<std::filesystem::path> left;
    for (const std::string& name : *names)
        if (storage::is_catalog_pack_name(name)) left.push_back(*folder / name);
    if (left.empty()) return;
    core.side_work.spawn_blocking([left = std::move(left)](const std::atomic<bool>& stopping) {
        for (const auto& path : left) {
            if (stopping.load()) return;
            ::unlink(path.c_str());
        }
    });
}

}  // namespace varuno::app
