#include "app/launch/run_bookkeeping.hpp"

#include "app/core.hpp"

namespace varuno::app {

// Run records and play sessions are kept by their own module; until it is joined here a run
// carries only its marker.
Result<std::string> begin_run_record(Core&, std::string_view run_id, std::string_view,
                                     const std::filesystem::path&) {
    return "-Dvaruno.run=" + std::string(run_id);
}

void note_run_pid(Core&, std::string_view, pid_t) {}
void close_run_record(Core&, std::string_view) {}
void open_play_session(const std::shared_ptr<Core>&, std::string_view, std::string_view) {}
void finish_play_session(Core&, std::string_view) {}

}  // namespace varuno::app
