#pragma once
// Run records and play sessions joined to Core: the running games, the monitoring map, the
// recovery count that holds back changes, and the recovery notice.
//
// The launch of a game calls, in order:
//   processes::write_run_record   before the process starts
//   processes::record_run_pid     right after (on failure: set_run_notice with its sentence)
//   start_play_session            once the run is in running_games
// and when the game has ended:
//   finish_play_session, archive_run_record
// Start-up (Core::create) calls recover_run_records, then recover_play_sessions, then
// remove_stale_natives.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "processes/run_records.hpp"

namespace varuno::app {

class Core;

// Replaces the recovery notice the snapshot shows; none empties it.
void set_run_notice(Core& core, std::optional<std::string> text);
// Finishes interrupted backup restores and mod installs through their services, when set.
Status recover_interrupted_work(Core& core);

// Moves the run's record to the archive; a failure becomes the archive notice.
void archive_run_record(Core& core, std::string_view run_id);

// Opens the run's play session now and starts its checkpoint thread, which holds Core only
// weakly and ends once the run has left running_games. Failures are dropped: the game runs
// whether or not its time can be stored.
void start_play_session(const std::shared_ptr<Core>& core, std::string_view run_id, std::string_view instance_id);

// The final checkpoint of a run whose game ended; failures are dropped.
void finish_play_session(Core& core, std::string_view run_id);

// Start-up: archives the runs whose game is gone and re-attaches the live ones (running games,
// monitoring, the job, the play session, one watcher thread each), then sets recovering_runs and
// the notices. Fails only when the runs folder cannot be made or listed.
Status recover_run_records(const std::shared_ptr<Core>& core);

// Start-up, after recover_run_records: running sessions whose run was not re-attached become
// interrupted.
Status recover_play_sessions(Core& core);

// What a watcher thread does once its re-attached game has ended: the play session, the natives
// folder, the job, the record and the maps, and for the last such run the follow-up recovery that
// was held back.
void finish_reattached_run(Core& core, const std::string& run_id, const std::string& instance_id);

// Removes the natives folder unpacked for one run: only that run's game used it. Failures are
// dropped; the next start removes what is left.
void remove_run_natives(const Core& core, const instances::Instance& instance,
                        std::string_view run_id);

}  // namespace varuno::app
