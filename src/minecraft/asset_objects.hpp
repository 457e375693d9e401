#pragma once
// Where the asset objects of an index live, and the checks of objects already in place that start
// while the index is still being read: an installation that finds every object present spends
// its time on the files, not on waiting for the whole index before the first file is looked at.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "downloads/hosts.hpp"
#include "downloads/job_control.hpp"

namespace varuno::minecraft {

// The folders assets/objects/<hh>, each joined once by whichever reader of the index needs it
// first. A slot per pair of hexadecimal digits as written (either case), so objects point into a
// table that never moves. Safe to share between threads.
class ObjectFolders {
  public:
    explicit ObjectFolders(const std::filesystem::path& data_root) : data_root_(data_root) {}

    // `prefix`: the first two characters of a checked digest.
    Result<const std::filesystem::path*> folder(std::string_view prefix);

  private:
    static constexpr std::size_t kDigits = 22;  // 0-9, a-f, A-F
    struct Slot {
        std::once_flag once;
        std::filesystem::path path;
        std::optional<Failure> failure;
    };

    const std::filesystem::path data_root_;
    std::once_flag root_once_;
    std::filesystem::path root_;
    std::optional<Failure> root_failure_;
    std::array<Slot, kDigits * kDigits> slots_{};
};

// An object the raw text of an index seems to name: its digest as written and its size.
struct ObjectSighting {
    std::string_view hash;
    std::uint64_t size = 0;
};

// Every innermost object of `text` holding a "hash" of 40 hexadecimal digits and a plain whole
// "size". Only a guess at what the index names: the real reading decides, and a sighting only
// saves a second look at a file that is exactly what it says.
std::vector<ObjectSighting> sight_objects(std::string_view text);

// Checks the objects that the index text `read_index` answers seems to name, on threads of its
// own until stopped: whether each file is a regular file of that size and SHA-1, exactly as the
// downloads check a target. The text is read on the first of those threads, so the caller goes on
// at once (an empty text: nothing to check). Only files found right count; anything else
// (missing, different, unreadable) is left to the downloads. Gives up at once when the job is
// paused or cancelled, and never writes.
class EarlyObjectChecks {
  public:
    using IndexText = std::function<std::string()>;
    EarlyObjectChecks(IndexText read_index, ObjectFolders& folders,
                      const downloads::JobControl& control);
    ~EarlyObjectChecks() { stop(); }
    EarlyObjectChecks(const EarlyObjectChecks&) = delete;
    EarlyObjectChecks& operator=(const EarlyObjectChecks&) = delete;

    // Lets the current files finish and the threads end; no file is started after it.
    void stop();

    // After stop(): for each item, whether it is a sighted object found right, at the very path,
    // size and digest text the check used.
    std::vector<bool> found_in_place(std::span<const downloads::DownloadItem> items) const;

  private:
    void start(const IndexText& read_index);
    void check_run();

    ObjectFolders& folders_;
    const downloads::JobControl& control_;
    // Written by the first thread before the others start; read after the threads are joined.
    std::string text_;
    std::vector<ObjectSighting> sightings_;
    // Per sighting: its folder when its file was found right, else null. Each written by the
    // thread that took it.
    std::vector<const std::filesystem::path*> right_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopped_{false};
    std::jthread first_;
};

}  // namespace varuno::minecraft
