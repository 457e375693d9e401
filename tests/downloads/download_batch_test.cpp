#include "downloads/download_batch.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "downloads/download_file.hpp"
#include "downloads/job_fixture.hpp"
#include "downloads/checkpoints.hpp"
#include "fakes/fake_https.hpp"
#include "platform/hashing.hpp"

// How many more threads the process may start; below zero, any number. The system's own refusal
// (EAGAIN) stands in for a machine that has run out of threads.
std::atomic<int> g_threads_left{-1};

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
    for (int left = g_threads_left.load(); left >= 0;) {
        if (left == 0) return EAGAIN;
        if (g_threads_left.compare_exchange_weak(left, left - 1)) break;
    }
    return real(thread, attr, start, arg);
}

// While `g_recording` is set, every fsync, fdatasync, syncfs and rename of the process, and every
// write into a part file, is logged with the paths it touched, in order: what reached the disk,
// and when.
struct DiskEvent {
    std::string kind;  // "fsync", "fdatasync", "syncfs", "rename" or "write"
    std::string path;  // the descriptor's path, or the rename's new name
    std::string from;  // the rename's old name
};
std::atomic<bool> g_recording{false};
// Every sync of a whole file system fails (EIO), as one that met another program's lost write.
std::atomic<bool> g_syncfs_fails{false};
std::mutex g_events_mutex;
std::vector<DiskEvent> g_events;

namespace {

std::string fd_path(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

void record(DiskEvent event) {
    if (!g_recording) return;
    std::lock_guard lock(g_events_mutex);
    g_events.push_back(std::move(event));
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    const int r = next(fd);
    if (r == 0) record({"fsync", fd_path(fd), {}});
    return r;
}

extern "C" int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    const int r = next(fd);
    if (r == 0) record({"fdatasync", fd_path(fd), {}});
    return r;
}

extern "C" int syncfs(int fd) {
    static const auto next = real<int (*)(int)>("syncfs");
    if (g_syncfs_fails) {
        errno = EIO;
        return -1;
    }
    // Logged as it starts: it covers what was written before then.
    record({"syncfs", fd_path(fd), {}});
    return next(fd);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t r = next(fd, bytes, size);
    if (r > 0 && g_recording) {
        std::string path = fd_path(fd);
        if (path.ends_with(".part")) record({"write", std::move(path), {}});
    }
    return r;
}

extern "C" int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    const int r = next(from, to);
    if (r == 0) record({"rename", to, from});
    return r;
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace varuno;
using namespace varuno::downloads;
using downloads::test::JobFixture;
using fakes::FakeHttps;
using fakes::Quirk;
using varuno::testing::read_file;
using varuno::testing::write_file;

namespace {

const std::string kData = "https://resources.download.minecraft.net";
constexpr std::size_t kStall = 16 * 1024;

std::string body_of(std::size_t i, std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t k = 0; k < size; ++k) s[k] = static_cast<char>('a' + (k * 3 + i) % 26);
    return s;
}

struct BatchFixture : JobFixture {
    FakeHttps fake;
    platform::HttpClientPtr client = build_http_client(fake.client_options()).value();
    CreatedJob task = create("instance-1");
    std::vector<DownloadItem> items;

    // `count` files of `size` bytes; `quirk(i)` gives the i-th its quirk.
    void make(std::size_t count, std::size_t size, std::function<Quirk(std::size_t)> quirk = {}) {
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string body = body_of(i, size);
            const std::string url = kData + "/objects/" + std::to_string(i);
            fake.serve(url, body, quirk ? quirk(i) : Quirk{});
            items.push_back(
                {url,
                 dir.path() / "assets" / ("object-" + std::to_string(i)),
                 size,
                 {ChecksumKind::sha1, platform::digest_hex(platform::HashKind::sha1, body)}});
            total += size;
        }
        jobs->set_job_running(task.id, phase::downloads, "받는 중");
        jobs->set_job_status(task.id, status::running, "받는 중", 0, total);
    }
    // One more file, `body` at `path` below the temporary folder.
    void add(const fs::path& path, const std::string& body) {
        const std::string url = kData + "/objects/" + std::to_string(items.size());
        fake.serve(url, body);
        items.push_back(
            {url,
             dir.path() / path,
             body.size(),
             {ChecksumKind::sha1, platform::digest_hex(platform::HashKind::sha1, body)}});
    }
    Status run() { return download_batch(items, *client, *task.control, *jobs, task.id); }
    std::future<Status> start() {
        return std::async(std::launch::async, [this] { return run(); });
    }
};

