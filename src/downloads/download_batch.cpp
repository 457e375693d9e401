#include "downloads/download_batch.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "downloads/download_file.hpp"
#include "downloads/file_attempt.hpp"
#include "downloads/job_manager.hpp"
#include "downloads/no_space.hpp"
#include "platform/files.hpp"
#include "platform/system_info.hpp"

namespace varuno::downloads {

namespace {

// Threads that sync and rename verified files beside the transfers, each on the descriptor its
// transfer wrote; started with the first file to place, so a batch of files already in place
// starts none. When files are synced one by one, this disk takes many syncs at once faster than
// a few.
constexpr std::size_t kBatchPlacers = 16;
// Verified files waiting for a placer, each holding its open descriptor: beyond this many the
// transfers wait for the disk.
constexpr std::size_t kWaitingPlaces = 64;
// While groups are synced, the files that wait for the group being synced and the most one group
// takes (together with those waiting, well below the usual limit of 1,024 open files).
constexpr std::size_t kWaitingForGroup = 256;
constexpr std::size_t kGroupMost = 256;
// A group is gathered for at most this long after its first file was verified, so one sync
// covers many files; at once when the group is full or no transfer runs any more.
constexpr std::chrono::milliseconds kGroupGather{20};
// A group of verified files is put on stable storage by one sync of its file system (one write
// of their shared folder and inode blocks and one flush of the disk, instead of one of each per
// file) only while the system holds at most this much else to write: that sync waits for every
// unwritten byte of the file system, other programs' too.
constexpr std::uint64_t kGroupUnwrittenMost = 32ull * 1024 * 1024;
// Batches of fewer files sync each on its own: a sync of the whole file system pays off over
// many files, and would make a small batch wait for the other programs' writes.
constexpr std::size_t kGroupedBatchFrom = 17;
// Folders synced at once when a batch ends.
constexpr std::size_t kFolderSyncThreads = kBatchPlacers;
std::atomic<UnwrittenBytesSource> unwritten_bytes_source{nullptr};

// What became of an item's part file made ahead; zero: none was made.
enum : std::uint8_t { kMadeAhead = 1, kPlaced = 2 };
struct Verified {
    std::size_t index;
    PartFile part;
    std::chrono::steady_clock::time_point at;  // when it was verified
};

using Clock = base::Clock;

// What the batch knows of one transfer slot's current file. Written by the slot's own thread and
// read by every other one, so without a lock.
struct SlotState {
    std::atomic<bool> running{false};  // an attempt of a file has started and not yet ended
    std::atomic<int> attempt{0};
    std::atomic<Clock::Duration::rep> last_heard{0};  // on the job's clock, since its epoch
};

Clock::Duration::rep ticks(Clock::Instant t) {
    return t.time_since_epoch().count();
}

// The job's line while files are checked, or while every running transfer hears nothing. The
// count of checked files reaches the job at most every kCheckedLineEvery, and the batch's last
// count always; between those a file costs no lock.
class BatchLine {
  public:
    // `silent_attempt`: the highest attempt among the running transfers when all of them are
    // silent, else 0.
    BatchLine(JobManager& jobs, std::string_view job_id, JobControl& control, std::size_t files,
              std::function<int()> silent_attempt)
        : jobs_(jobs),
          job_id_(job_id),
          control_(control),
          files_(files),
          silent_attempt_(std::move(silent_attempt)),
          // The first file is shown at once.
          last_shown_(ticks(control.clock->now()) - every()) {
        if (auto job = jobs.find_job(job_id)) before_ = job->message;
    }

    void file_checked() {
        const std::size_t checked = checked_.fetch_add(1) + 1;
        const auto now = ticks(control_.clock->now());
        if (checked == files_ || now - last_shown_.load() >= every()) show_count(now);
    }

    // The batch ends: its last count is shown unless it already is. No transfer runs any more,
    // so no server can be silent.
    void finish() {
        std::lock_guard lock(mutex_);
        const std::size_t checked = checked_.load();
        if (checked == shown_count_ && shown_attempt_ == 0) return;
        shown_attempt_ = 0;
        shown_count_ = checked;
        jobs_.report_download_line(job_id_, usual(checked), control_);
    }

    bool silence_shown() const { return shown_attempt_.load() != 0; }

    // Shows the line that fits the transfers now, when it is not the one shown. Decided again
    // under the lock, so a byte that came meanwhile is never overtaken by an older silence.
    void refresh() {
        if (silent_attempt_() == shown_attempt_.load()) return;
        std::lock_guard lock(mutex_);
        const int attempt = silent_attempt_();
        if (attempt == shown_attempt_.load()) return;
        shown_attempt_ = attempt;
        if (attempt == 0) {
            shown_count_ = checked_.load();
            jobs_.report_download_line(job_id_, usual(shown_count_), control_);
            return;
        }
        jobs_.report_download_line(
            job_id_,
            fmt::format("서버 응답을 기다리는 중입니다 (시도 {}/{})", attempt, kDownloadAttempts),
            control_);
    }

