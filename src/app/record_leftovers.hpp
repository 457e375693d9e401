#pragma once
// The fixed temporary files beside the launcher's checked records (the stored version documents,
// each server's confirmed build) that a killed write left: removed at the next start, and counted
// by storage cleanup while no work that could own one runs.

#include <filesystem>
#include <vector>

namespace varuno::app {

class Core;

// Those of every server whose start is not under way, and the version documents' while no job
// is active at all (any install or start may be storing one).
std::vector<std::filesystem::path> record_leftovers(Core& core);

// At start, before any job: every one of them.
void remove_record_leftovers(const Core& core);

}  // namespace varuno::app
