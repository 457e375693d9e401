#pragma once
// The temporary files beside the launcher's records that a killed write left: the fixed names of
// its checked records (the stored version documents, each server's confirmed build) and the
// fresh hidden names of its atomic writes in the folders only it writes to (backups, runs and
// each instance's own folder around its game folder). Removed at the next start, and counted by
// storage cleanup while no work that could own one runs.

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace varuno::app {

class Core;

// An atomic write lives for milliseconds: one older than this has lost its writer, whatever runs.
inline constexpr std::chrono::minutes kAbandonedWriteAge{10};

// The atomic writes' temporaries in the launcher's record folders under `data_root`; with
// `older_than`, only those last changed before it.
std::vector<std::filesystem::path> atomic_write_leftovers(
    const std::filesystem::path& data_root,
    std::optional<std::filesystem::file_time_type> older_than = std::nullopt);

// Those of every server whose start is not under way, and the version documents' while no job
// is active at all (any install or start may be storing one).
std::vector<std::filesystem::path> record_leftovers(Core& core);

// At start, before any job: every one of them.
void remove_record_leftovers(const Core& core);
// At start, before any record is written again: every atomic write's temporary.
void remove_atomic_write_leftovers(const Core& core);

}  // namespace varuno::app
