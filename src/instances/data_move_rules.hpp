#pragma once
// What moving the data root needs of the instance rules: the share links to leave out of the
// copy and make again at the new place, and the stored paths that point into the old root.

#include "storage/data_move.hpp"

namespace varuno::instances {

storage::MoveInstanceRules data_move_rules();

}  // namespace varuno::instances