TEST(DownloadBatch, ValidFilesAreCheckedWithoutRequestsAndShowInTheJob) {
    BatchFixture f;
    EXPECT_TRUE(f.run());  // empty list
    f.make(10, 700);
    fs::create_directories(f.dir.path() / "assets");
    for (std::size_t i = 0; i < 10; ++i) write_file(f.items[i].path, body_of(i, 700));
    auto r = f.run();
    ASSERT_TRUE(r) << r.error().message;
    for (const auto& item : f.items) EXPECT_EQ(f.fake.request_count(item.url), 0u);
    Job job = f.job(f.task.id);
    EXPECT_EQ(job.completed, 7000u);
    EXPECT_EQ(job.message, "파일 확인 중 (10/10개)");
}

TEST(DownloadBatch, NeverMoreThanSixInFlight) {
    BatchFixture f;
    // The first six hold their answers; while they do, no seventh may start.
    f.make(14, 64 * 1024,
           [](std::size_t i) { return i < 6 ? Quirk{.stall_after = kStall} : Quirk{}; });
    auto running = f.start();
    ASSERT_TRUE(f.fake.wait_stalled(6));
    for (std::size_t i = 6; i < f.items.size(); ++i)
        EXPECT_EQ(f.fake.request_count(f.items[i].url), 0u);
    f.fake.release_stalls();
    auto r = running.get();
    ASSERT_TRUE(r) << r.error().message;
    for (std::size_t i = 0; i < f.items.size(); ++i)
        EXPECT_EQ(read_file(f.items[i].path), body_of(i, 64 * 1024));
    EXPECT_LE(f.fake.peak_in_flight(), kBatchInFlight);
    EXPECT_EQ(f.job(f.task.id).completed, 14u * 64 * 1024);
}

TEST(DownloadBatch, FirstFailureAbandonsTheRestAndKeepsTheirPartFiles) {
    BatchFixture f;
    f.make(10, 64 * 1024,
           [](std::size_t i) { return i < 6 ? Quirk{.stall_after = kStall} : Quirk{}; });
    // The third answers only once the others hold their answers, and then with "not found".
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    f.fake.handle(f.items[2].url, [gate](const fakes::FakeRequest&) {
        gate.wait();
        return fakes::FakeReply{.status = 404};
    });
    auto running = f.start();
    ASSERT_TRUE(f.fake.wait_stalled(5));
    go.set_value();
    auto r = running.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "서버에서 파일을 찾을 수 없습니다 (HTTP 404).");
    EXPECT_EQ(f.fake.request_count(f.items[2].url), 3u);
    for (std::size_t i = 6; i < 10; ++i) EXPECT_EQ(f.fake.request_count(f.items[i].url), 0u);
    for (std::size_t i : {0, 1, 3, 4, 5}) {
        EXPECT_FALSE(fs::exists(f.items[i].path));
        EXPECT_TRUE(fs::exists(part_file_path(f.items[i].path))) << i;
    }
    f.fake.release_stalls();
}