  private:
    static constexpr Clock::Duration::rep every() {
        return std::chrono::duration_cast<Clock::Duration>(kCheckedLineEvery).count();
    }

    std::string usual(std::size_t checked) const {
        return checked == 0 ? before_ : fmt::format("파일 확인 중 ({}/{}개)", checked, files_);
    }

    // The count read under the lock: a later count is never overwritten by an earlier one.
    void show_count(Clock::Duration::rep now) {
        std::lock_guard lock(mutex_);
        const std::size_t checked = checked_.load();
        if (checked == shown_count_) return;
        // Another file may have been shown since this one looked at the time.
        if (checked != files_ && now - last_shown_.load() < every()) return;
        shown_count_ = checked;
        last_shown_ = now;
        if (shown_attempt_ == 0) jobs_.report_download_line(job_id_, usual(checked), control_);
    }

    JobManager& jobs_;
    std::string_view job_id_;
    JobControl& control_;
    const std::size_t files_;
    const std::function<int()> silent_attempt_;
    std::atomic<std::size_t> checked_{0};
    std::atomic<Clock::Duration::rep> last_shown_;
    std::mutex mutex_;
    std::string before_;           // the job's line before the first file
    std::size_t shown_count_ = 0;  // under the lock
    std::atomic<int> shown_attempt_{0};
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

// The nearest folder that exists on the way to `target`, opened before any file of the batch is
// written: a sync through it reports every write error of its file system from then on.
platform::UniqueFd open_sync_point(const std::filesystem::path& target) {
    for (std::filesystem::path folder = target.parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) return platform::UniqueFd(fd);
        if (errno != ENOENT) break;
    }
    return {};
}

dev_t device_of(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_dev : 0;
}

// The batch's shared state: the next item to start, the hosts already accepted, the verified
// files waiting to be placed, the folders given new names and the first failure.
struct Batch {
    const std::vector<DownloadItem>& items;
    const std::vector<bool>& in_place;  // empty, or one mark per item
    platform::HttpClient& client;
    JobControl& control;
    JobManager& jobs;
    std::string_view job_id;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::array<SlotState, kBatchInFlight> slots{};
    AcceptedHosts hosts{};
    BatchLine line;

    std::mutex mutex{};
    std::condition_variable wake_placer{};
    std::condition_variable wake_transfer{};
    std::deque<Verified> verified{};
    std::deque<Verified> alone{};  // each to be synced on its own
    std::size_t transfers_running = 0;
    bool placers_started = false;
    std::size_t placers_running = 0;
    std::vector<std::jthread> placers{};
    std::vector<NewNames> names{};  // handed in by each thread as it ends
    std::optional<Failure> first_failure{};
    // The part files made ahead of the transfers, from the first file that had to be fetched.
    std::unique_ptr<std::atomic<std::uint8_t>[]> marks;
    std::vector<std::jthread> maker{};  // one thread at most
    // Whole groups are synced at once (under the mutex). Off for the rest of the batch once a
    // group sync fails, so each file's own sync names its error.
    platform::UniqueFd sync_point;
    dev_t sync_device = 0;
    bool grouping = false;
    bool group_busy = false;  // a placer syncs a group

    Batch(const std::vector<DownloadItem>& items, const std::vector<bool>& in_place,
          platform::HttpClient& client, JobControl& control, JobManager& jobs,
          std::string_view job_id)
        : items(items),
          in_place(in_place),
          client(client),
          control(control),
          jobs(jobs),
          job_id(job_id),
          line(jobs, job_id, control, items.size(), [this] { return silent_attempt(); }),
          marks(new std::atomic<std::uint8_t>[items.size()]()) {
        if (items.size() >= kGroupedBatchFrom) sync_point = open_sync_point(items.front().path);
        if (sync_point && platform::file_system_sync_reports_errors()) {
            sync_device = device_of(sync_point.get());
            grouping = sync_device != 0;
        }
    }

    // Every running transfer silent for kSilentServers: the highest attempt among them, else 0.
    int silent_attempt() const {
        const auto now = ticks(control.clock->now());
        const auto limit = std::chrono::duration_cast<Clock::Duration>(kSilentServers).count();
        int highest = 0;
        for (const SlotState& slot : slots) {
            if (!slot.running.load()) continue;
            if (now - slot.last_heard.load() < limit) return 0;
            highest = std::max(highest, slot.attempt.load());
        }
        return highest;
    }

