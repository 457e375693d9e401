#include "app/commands.hpp"

#include "app/commands/version_commands.hpp"
#include "app/dispatcher.hpp"
#include "app/snapshot.hpp"
#include "downloads/download_commands.hpp"
#include "downloads/prefetch.hpp"
#include "storage/storage_commands.hpp"
#include "storage/storage_panel_commands.hpp"
#include "updates/update_commands.hpp"

namespace varuno::app {

void register_commands(Dispatcher& dispatcher) {
    register_core_commands(dispatcher);
    updates::register_update_commands(dispatcher);
    storage::register_storage_commands(dispatcher);
    storage::register_storage_panel_commands(dispatcher);
    downloads::register_download_commands(dispatcher);
    downloads::register_prefetch_commands(dispatcher);
    register_version_commands(dispatcher);
}

}  // namespace varuno::app
