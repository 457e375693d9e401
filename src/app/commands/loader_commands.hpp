#pragma once
// The loader commands: the versions of a loader, the OptiFine installer chosen and imported, and
// a loader's website.

#include <optional>
#include <string_view>

#include "app/app_handle.hpp"

#include "loaders/loader_versions.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

inline constexpr std::string_view kChooseOptifineTitle = "공식 OptiFine 설치 JAR 선택";

// Asks for an OptiFine installer and imports it under the file-operation lock; none when the
// dialog was cancelled.
Result<std::optional<loaders::LoaderVersion>> choose_optifine_body(Core& core, AppHandle& app);

// Attaches `list_loader_versions`, `choose_optifine` and `open_loader_website`.
void register_loader_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
