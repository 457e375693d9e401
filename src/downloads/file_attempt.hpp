#pragma once
// The two halves of bringing one file into place, shared by download_file and the batch: up to a
// verified part file (checked first, resumed, retried), and the rename of that file over its
// target. Between them a batch flushes verified files beside its running transfers.

#include <atomic>
#include <filesystem>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "downloads/hosts.hpp"
#include "downloads/job_control.hpp"
#include "platform/http.hpp"

namespace varuno::downloads {

// What a batch hears of one of its transfers.
class TransferWatch {
  public:
    virtual ~TransferWatch() = default;
    // Attempt `number` (from 1) of the file starts.
    virtual void attempt_started(int number) = 0;
    // Bytes of an answer came (its head or a piece of its body).
    virtual void heard() = 0;
    // The transfer waits on the network; it was held `held` of that by a pause, which is no
    // silence of the server.
    virtual void waiting(base::Clock::Duration held) = 0;
};

struct FetchRules {
    // Set by the caller to stop: the fetch then gives up at its next checkpoint, without
    // retrying, and keeps its part file for a later resume.
    const std::atomic<bool>* stop = nullptr;
    // Whether the fetch itself puts the part file on stable storage before verifying it. When
    // not, it only starts the write-back, and the placer calls sync_part_file.
    bool sync_part = true;
    TransferWatch* watch = nullptr;
};

struct FetchedPart {
    bool already_valid = false;    // the target was valid: nothing to place
    std::filesystem::path part{};  // else the verified part file
};

Result<FetchedPart> fetch_verified_part(platform::HttpClient& client, const DownloadItem& item,
                                        JobControl& control, FetchRules rules = {});

// Waits until a part file's data is on stable storage.
Status sync_part_file(const std::filesystem::path& part);

// Renames a verified part file, already on stable storage, over the target (a folder there is
// refused, never removed) and counts the file as done.
Status place_verified_part(const std::filesystem::path& part, const DownloadItem& item,
                           JobControl& control);

// wait_if_paused that also lets go, with the cancel sentence, once `stop` is set.
Status fetch_checkpoint(const JobControl& control, const std::atomic<bool>* stop);

}  // namespace varuno::downloads