    // One slot's transfer as the batch hears it.
    class Watch : public TransferWatch {
      public:
        Watch(Batch& batch, SlotState& slot) : batch_(batch), slot_(slot) {}
        void attempt_started(int number) override {
            // Silence counts from the file's first request, across its retries.
            if (number == 1) slot_.last_heard = ticks(batch_.control.clock->now());
            slot_.attempt = number;
            slot_.running = true;
        }
        void heard() override {
            slot_.last_heard = ticks(batch_.control.clock->now());
            if (batch_.line.silence_shown()) batch_.line.refresh();
        }
        void waiting(Clock::Duration held) override {
            if (held.count() > 0) slot_.last_heard += held.count();
            batch_.line.refresh();
        }
        void ended() { slot_.running = false; }

      private:
        Batch& batch_;
        SlotState& slot_;
    };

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

    void hand_in(NewNames&& own) {
        std::lock_guard lock(mutex);
        names.push_back(std::move(own));
    }

    // Queues a verified file for the placers, waiting while enough wait already. The first one
    // starts the placers; without any the transfer places the file itself.
    void queue(std::size_t index, PartFile part, NewNames& own) {
        std::unique_lock lock(mutex);
        if (!placers_started) start_placers();
        if (placers_running == 0) {
            lock.unlock();
            place(index, std::move(part), own);
            return;
        }
        wake_transfer.wait(lock, [&] {
            return verified.size() + alone.size() < (grouping ? kWaitingForGroup : kWaitingPlaces);
        });
        verified.push_back({index, std::move(part), std::chrono::steady_clock::now()});
        wake_placer.notify_one();
    }

    // Under the mutex.
    void start_placers() {
        placers_started = true;
        // Without it each transfer makes its own part file: slower, never wrong.
        start_thread(maker, [this] { make_ahead(); });
        placers.reserve(kBatchPlacers);
        while (placers.size() < kBatchPlacers && start_thread(placers, [this] { placer(); }))
            ++placers_running;
    }

    void place(std::size_t index, PartFile part, NewNames& own) {
        Status placed = place_verified_part(std::move(part), items[index], control, own);
        if (!placed) {
            failed(std::move(placed).error());
            return;
        }
        marks[index] = kPlaced;
        line.file_checked();
    }

    // Ahead of the transfers, the part files of the items still to come whose targets are
    // missing, in one run: the disk then takes the transfers' syncs without new files being
    // made between them.
    void make_ahead() {
        NewNames own;
        for (std::size_t i = next.load(); i < items.size(); ++i) {
            if (stopped.load() || control.cancelled.load()) break;
            i = std::max(i, next.load());  // taken items have their own part files
            if (i >= items.size()) break;
            // An address its fetch will refuse gets no folder made for it.
            if (!hosts.check(items[i].url)) continue;
            if (make_empty_part(items[i], own)) marks[i] = kMadeAhead;
        }
        hand_in(std::move(own));
    }

    // The batch is over: part files made ahead that no fetch filled go.
    void remove_unused_parts() {
        maker.clear();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (marks[i].load() == kMadeAhead) remove_empty_part(items[i]);
    }

    // One transfer slot: takes the next item in list order until the list is used up or the
    // batch stops.
    void transfer(std::size_t slot) {
        NewNames own;
        Watch watch(*this, slots[slot]);
        const FetchRules rules{
            .stop = &stopped, .sync_part = false, .watch = &watch, .hosts = &hosts, .names = &own};
        while (!stopped.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= items.size()) break;
            // Items not yet started wait here while the job is paused.
            Status ready = fetch_checkpoint(control, &stopped);
            FetchRules item_rules = rules;
            item_rules.in_place = !in_place.empty() && in_place[i];
            Result<std::optional<PartFile>> fetched =
                ready ? fetch_verified_part(client, items[i], control, item_rules)
                      : std::unexpected(std::move(ready).error());
            watch.ended();
            if (!fetched) {
                failed(std::move(fetched).error());
                break;
            }
            if (!*fetched) {
                line.file_checked();
                continue;
            }
            queue(i, std::move(**fetched), own);
        }
        hand_in(std::move(own));
        count_transfer(-1);
    }

    // Whether the system holds little enough else to write for one sync of the file system to
    // cost about what the group's own files cost.
    static bool group_sync_is_cheap() {
        const UnwrittenBytesSource source = unwritten_bytes_source.load();
        const auto unwritten = source ? source() : platform::read_unwritten_bytes();
        return unwritten && *unwritten <= kGroupUnwrittenMost;
    }

