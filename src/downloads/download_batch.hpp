#pragma once
// A whole list of files for one job, several at a time, with one shared progress.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "downloads/hosts.hpp"
#include "downloads/job_control.hpp"
#include "platform/http.hpp"

namespace varuno::downloads {

class JobManager;

// One job keeps at most this many requests, response streams and part files being written.
inline constexpr std::size_t kBatchInFlight = 6;
// When every running transfer has heard nothing from its server for this long, the job says
// that it waits for them, until the next byte comes.
inline constexpr std::chrono::seconds kSilentServers{10};
// The job shows how many files of the list are checked at most this often, and always the last
// count of the batch.
inline constexpr std::chrono::milliseconds kCheckedLineEvery{50};

// Brings every item into place as download_file does, starting them in list order. A verified
// file, still open, goes to a placer that puts it on stable storage and renames it, beside the
// transfers: with the other files waiting then, by one sync of their file system while the
// system has little else to write and its kernel reports write errors to such a sync, else
// through its own descriptor. The job shows how many of the list are checked. The first failure
// stops the batch: nothing more starts, the files still downloading give up at their next
// checkpoint and keep their part files, and that failure is the answer. Before it answers, failed
// or not, every folder that received a new name is synced once. Blocks the calling thread, which
// runs one of the transfers itself. `in_place`, when given, marks the items a check of this same
// run just found to be exactly the official file: they count as checked without a second look.
Status download_batch(std::vector<DownloadItem> items, platform::HttpClient& client,
                      JobControl& control, JobManager& jobs, std::string_view job_id,
                      std::vector<bool> in_place = {});

// Where batches read how many bytes the system holds unwritten before they sync a whole file
// system; null restores the system's own count. For tests, which cannot set the machine's.
using UnwrittenBytesSource = std::optional<std::uint64_t> (*)();
void set_unwritten_bytes_source(UnwrittenBytesSource source);

}  // namespace varuno::downloads
