#include "downloads/download_batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "downloads/download_file.hpp"
#include "downloads/job_manager.hpp"
#include "platform/files.hpp"

namespace varuno::downloads {

namespace {

namespace fs = std::filesystem;

struct Verified {
    std::size_t index;
    fs::path part;
};

// Puts every file of the group on stable storage with one flush per file system they live on:
// one flush for many small files costs a fraction of one per file.
Status sync_group(const std::vector<Verified>& group) {
    std::vector<dev_t> synced;
    for (const auto& file : group) {
        VARUNO_TRY(fd, platform::open_file(file.part, O_RDONLY | O_NOFOLLOW));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return fail_os(errno);
        if (std::find(synced.begin(), synced.end(), st.st_dev) != synced.end()) continue;
        if (::syncfs(fd.get()) != 0) return fail_os(errno);
        synced.push_back(st.st_dev);
    }
    return {};
}

// The batch's shared state: the next item to start, the verified files waiting to be placed and
// the first failure.
struct Batch {
    const std::vector<DownloadItem>& items;
    platform::HttpClient& client;
    JobControl& control;
    JobManager& jobs;
    std::string_view job_id;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> abandoned{false};

    std::mutex mutex{};
    std::condition_variable wake_placer{};
    std::vector<Verified> verified{};
    std::size_t transfers_running = 0;
    std::optional<Failure> first_failure{};

    Batch(const std::vector<DownloadItem>& items, platform::HttpClient& client,
          JobControl& control, JobManager& jobs, std::string_view job_id)
        : items(items), client(client), control(control), jobs(jobs), job_id(job_id) {}

    void failed(Failure failure) {
        std::lock_guard lock(mutex);
        // Downloads that gave up because the batch stopped are not its failure.
        if (!abandoned.exchange(true)) first_failure = std::move(failure);
    }

    // One transfer slot: takes the next item in list order until the list is used up or the
    // batch stops.
    void transfer() {
        while (!abandoned.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= items.size()) break;
            const DownloadItem& item = items[i];
            // Items not yet started wait here while the job is paused.
            Status ready = wait_if_paused_or_abandoned(control, abandoned);
            Result<FetchedPart> fetched =
                ready ? fetch_verified_part(client, item, control, &abandoned, PartSync::by_caller)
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
        std::lock_guard lock(mutex);
        --transfers_running;
        wake_placer.notify_one();
    }

    // Beside the transfers: syncs the files verified so far as one group, then renames each into
    // place. The transfer slots never wait for the disk. Files verified before a failure are
    // still placed.
    void place() {
        for (;;) {
            std::vector<Verified> group;
            {
                std::unique_lock lock(mutex);
                wake_placer.wait(lock, [&] { return !verified.empty() || transfers_running == 0; });
                if (verified.empty()) return;
                group.swap(verified);
            }
            if (Status synced = sync_group(group); !synced) {
                failed(std::move(synced).error());
                continue;
            }
            for (const auto& file : group) {
                const DownloadItem& item = items[file.index];
                if (Status placed = place_verified_part(file.part, item, control); !placed) {
                    failed(std::move(placed).error());
                    continue;
                }
                jobs.report_checked_file(job_id, item.path, control);
            }
        }
    }
};

}  // namespace

Status download_batch(std::vector<DownloadItem> items, platform::HttpClient& client,
                      JobControl& control, JobManager& jobs, std::string_view job_id) {
    if (items.empty()) return {};
    Batch batch(items, client, control, jobs, job_id);
    const std::size_t slots = std::min(kBatchInFlight, items.size());
    batch.transfers_running = slots;
    {
        std::vector<std::jthread> threads;
        threads.reserve(slots);
        threads.emplace_back([&] { batch.place(); });
        for (std::size_t i = 1; i < slots; ++i) threads.emplace_back([&] { batch.transfer(); });
        batch.transfer();
    }
    if (batch.first_failure) return std::unexpected(std::move(*batch.first_failure));
    return {};
}

}  // namespace varuno::downloads
