#pragma once
// The worlds, region map and screenshots commands: they find the instance's shared folder and
// hand it to the worlds and screenshots areas.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace varuno::app {

class AppHandle;
class Core;
class Dispatcher;

// The real folder `folder` ("saves", "screenshots") of a stored instance, through its data
// environment and shares. The one place these commands learn where an instance keeps its data.
Result<std::filesystem::path> instance_shared_folder(const Core& core, std::string_view id, std::string_view folder);

// Saves a copy of one screenshot where the save dialog of `app` points: false when cancelled.
Result<bool> export_screenshot_body(const Core& core, AppHandle& app, std::string_view id, std::string_view name);

void register_world_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
