// The server log: appended across starts and rotated at its size, never growing without bound;
// and the server's own log, read for the ready line of a server found again.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "servers/run/server_marker.hpp"
#include "servers/run/server_process.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;

TEST(ServerLog, AppendsAndRotatesAtItsSize) {
    vt::TempDir dir;
    const auto path = dir / "launcher-server.log";
    vt::write_file(path, "earlier\n");
    auto log = servers::ServerLog::open(path, 32);
    ASSERT_TRUE(log) << log.error().message;
    ASSERT_TRUE((*log)->write("0123456789\n"));
    EXPECT_EQ(vt::read_file(path), "earlier\n0123456789\n");
    ASSERT_TRUE((*log)->write("abcdefghijklmnopq\n"));
    EXPECT_EQ(vt::read_file(dir / "launcher-server.log.1"), "earlier\n0123456789\n");
    EXPECT_EQ(vt::read_file(path), "abcdefghijklmnopq\n");
}

namespace {

constexpr auto kReady = "[12:00:00] [Server thread/INFO]: Done (1.234s)! For help, type \"help\"\n";
// An earlier run's ready line, and the first line of a run.
const std::string earlier = "[11:00:00] [Server thread/INFO]: Done (9.0s)! For help, type \"help\"\n";
const std::string starting = "[12:00:00] [Server thread/INFO]: Starting minecraft server\n";

// Log lines enough to fill `chunks` of what one read takes.
std::string filler(std::size_t chunks) {
    const std::string line = std::string(99, 'x') + "\n";
    std::string text;
    while (text.size() < chunks * servers::kAdoptedLogChunk) text += line;
    return text;
}

void append(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// A marker of a run that began now, after its own log was last written.
servers::ServerMarker marker_of(const std::filesystem::path& folder, bool knows_log) {
    servers::ServerMarker marker;
    marker.started_at =
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            (std::chrono::system_clock::now() - std::chrono::seconds(1)).time_since_epoch())
            .count();
    if (knows_log) marker.own_log = servers::own_log_start(folder);
    return marker;
}

}  // namespace

