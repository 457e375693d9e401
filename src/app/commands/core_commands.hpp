#pragma once
// The commands of the launcher's core: the snapshot, the licence notices and installing or
// repairing an instance.

namespace varuno::app {

class Dispatcher;

// `snapshot`, `open_license_notice`, `install_instance`, `repair_instance`.
void register_core_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
