#pragma once
// The dedicated-server commands that need no server process: addresses, creation, settings,
// the console buffer, the folder and the EULA page.

#include <string_view>

#include "base/result.hpp"
#include "servers/custom_jar/jar_review.hpp"
#include "servers/custom_jar/server_jar_entry.hpp"
#include "servers/server_record.hpp"
#include "servers/server_settings.hpp"

namespace varuno::app {

class AppHandle;
class Core;
class Dispatcher;

// The game's official EULA page.
inline constexpr std::string_view kMinecraftEulaUrl = "https://www.minecraft.net/eula";

// Each runs on the window's thread: the change lock is tried, never waited for.
Result<servers::LocalServer> create_server_body(Core& core, servers::ServerInput input);
Result<servers::ServerSettings> server_settings_body(Core& core, std::string_view id);
Result<servers::ServerSettings> save_server_settings_body(Core& core, std::string_view id,
                                                          const servers::Edit& edit);

// The picked JAR's review, or none when the dialog was closed.
Result<std::optional<servers::custom_jar::JarReview>> choose_server_jar_body(Core& core,
                                                                             AppHandle& app);
// A waiting review registered for the chosen Java, under the change lock.
Result<servers::custom_jar::Entry> import_server_jar_body(Core& core, std::string_view review_id,
                                                          bool confirmed, std::uint32_t java);

// `lan_addresses`, `create_server`, `server_settings`, `save_server_settings`, `server_console`,
// `open_server_folder`, `open_minecraft_eula`.
void register_server_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
