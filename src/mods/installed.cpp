#include "mods/installed.hpp"

#include <utility>

namespace varuno::mods {

Installed manual_install(std::string file_name, std::uint64_t bytes) {
    Installed mod;
    mod.title = file_name;
    mod.file_name = std::move(file_name);
    mod.version = std::string(kManualInstallVersion);
    mod.bytes = bytes;
    return mod;
}

}  // namespace varuno::mods
