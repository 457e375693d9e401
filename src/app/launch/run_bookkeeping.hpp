#pragma once
// The run record and the play session of a game this launcher starts, as the launch and its
// exit waiter keep them. None of these stops a running game.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::app {

class Core;

// Writes the run record before the process starts; the marker argument goes first on the
// game's command line. A failure stops the launch.
Result<std::string> begin_run_record(Core& core, std::string_view run_id, std::string_view instance_id,
                                     const std::filesystem::path& java);
// Adds the started process to the record; a failure leaves the run-tracking notice.
void note_run_pid(Core& core, std::string_view run_id, pid_t pid);
// Moves the record to the archive; a failure leaves the run-tracking notice.
void close_run_record(Core& core, std::string_view run_id);

void open_play_session(const std::shared_ptr<Core>& core, std::string_view run_id, std::string_view instance_id);
void finish_play_session(Core& core, std::string_view run_id);

}  // namespace varuno::app
