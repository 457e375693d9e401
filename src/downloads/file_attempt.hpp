#pragma once
// The two halves of bringing one file into place, shared by download_file and the batch: the
// existing target checked first, then one part file opened once, resumed, written and hashed as
// the bytes come, retried; then that same open file synced and renamed over the target. Between
// them a batch hands the open file to a placer, so its transfers never wait for the disk. The
// folders that received new names are noted for the caller, which syncs each of them once when
// its batch ends.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "downloads/hosts.hpp"
#include "downloads/job_control.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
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

// Folders whose entries changed: a file renamed into one, a folder made inside one. A file's own
// sync does not cover its name, so a crash could lose it until the folder is synced too. Used by
// one thread at a time.
class NewNames {
  public:
    void add(const std::filesystem::path& folder) {
        if (!folder.empty()) folders_.insert(folder.native());
    }
    void take(NewNames&& other) { folders_.merge(other.folders_); }
    const std::unordered_set<std::string>& folders() const { return folders_; }

  private:
    std::unordered_set<std::string> folders_;
};

struct FetchRules {
    // Set by the caller to stop: the fetch then gives up at its next checkpoint, without
    // retrying, and keeps its part file for a later resume.
    const std::atomic<bool>* stop = nullptr;
    // Whether the fetch itself puts the part file's data on stable storage. When not, it only
    // starts the write-back, and the one who places the file syncs it.
    bool sync_part = true;
    TransferWatch* watch = nullptr;
    // The batch's hosts already accepted; without it every address is parsed.
    AcceptedHosts* hosts = nullptr;
    // Where the fetch notes the folders it made (required).
    NewNames* names = nullptr;
    // The target was just found to be exactly the official file: it is not looked at again.
    bool in_place = false;
};

// The part file of one target, open from the preparation until it is renamed into place or
// given up. Its bytes are hashed as they are written, so the finished file is never read back,
// and the descriptor written is the one synced.
class PartFile {
  public:
    // Opened for reading and writing without following a link and without waiting on a pipe;
    // created when missing, and its folder with it (noted in `names`).
    static Result<PartFile> open(const std::filesystem::path& path, ChecksumKind kind,
                                 NewNames& names);

    const std::filesystem::path& path() const { return path_; }
    // Its length, to resume from. When the digest does not describe the bytes there (bytes left
    // by an earlier run, a write that failed half way), they are hashed again from the start.
    Result<std::uint64_t> length();
    // Empty again, to be written from the start.
    Status restart();
    // Its bytes can never become the file: they go, and so does the part file itself if no
    // answer fills it again before the fetch gives up.
    Status discard();
    // A server's answer is being written into it: it is a point to resume from.
    void answered() { keep_ = true; }
    Status append(std::string_view piece);
    // Whether its bytes are exactly the item's: the official size and digest.
    bool matches(const DownloadItem& item);
    // Lets the disk start on its data without waiting.
    void start_write_back();
    // Its data on stable storage, then the descriptor closed (at once when its fetch synced it).
    Status sync_and_close();
    // Closed after a sync of its whole file system put it on stable storage.
    Status close_synced();
    // The file system it is on.
    dev_t device() const { return device_; }
    // The fetch gives up: the part file stays for a later resume only when an answer was
    // written into it (or an earlier run left bytes there). Its length when it stays, else 0.
    std::uint64_t give_up();

  private:
    PartFile(std::filesystem::path path, platform::UniqueFd fd, ChecksumKind kind);

    std::filesystem::path path_;
    platform::UniqueFd fd_;
    ChecksumKind kind_;
    platform::Hasher hasher_;
    // How many bytes of the file the digest has taken in; none when it describes no prefix.
    std::optional<std::uint64_t> hashed_;
    std::uint64_t written_back_ = 0;  // the bytes before it are on their way to the disk
    dev_t device_ = 0;
    bool keep_ = false;
};

// Up to a verified part file, still open: checked first, resumed, retried. None when the target
// already was the official file (counted as done, no request made).
Result<std::optional<PartFile>> fetch_verified_part(platform::HttpClient& client,
                                                    const DownloadItem& item, JobControl& control,
                                                    FetchRules rules);

// Makes the empty part file of an item whose target is missing, and its folder, ahead of its
// fetch: new files made in one run cost the disk far less than new files made one by one
// between syncs. False when nothing was made (the target or a part file is there, the item is
// not fetched, the system refused).
bool make_empty_part(const DownloadItem& item, NewNames& names);
// The item's part file goes when it is empty: one made ahead that no fetch used.
void remove_empty_part(const DownloadItem& item);

// Syncs a verified part file (when its fetch did not), renames it over the target (a folder
// there is refused, never removed), notes the target's folder in `names` and counts the file as
// done. Placed or not, its in-flight count goes: a whole part file is never resumed.
Status place_verified_part(PartFile part, const DownloadItem& item, JobControl& control,
                           NewNames& names);
// The same for a part file a sync of its whole file system put on stable storage.
Status place_synced_part(PartFile part, const DownloadItem& item, JobControl& control,
                         NewNames& names);

// Syncs every folder of `names` once, up to `threads` at a time (the calling thread among
// them). Every folder is tried; the answer is the first failure. A folder gone meanwhile holds
// nothing to keep.
Status sync_folders(const NewNames& names, std::size_t threads);

// wait_if_paused that also lets go, with the cancel sentence, once `stop` is set.
Status fetch_checkpoint(const JobControl& control, const std::atomic<bool>* stop);

}  // namespace varuno::downloads