// A server found again reads its own log from where the run began: software that appends to the
// log keeps an earlier run's ready line before that place, and software that begins it anew
// starts a file of its own, moved aside, rewritten in place (the same inode, grown past the old
// size) or made again under an inode number the file system handed out once more. All the log
// gained is read at the first look, however long.
TEST(OwnLogReadiness, ReadsOnlyWhatTheRunWrote) {
    enum class Then { appended, moved_aside, truncated, recreated };
    struct Case {
        const char* name;
        std::string before;     // the own log as the run found it
        bool marker_knows_log;  // markers of older launchers did not record it
        Then then;
        std::string written;
        bool ready;
    };
    const Case cases[] = {
        {"appended after an earlier ready line", earlier, true, Then::appended, "Starting\n",
         false},
        {"appended with this run's ready line", earlier, true, Then::appended,
         "Starting\n" + std::string(kReady), true},
        {"begun anew, shorter than the old one", filler(1) + earlier, true, Then::moved_aside,
         kReady, true},
        {"begun anew, an earlier ready line moved aside", earlier, true, Then::moved_aside,
         "Starting\n", false},
        {"rewritten in place, grown past the old size", earlier, true, Then::truncated,
         starting + kReady, true},
        {"rewritten in place, a large log", filler(1) + earlier, true, Then::truncated,
         starting + filler(2) + kReady, true},
        {"rewritten in place, not ready yet", earlier, true, Then::truncated, starting + starting,
         false},
        {"made again under the same inode", earlier, true, Then::recreated, starting + kReady,
         true},
        {"a marker without the log's place reads it whole", earlier, false, Then::appended,
         "Starting\n", true},
        {"a large appended log, its ready line far on", filler(3) + earlier, true, Then::appended,
         filler(3) + kReady, true},
        {"a large new log with no place recorded", "", false, Then::appended, filler(3) + kReady,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::TempDir dir;
        const auto log = dir.path() / servers::kServerOwnLog;
        std::filesystem::create_directories(log.parent_path());
        if (!c.before.empty()) {
            vt::write_file(log, c.before);
            std::filesystem::last_write_time(
                log, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
        servers::ServerMarker marker = marker_of(dir.path(), c.marker_knows_log);
        if (c.then == Then::moved_aside) std::filesystem::rename(log, dir / "logs/earlier.log");
        if (c.then == Then::recreated) std::filesystem::remove(log);
        if (c.then == Then::truncated) std::filesystem::resize_file(log, 0);
        append(log, c.written);
        if (c.then == Then::recreated) {
            // As a file system that hands the freed number out again would place it.
            const auto now = servers::own_log_start(dir.path()).value();
            marker.own_log->device = now.device;
            marker.own_log->inode = now.inode;
        }
        servers::OwnLogReadiness readiness(dir.path(), marker);
        EXPECT_EQ(readiness.check(), c.ready);
    }
}

// A log made again under the same inode and beginning with the same bytes is still told by its
// birth time, where the file system keeps one.
TEST(OwnLogReadiness, TellsALogMadeAgainByItsBirth) {
    vt::TempDir dir;
    const auto log = dir.path() / servers::kServerOwnLog;
    std::filesystem::create_directories(log.parent_path());
    const std::string same_start = filler(1);
    vt::write_file(log, same_start + "Done (9.0s)! For help, type \"help\"\n");
    if (!servers::own_log_start(dir.path())->born) GTEST_SKIP() << "no birth times here";
    std::filesystem::last_write_time(
        log, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    servers::ServerMarker marker = marker_of(dir.path(), true);
    std::filesystem::remove(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vt::write_file(log, same_start + kReady);
    const auto now = servers::own_log_start(dir.path()).value();
    marker.own_log->device = now.device;
    marker.own_log->inode = now.inode;
    servers::OwnLogReadiness readiness(dir.path(), marker);
    EXPECT_TRUE(readiness.check());
}

// What a look read is never read again: a ready line written in place over old bytes is not
// seen, and one appended is.
TEST(OwnLogReadiness, ReadsOnFromTheLastLook) {
    vt::TempDir dir;
    const auto log = dir.path() / servers::kServerOwnLog;
    std::filesystem::create_directories(log.parent_path());
    vt::write_file(log, filler(2));
    std::filesystem::last_write_time(
        log, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    servers::OwnLogReadiness readiness(dir.path(), marker_of(dir.path(), true));
    append(log, filler(2));
    EXPECT_FALSE(readiness.check());
    {
        std::fstream in_place(log, std::ios::binary | std::ios::in | std::ios::out);
        in_place.seekp(static_cast<std::streamoff>(3 * servers::kAdoptedLogChunk));
        in_place << kReady;
    }
    append(log, "Preparing spawn area\n");
    EXPECT_FALSE(readiness.check());
    append(log, kReady);
    EXPECT_TRUE(readiness.check());
}

// A logger that rolls the log over compresses it into logs/ and begins a new latest.log: the
// rolled files written since the run's start are read, the part of one that was the file the run
// began with left out, so an earlier run's ready line rolled at the start does not count.
TEST(OwnLogReadiness, ReadsTheRunsRolledLogs) {
    // What the marker knew of the own log at the run's start.
    enum class Knew { the_log, no_log, nothing };
    struct Case {
        const char* name;
        std::vector<std::string> rolled;  // the compressed files, oldest first
        bool rolled_before_the_run;
        Knew knew;
        bool ready;
    };
    const Case cases[] = {
        {"the earlier run's log rolled at the start", {vt::gzipped(earlier)}, false, Knew::the_log,
         false},
        {"this run's ready line rolled over",
         {vt::gzipped(earlier), vt::gzipped(starting + kReady)}, false, Knew::the_log, true},
        {"an appended log rolled over once ready", {vt::gzipped(earlier + starting + kReady)},
         false, Knew::the_log, true},
        {"an appended log rolled over before it was ready", {vt::gzipped(earlier + starting)},
         false, Knew::the_log, false},
        {"a rolled file older than the run", {vt::gzipped(starting + kReady)}, true, Knew::the_log,
         false},
        {"the ready line in a second member", {vt::gzipped(starting) + vt::gzipped(kReady)}, false,
         Knew::the_log, true},
        {"a large rolled file", {vt::gzipped(filler(3) + kReady)}, false, Knew::the_log, true},
        {"a damaged rolled file", {vt::gzipped(starting + kReady).substr(0, 20)}, false,
         Knew::the_log, false},
        {"a run that began without an own log", {vt::gzipped(starting + kReady)}, false,
         Knew::no_log, true},
        // An older launcher's marker cannot tell the start's roll from a later one.
        {"a marker of an older launcher", {vt::gzipped(earlier)}, false, Knew::nothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::TempDir dir;
        const auto log = dir.path() / servers::kServerOwnLog;
        std::filesystem::create_directories(log.parent_path());
        if (c.knew != Knew::no_log) {
            vt::write_file(log, earlier);
            std::filesystem::last_write_time(
                log, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
        servers::ServerMarker marker = marker_of(dir.path(), c.knew == Knew::the_log);
        if (c.knew == Knew::nothing) {
            marker.start_time = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(
                    (std::chrono::system_clock::now() - std::chrono::seconds(1)).time_since_epoch())
                    .count());
            marker.started_at.reset();
        }
        std::filesystem::remove(log);
        for (std::size_t i = 0; i < c.rolled.size(); ++i) {
            const auto file = dir.path() / ("logs/2026-12-29-" + std::to_string(i + 1) + ".log.gz");
            vt::write_file(file, c.rolled[i]);
            if (c.rolled_before_the_run)
                std::filesystem::last_write_time(
                    file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
        vt::write_file(log, "[00:00:01] [Server thread/INFO]: Saving chunks\n");
        servers::OwnLogReadiness readiness(dir.path(), marker);
        EXPECT_EQ(readiness.check(), c.ready);
    }
}