// Part files are made ahead of the transfers once files are being fetched; the ones no fetch
// filled go with the batch, the ones holding bytes stay for a resume.
TEST(DownloadBatch, PartFilesMadeAheadGoWhenTheBatchFails) {
    BatchFixture f;
    f.make(20, 64 * 1024, [](std::size_t i) {
        return i >= 2 && i != 6 && i < 8 ? Quirk{.stall_after = kStall} : Quirk{};
    });
    const fs::path last_part = part_file_path(f.items.back().path);
    // The failure comes once every part file is made and every stalled fetch holds bytes.
    f.fake.handle(f.items[6].url, [&](const fakes::FakeRequest&) {
        auto ready = [&] {
            if (!fs::exists(last_part)) return false;
            for (std::size_t i : {2, 3, 4, 5, 7}) {
                std::error_code ec;
                const auto size = fs::file_size(part_file_path(f.items[i].path), ec);
                if (ec || size == 0) return false;
            }
            return true;
        };
        for (int i = 0; i < 10000 && !ready(); ++i) std::this_thread::sleep_for(1ms);
        return fakes::FakeReply{.status = 404};
    });
    auto r = f.run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "서버에서 파일을 찾을 수 없습니다 (HTTP 404).");
    f.fake.release_stalls();
    for (std::size_t i : {0, 1}) EXPECT_EQ(read_file(f.items[i].path), body_of(i, 64 * 1024));
    for (std::size_t i : {2, 3, 4, 5, 7})
        EXPECT_TRUE(fs::exists(part_file_path(f.items[i].path))) << i;
    for (std::size_t i = 8; i < f.items.size(); ++i) {
        EXPECT_EQ(f.fake.request_count(f.items[i].url), 0u) << i;
        EXPECT_FALSE(fs::exists(part_file_path(f.items[i].path))) << i;
    }
    EXPECT_FALSE(fs::exists(part_file_path(f.items[6].path)));
}

TEST(DownloadBatch, CancelEndsTheBatchAndAResumeFetchesOnlyTheRest) {
    BatchFixture f;
    f.make(8, 64 * 1024,
           [](std::size_t i) { return i < 6 ? Quirk{.stall_after = kStall} : Quirk{}; });
    auto running = f.start();
    ASSERT_TRUE(f.fake.wait_stalled(6));
    f.task.control->cancelled = true;
    auto r = running.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "작업이 취소되었습니다.");
    f.fake.release_stalls();
    const std::uint64_t before = f.task.control->transferred;
    EXPECT_LE(before, 6 * kStall);

    // The next batch over the same list resumes the part files.
    auto next = f.create("instance-2");
    for (std::size_t i = 0; i < 6; ++i) f.fake.serve(f.items[i].url, body_of(i, 64 * 1024));
    r = download_batch(f.items, *f.client, *next.control, *f.jobs, next.id);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(next.control->transferred + before, 8u * 64 * 1024);
}

TEST(DownloadBatch, PauseHoldsRunningTransfersAndStartsNoOther) {
    BatchFixture f;
    f.make(14, 64 * 1024,
           [](std::size_t i) { return i < 6 ? Quirk{.stall_after = kStall} : Quirk{}; });
    JobControl& control = *f.task.control;
    std::mutex mutex;
    std::size_t polls = 0;
    std::vector<std::size_t> requested_while_paused;
    std::uint64_t transferred_at_release = 0;
    f.clock->set_sleep_hook([&](base::Clock::Duration d) {
        if (d != kPausePoll) return;
        std::lock_guard lock(mutex);
        if (++polls == 1) {
            transferred_at_release = control.transferred;
            f.fake.release_stalls();
        }
        if (polls == 400) {
            for (std::size_t i = 6; i < f.items.size(); ++i)
                requested_while_paused.push_back(f.fake.request_count(f.items[i].url));
            EXPECT_LE(control.transferred - transferred_at_release, 6 * 64 * 1024u);
            control.paused = false;
        }
    });
    auto running = f.start();
    ASSERT_TRUE(f.fake.wait_stalled(6));
    control.paused = true;
    auto r = running.get();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(requested_while_paused, std::vector<std::size_t>(8, 0));
    for (std::size_t i = 0; i < f.items.size(); ++i)
        EXPECT_EQ(read_file(f.items[i].path), body_of(i, 64 * 1024)) << i;

    // Paused before it starts: nothing is asked for until the resume.
    BatchFixture g;
    g.make(8, 1024);
    g.task.control->paused = true;
    std::size_t asked = 0, seen = 0;
    g.clock->set_sleep_hook([&](base::Clock::Duration d) {
        if (d != kPausePoll) return;
        std::lock_guard lock(mutex);
        if (++seen != 200) return;
        for (const auto& item : g.items) asked += g.fake.request_count(item.url);
        g.task.control->paused = false;
    });
    r = g.run();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(asked, 0u);
    for (const auto& item : g.items) EXPECT_EQ(g.fake.request_count(item.url), 1u);
}

