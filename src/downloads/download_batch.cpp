#include "downloads/download_batch.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "downloads/file_attempt.hpp"
#include "downloads/job_manager.hpp"

namespace varuno::downloads {

namespace {

namespace fs = std::filesystem;

// Threads that sync and rename verified files beside the transfers. Each file is synced on its
// own (never the whole file system, which would wait for other programs' writes too); several
// placers let the disk take those syncs together.
constexpr std::size_t kBatchPlacers = 8;

struct Verified {
    std::size_t index;
    fs::path part;
};

// The batch's shared state: the next item to start, the verified files waiting to be placed and
// the first failure.
struct Batch {
    const std::vector<DownloadItem>& items;
    platform::HttpClient& client;
    JobControl& control;
    JobManager& jobs;
    std::string_view job_id;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};

    std::mutex mutex{};
    std::condition_variable wake_placer{};
    std::deque<Verified> verified{};
    std::size_t transfers_running = 0;
    std::optional<Failure> first_failure{};

    Batch(const std::vector<DownloadItem>& items, platform::HttpClient& client,
          JobControl& control, JobManager& jobs, std::string_view job_id)
        : items(items), client(client), control(control), jobs(jobs), job_id(job_id) {}

    void failed(Failure failure) {
        std::lock_guard lock(mutex);
        // Downloads that gave up because the batch stopped are not its failure.
        if (!stopped.exchange(true)) first_failure = std::move(failure);
    }

    // Counted before its thread exists, so the placers never see zero transfers while one is
    // about to start; taken back by transfer() or when the thread cannot be made.
    void count_transfer(int change) {
        std::lock_guard lock(mutex);
        transfers_running += change;
        if (transfers_running == 0) wake_placer.notify_all();
    }

    // One transfer slot: takes the next item in list order until the list is used up or the
    // batch stops.
    void transfer() {
        const FetchRules rules{.stop = &stopped, .sync_part = false};
        while (!stopped.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= items.size()) break;
            const DownloadItem& item = items[i];
            // Items not yet started wait here while the job is paused.
            Status ready = fetch_checkpoint(control, &stopped);
            Result<FetchedPart> fetched = ready ? fetch_verified_part(client, item, control, rules)
                                                : std::unexpected(std::move(ready).error());
            if (!fetched) {
                failed(std::move(fetched).error());
                break;
            }
            if (fetched->already_valid) {
                jobs.report_checked_file(job_id, item.path, control);
                continue;
            }
            std::lock_guard lock(mutex);
            verified.push_back({i, std::move(fetched->part)});
            wake_placer.notify_one();
        }
        count_transfer(-1);
    }

    // Beside the transfers: puts each verified file on stable storage, then renames it into
    // place. The transfer slots never wait for the disk. Files verified before a failure are
    // still placed.
    void place() {
        for (;;) {
            Verified file;
            {
                std::unique_lock lock(mutex);
                wake_placer.wait(lock, [&] { return !verified.empty() || transfers_running == 0; });
                if (verified.empty()) return;
                file = std::move(verified.front());
                verified.pop_front();
            }
            const DownloadItem& item = items[file.index];
            Status placed = sync_part_file(file.part);
            if (placed) placed = place_verified_part(file.part, item, control);
            if (!placed) {
                failed(std::move(placed).error());
                continue;
            }
            jobs.report_checked_file(job_id, item.path, control);
        }
    }
};

// Starts `body` on a new thread unless the system refuses one.
bool start_thread(std::vector<std::jthread>& threads, std::function<void()> body) {
    try {
        threads.emplace_back(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

Status download_batch(std::vector<DownloadItem> items, platform::HttpClient& client,
                      JobControl& control, JobManager& jobs, std::string_view job_id) {
    if (items.empty()) return {};
    Batch batch(items, client, control, jobs, job_id);
    const std::size_t slots = std::min(kBatchInFlight, items.size());
    batch.count_transfer(1);  // this thread's own transfer
    {
        std::vector<std::jthread> threads;
        threads.reserve(slots + kBatchPlacers);
        std::size_t placers = 0;
        while (placers < kBatchPlacers && start_thread(threads, [&] { batch.place(); })) ++placers;
        for (std::size_t i = 1; i < slots; ++i) {
            batch.count_transfer(1);
            if (!start_thread(threads, [&] { batch.transfer(); })) {
                batch.count_transfer(-1);
                break;
            }
        }
        batch.transfer();
        // Without a thread of its own to place files, this one places them once its transfers end.
        if (placers == 0) batch.place();
    }
    if (batch.first_failure) return std::unexpected(std::move(*batch.first_failure));
    return {};
}

}  // namespace varuno::downloads
