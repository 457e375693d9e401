#pragma once
// Exporting an instance's catalog mods as a modpack: the reviewed plan in Core's store and its
// saving to a file the user names.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "mods/packs/pack_export.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Checks every mod against the catalog without a lock, then stores the plan under the change
// lock if the mods did not change meanwhile. Blocking.
Result<mods::packs::ExportPlan> plan_pack_export(Core& core, std::string_view instance_id,
                                                 std::string_view name,
                                                 std::string_view pack_version);

// Writes a stored plan, still fresh and with the mods unchanged, to `target` under the change
// lock; answers the path as text. Blocking.
Result<std::string> write_mrpack(Core& core, std::string_view plan_id,
                                 const std::filesystem::path& target, bool accepted);

// The save dialog, then the writing; none when the dialog was closed. Blocking.
Result<std::optional<std::string>> save_pack_export_body(Core& core, AppHandle& app,
                                                         std::string_view plan_id, bool accepted);

// Attaches `plan_pack_export` and `save_pack_export`.
void register_pack_export_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