    // One sync of the file system puts the whole group on stable storage, then each is renamed
    // (a file on another file system is synced on its own). While that sync would wait for much
    // else (large files still coming, other programs' writes), the group's files are synced one
    // by one by the placers instead; once such a sync fails, every file after it is too, so
    // each file's own sync names its error.
    void place_group(std::vector<Verified>& files, NewNames& own) {
        const bool cheap = group_sync_is_cheap();
        if (!cheap || ::syncfs(sync_point.get()) != 0) {
            std::lock_guard lock(mutex);
            if (cheap) grouping = false;
            group_busy = false;
            for (Verified& file : files) alone.push_back(std::move(file));
            wake_placer.notify_all();
            return;
        }
        for (Verified& file : files) {
            if (file.part.device() != sync_device) {
                place(file.index, std::move(file.part), own);
                continue;
            }
            Status placed =
                place_synced_part(std::move(file.part), items[file.index], control, own);
            if (!placed) {
                failed(std::move(placed).error());
                continue;
            }
            marks[file.index] = kPlaced;
            line.file_checked();
        }
        std::lock_guard lock(mutex);
        group_busy = false;
        wake_placer.notify_all();
    }

    // Under the mutex: the next file to place on its own, or the next group once it is gathered.
    // False when nothing is left to place: the transfers are over and no group may come back.
    bool take_files(std::unique_lock<std::mutex>& lock, std::vector<Verified>& files, bool& group) {
        for (;;) {
            std::deque<Verified>* from = &verified;
            std::size_t take = 1;
            group = false;
            if (!alone.empty()) {
                from = &alone;
            } else if (verified.empty()) {
                if (transfers_running == 0 && !group_busy) return false;
                wake_placer.wait(lock);
                continue;
            } else if (grouping) {
                if (group_busy) {
                    wake_placer.wait(lock);
                    continue;
                }
                const auto gathered = verified.front().at + kGroupGather;
                if (verified.size() < kGroupMost && transfers_running > 0 &&
                    std::chrono::steady_clock::now() < gathered) {
                    wake_placer.wait_until(lock, gathered);
                    continue;
                }
                take = std::min(verified.size(), kGroupMost);
                group_busy = true;
                group = true;
            }
            files.reserve(take);
            for (std::size_t i = 0; i < take; ++i) {
                files.push_back(std::move(from->front()));
                from->pop_front();
            }
            return true;
        }
    }

    // Beside the transfers: puts verified files on stable storage, a group at a time or each on
    // its own, then renames them into place. The transfer slots never wait for the disk while
    // fewer files than the limit wait. Files verified before a failure are still placed. A
    // placer stays while a group is synced, which may come back to be synced file by file.
    void placer() {
        NewNames own;
        for (;;) {
            std::vector<Verified> files;
            bool group = false;
            {
                std::unique_lock lock(mutex);
                if (!take_files(lock, files, group)) break;
                wake_transfer.notify_all();
            }
            if (group)
                place_group(files, own);
            else
                place(files.front().index, std::move(files.front().part), own);
        }
        hand_in(std::move(own));
    }

    // The batch's new names on stable storage: by one sync of the file system while groups are
    // synced, then only the folders elsewhere one by one.
    Status sync_names() {
        NewNames named;
        for (NewNames& each : names) named.take(std::move(each));
        if (named.folders().empty()) return {};
        if (grouping && group_sync_is_cheap() && ::syncfs(sync_point.get()) == 0) {
            NewNames elsewhere;
            for (const std::string& folder : named.folders()) {
                struct stat st {};
                if (::stat(folder.c_str(), &st) != 0 || st.st_dev != sync_device)
                    elsewhere.add(folder);
            }
            return sync_folders(elsewhere, kFolderSyncThreads);
        }
        return sync_folders(named, kFolderSyncThreads);
    }
};

}  // namespace

void set_unwritten_bytes_source(UnwrittenBytesSource source) {
    unwritten_bytes_source = source;
}

Status download_batch(std::vector<DownloadItem> items, platform::HttpClient& client,
                      JobControl& control, JobManager& jobs, std::string_view job_id,
                      std::vector<bool> in_place) {
    if (items.empty()) return {};
    if (in_place.size() != items.size()) in_place.clear();
    Batch batch(items, in_place, client, control, jobs, job_id);
    const std::size_t slots = std::min(kBatchInFlight, items.size());
    batch.count_transfer(1);  // this thread's own transfer
    {
        std::vector<std::jthread> threads;
        threads.reserve(slots);
        for (std::size_t i = 1; i < slots; ++i) {
            batch.count_transfer(1);
            if (!start_thread(threads, [&batch, i] { batch.transfer(i); })) {
                batch.count_transfer(-1);
                break;
            }
        }
        batch.transfer(0);
    }
    // The transfers are over: the placers place what waits, then end.
    batch.placers.clear();
    batch.remove_unused_parts();
    // Failed or not, the names given so far are made durable before the batch answers.
    Status synced = batch.sync_names();
    batch.line.finish();
    if (batch.first_failure) {
        // Counted once every transfer has let go: the part files that stay are all there.
        count_room_short(control, *batch.first_failure, items);
        return std::unexpected(std::move(*batch.first_failure));
    }
    return synced;
}

}  // namespace varuno::downloads
