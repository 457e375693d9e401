#pragma once
// Starting the launcher again in place of this process.

#include "base/result.hpp"

namespace varuno::app {

// Replaces this process with a fresh run of the same program and arguments. Our descriptors are
// close-on-exec, so the data-folder lock is released for the new run. Returns only on failure,
// with kRestartFailedSentence.
Status restart_current_process();

}  // namespace varuno::app