// Polls the job's line until it reads `want`; false after a generous safety limit.
bool line_becomes(BatchFixture& f, const std::string& want) {
    for (int i = 0; i < 6000; ++i) {
        if (f.job(f.task.id).message == want) return true;
        std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "last line: " << f.job(f.task.id).message;
    return false;
}

// Servers that accept and then say nothing: once every running transfer has heard nothing for
// the set time, the job says so with the highest attempt among them; a byte brings back the
// usual line.
TEST(DownloadBatch, SilentServersAreNamedUntilTheNextByte) {
    BatchFixture f;
    f.make(2, 64 * 1024,
           [](std::size_t i) { return i == 0 ? Quirk{.stall_after = kStall} : Quirk{}; });
    // The second refuses its first request at once and holds the next one without a word.
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    std::atomic<int> asked{0};
    f.fake.handle(f.items[1].url, [&, gate](const fakes::FakeRequest&) {
        if (++asked == 1) return fakes::FakeReply{.status = 503};
        gate.wait();
        return fakes::FakeReply{.body = body_of(1, 64 * 1024)};
    });
    auto running = f.start();
    ASSERT_TRUE(f.fake.wait_stalled(1));
    for (int i = 0; i < 6000 && asked < 2; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(asked, 2);
    // The first's bytes before its stall are all heard before the clock moves on.
    for (int i = 0; i < 6000 && f.task.control->transferred.load() < kStall; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(f.task.control->transferred.load(), kStall);
    EXPECT_EQ(f.job(f.task.id).message, "받는 중");

    f.clock->advance(kSilentServers);
    EXPECT_TRUE(line_becomes(f, "서버 응답을 기다리는 중입니다 (시도 2/3)"));
    // The second's answer comes; the first is then the only one running, and it is still silent.
    go.set_value();
    EXPECT_TRUE(line_becomes(f, "서버 응답을 기다리는 중입니다 (시도 1/3)"));
    f.fake.release_stalls();
    auto r = running.get();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(f.job(f.task.id).message, "파일 확인 중 (2/2개)");
}

// The disk events recorded while `body` runs.
template <class F>
std::vector<DiskEvent> recorded(F&& body) {
    {
        std::lock_guard lock(g_events_mutex);
        g_events.clear();
    }
    g_recording = true;
    body();
    g_recording = false;
    std::lock_guard lock(g_events_mutex);
    return g_events;
}

std::string real_path(const fs::path& path) {
    return (fs::canonical(path.parent_path()) / path.filename()).string();
}

// Each file's data reaches the disk before its name does, and each folder that received a name
// (a file renamed into it, a folder made in it) is synced after its last new name and before the
// answer, by a sync of its own (once) or of the whole file system: a crash afterwards loses
// nothing that was reported in place.
void expect_names_durable(const std::vector<DiskEvent>& events,
                          const std::vector<fs::path>& named_folders) {
    const auto is = [](std::string_view kind, const std::string& path) {
        return [kind, &path](const DiskEvent& e) { return e.kind == kind && e.path == path; };
    };
    const auto whole = [](const DiskEvent& e) { return e.kind == "syncfs"; };
    std::size_t renames = 0, last_rename = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != "rename") continue;
        ++renames;
        last_rename = i;
        const std::string part = real_path(events[i].from);
        const auto before = events.begin() + static_cast<std::ptrdiff_t>(i);
        // From its last write on.
        auto written =
            std::find_if(std::make_reverse_iterator(before), events.rend(), is("write", part));
        ASSERT_NE(written, events.rend()) << "no write of " << part;
        const auto after_write = written.base();
        const bool synced = std::find_if(after_write, before, is("fdatasync", part)) != before ||
                            std::find_if(after_write, before, whole) != before;
        EXPECT_TRUE(synced) << "data of " << part;
        const std::string folder = fs::canonical(fs::path(events[i].path).parent_path()).string();
        const bool named =
            std::find_if(before, events.end(), is("fsync", folder)) != events.end() ||
            std::find_if(before, events.end(), whole) != events.end();
        EXPECT_TRUE(named) << "name in " << folder;
    }
    EXPECT_GT(renames, 0u);
    const bool whole_at_end =
        std::find_if(events.begin() + static_cast<std::ptrdiff_t>(last_rename), events.end(),
                     whole) != events.end();
    for (const fs::path& folder : named_folders) {
        const std::string path = fs::canonical(folder).string();
        const auto own = std::count_if(events.begin(), events.end(), is("fsync", path));
        EXPECT_LE(own, 1) << path;
        EXPECT_TRUE(own == 1 || whole_at_end) << path;
    }
}

enum class Whole { synced, fails, too_much_unwritten, too_much_at_first };
std::atomic<Whole> g_whole{Whole::synced};
std::atomic<int> g_unwritten_asked{0};

// The system's unwritten bytes as the case wants them: too many always, or only when first asked.
std::optional<std::uint64_t> unwritten_of_the_case() {
    const bool first = g_unwritten_asked++ == 0;
    const Whole whole = g_whole;
    const bool too_much =
        whole == Whole::too_much_unwritten || (whole == Whole::too_much_at_first && first);
    return too_much ? 1ull << 40 : 0;
}

TEST(DownloadBatch, EveryNewNameIsSyncedOnceBeforeTheBatchAnswers) {
    // Files are synced by groups while a sync of the whole file system works and has little else
    // to write; else each file is synced on its own: for good once such a sync failed, for the
    // group at hand while much else is unwritten.
    for (bool failing : {false, true}) {
        for (Whole whole :
             {Whole::synced, Whole::fails, Whole::too_much_unwritten, Whole::too_much_at_first}) {
            SCOPED_TRACE(failing ? "a file fails" : "all placed");
            SCOPED_TRACE(static_cast<int>(whole));
            g_syncfs_fails = whole == Whole::fails;
            g_whole = whole;
            g_unwritten_asked = 0;
            set_unwritten_bytes_source(unwritten_of_the_case);
            BatchFixture f;
            fs::create_directories(f.dir.path() / "kept");
            // Enough files for a batch that syncs them by groups.
            constexpr std::size_t kFiles = 20;
            for (std::size_t i = 0; i < kFiles; ++i) {
                f.add(fs::path(i % 2 ? "kept" : "made/deeper") / ("object-" + std::to_string(i)),
                      body_of(i, 2048));
            }
            // The failing file answers once every other one is in place.
            std::promise<void> go;
            std::shared_future<void> gate = go.get_future().share();
            if (failing) {
                f.add("kept/missing", body_of(99, 2048));
                f.fake.handle(f.items.back().url, [gate](const fakes::FakeRequest&) {
                    gate.wait();
                    return fakes::FakeReply{.status = 404};
                });
            }
            Status r;
            const auto events = recorded([&] {
                auto running = f.start();
                if (failing) {
                    while (f.task.control->done < kFiles * 2048) std::this_thread::sleep_for(1ms);
                    go.set_value();
                }
                r = running.get();
            });
            g_syncfs_fails = false;
            set_unwritten_bytes_source(nullptr);
            EXPECT_EQ(r.has_value(), !failing) << (r ? "" : r.error().message);
            expect_names_durable(events, {f.dir.path() / "kept", f.dir.path() / "made/deeper",
                                          f.dir.path() / "made", f.dir.path()});
            const auto count = [&](std::string_view kind) {
                return std::count_if(events.begin(), events.end(), [&](const DiskEvent& e) {
                    return e.kind == kind && (kind == "syncfs" || e.path.ends_with(".part"));
                });
            };
            // Files synced alone while too much else is unwritten; the batch's later syncs of the
            // whole file system still come once it is not.
            EXPECT_EQ(count("fdatasync") == 0, whole == Whole::synced);
            EXPECT_EQ(count("syncfs") > 0,
                      whole == Whole::synced || whole == Whole::too_much_at_first);
            for (std::size_t i = 0; i < kFiles; ++i)
                EXPECT_EQ(read_file(f.items[i].path), body_of(i, 2048)) << i;
        }
    }

    // A file brought alone is a batch of one.
    BatchFixture f;
    f.add("alone/object", body_of(7, 4096));
    Result<bool> placed;
    const auto events =
        recorded([&] { placed = download_file(*f.client, f.items[0], *f.task.control); });
    ASSERT_TRUE(placed) << placed.error().message;
    expect_names_durable(events, {f.dir.path() / "alone", f.dir.path()});
}

// Checked files reach the job's line at most every kCheckedLineEvery, and the batch's last count
// always.
TEST(DownloadBatch, CheckedCountIsShownAtMostEverySoOftenAndAlwaysAtTheEnd) {
    BatchFixture f;
    f.make(20, 1024);
    fs::create_directories(f.dir.path() / "assets");
    std::vector<std::promise<void>> go(2);
    for (std::size_t i = 0; i < f.items.size(); ++i) {
        if (i != 3 && i != 4) {
            write_file(f.items[i].path, body_of(i, 1024));
            continue;
        }
        std::shared_future<void> gate = go[i - 3].get_future().share();
        f.fake.handle(f.items[i].url, [gate, i](const fakes::FakeRequest&) {
            gate.wait();
            return fakes::FakeReply{.body = body_of(i, 1024)};
        });
    }
    JobControl& control = *f.task.control;
    auto running = f.start();
    // The clock stands still: after the first count shown, none is due until the last. Files
    // checked side by side may make that first count 2 or 3, never the 18 now done.
    while (control.done < 18u * 1024) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    const std::string first = f.job(f.task.id).message;
    unsigned shown = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "파일 확인 중 (%u/20개)", &shown), 1) << first;
    EXPECT_GE(shown, 1u);
    EXPECT_LT(shown, 18u) << first;
    f.clock->advance(kCheckedLineEvery);
    go[0].set_value();
    EXPECT_TRUE(line_becomes(f, "파일 확인 중 (19/20개)"));
    go[1].set_value();
    auto r = running.get();
    ASSERT_TRUE(r) << r.error().message;
    Job job = f.job(f.task.id);
    EXPECT_EQ(job.message, "파일 확인 중 (20/20개)");
    EXPECT_EQ(job.completed, 20u * 1024);
}

// A machine out of threads gets fewer transfers, never a batch that waits for ever.
TEST(DownloadBatch, FinishesWithTheThreadsItCouldStart) {
    for (int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        BatchFixture f;
        f.make(10, 4096);
        std::promise<Status> done;
        auto finished = done.get_future();
        std::thread([&] {
            g_threads_left = threads;
            Status r = f.run();
            g_threads_left = -1;
            done.set_value(std::move(r));
        }).detach();
        if (finished.wait_for(60s) != std::future_status::ready) {
            std::fprintf(stderr, "the batch never finished with %d threads\n", threads);
            std::_Exit(1);  // its threads wait for ever; nothing else can end them
        }
        auto r = finished.get();
        ASSERT_TRUE(r) << r.error().message;
        for (std::size_t i = 0; i < f.items.size(); ++i)
            EXPECT_EQ(read_file(f.items[i].path), body_of(i, 4096)) << i;
    }
}

}  // namespace
