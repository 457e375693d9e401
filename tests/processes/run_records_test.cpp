// Run records on disk and the live processes they are matched with: real children stand in for
// games, read back through the real process table.
#include "processes/run_records.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/sleeping_game.hpp"
#include "instances/instance_store.hpp"
#include "platform/random.hpp"
#include "playtime/playtime.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using varuno::testing::read_file;

namespace {

// Creates the parent directories first, so a test can place a file where no record was ever
// written. The call inside is qualified because this function has the same name and would
// otherwise call itself.
void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    varuno::testing::write_file(path, content);
}

// Gives each test its own data root with one stored instance. write goes through the real function
// and leaves a file; record_of builds a matching record in memory, for tests that change single
// fields.
struct RunRecords : ::testing::Test {
    varuno::testing::TempDir dir;
    storage::StoragePaths paths = storage::init_storage(dir / "root").value();
    // add_instance uses paths while the fixture is still being built, so this member must stay
    // below paths.
    std::string instance = add_instance();
    std::chrono::system_clock::time_point t0 = std::chrono::sys_days{std::chrono::March / 1 / 2025};
    // Records name the resolved program, so expected values have to be resolved as well: the
    // constant itself may be a link.
    fs::path shell = fs::canonical(varuno::testing::kSleepingGameProgram);

    std::string add_instance() {
        instances::Instance record;
        record.id = platform::new_uuid_v4();
        record.name = "Game";
        EXPECT_TRUE(instances::upsert_instance(paths, record));
        return record.id;
    }
    // Put together by hand, so the tests check where a record lands without relying on
    // run_record_path.
    fs::path record_file(const std::string& run) { return paths.data_root / "runs" / (run + ".json"); }
    fs::path archived_file(const std::string& run) { return paths.data_root / "runs/archive" / (run + ".json"); }
    // Returns the marker, the argument a started process must carry to be recognised as this run.
    std::string write(const std::string& run) {
        auto marker = processes::write_run_record(paths, run, instance, varuno::testing::kSleepingGameProgram, t0);
        EXPECT_TRUE(marker) << marker.error().message;
        return marker.value_or("");
    }
    // The process id and the marks of its start stay unset, as in a record written before the game
    // was started.
    processes::RunRecord record_of(const std::string& run) {
        processes::RunRecord r;
        r.job = run;
        r.instance = instance;
        r.executable = shell.string();
        r.marker = processes::run_marker(run);
        r.created_at = "2025-03-01T00:00:00+00:00";
        return r;
    }
};

TEST_F(RunRecords, WrittenCompactlyWithTheCanonicalJavaAndReadBack) {
    auto run = platform::new_uuid_v4();
    // The Java path given is a link; the record names what it resolves to.
    fs::create_symlink(varuno::testing::kSleepingGameProgram, dir / "java");
    auto marker = processes::write_run_record(paths, run, instance, dir / "java", t0);
    ASSERT_TRUE(marker) << marker.error().message;
    EXPECT_EQ(*marker, "-Dvaruno.run=" + run);
    // The file is compared as a whole, which fixes the member order, the lack of spaces and the
    // null for everything not known before the start.
    EXPECT_EQ(read_file(record_file(run)),
              R"({"schema":1,"job":")" + run + R"(","instance":")" + instance +
                  R"(","executable":")" + shell.string() + R"(","marker":")" + *marker +
                  R"(","pid":null,"birth":null,"created_at":"2025-03-01T00:00:00+00:00",)"
                  R"("start_ticks":null,"boot_id":null})");
    auto read = processes::read_run_record(paths, run);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->instance, instance);
    EXPECT_FALSE(read->pid);

    // The instance id was never stored, so no record is written for it.
    EXPECT_EQ(processes::write_run_record(paths, platform::new_uuid_v4(), platform::new_uuid_v4(), shell, t0)
                  .error()
                  .message,
              "인스턴스를 찾을 수 없습니다.");
    EXPECT_FALSE(processes::write_run_record(paths, run, instance, dir / "no-java", t0));
}

TEST_F(RunRecords, ARunIdThatIsNotAUuidNeverBecomesAPath) {
    // A path that climbs out, a plain word and the empty string: each function that takes a run id
    // must refuse them before it touches the disk.
    for (const std::string bad : {"../escape", "not-a-uuid", ""}) {
        EXPECT_FALSE(processes::run_record_path(paths, bad)) << bad;
        EXPECT_FALSE(processes::write_run_record(paths, bad, instance, shell, t0)) << bad;
        EXPECT_FALSE(processes::read_run_record(paths, bad)) << bad;
        EXPECT_FALSE(processes::archive_run_record(paths, bad)) << bad;
    }
    // Joined unchecked, the first id would give runs/../escape.json, which is this file.
    EXPECT_FALSE(fs::exists(paths.data_root / "escape.json"));
}

TEST_F(RunRecords, ReadingChecksSizeSchemaRunAndFields) {
    const std::string run = platform::new_uuid_v4();
    const std::string other = platform::new_uuid_v4();
    // A valid record that lacks only its closing brace, so a case can append members or just close
    // it.
    const std::string head = R"({"schema":1,"job":")" + run + R"(","instance":"i","executable":"/bin/java","marker":")" +
                             processes::run_marker(run) + R"(","created_at":"2025-03-01T00:00:00+00:00")";
    // Fills the record to an exact number of bytes; the 2 stands for the closing quote and brace.
    // If the text so far had 250 bytes, a size of 1000 would take 748 letters. The size must not
    // be smaller than the text plus 2, or the unsigned subtraction wraps.
    auto padded = [&](std::size_t size) {
        std::string text = head + R"(,"pad":")";
        text += std::string(size - text.size() - 2, 'x') + R"("})";
        return text;
    };
    struct Case {
        std::string name, text, error;  // error empty: reads
    };
    // The two padded cases sit on either side of the limit: the limit itself still reads, and the
    // unknown pad member does no harm. The schema case cuts the first 11 characters, {"schema":1,
    // and puts a 2 in their place. Each other failing case spoils one thing in an otherwise good
    // record.
    const std::vector<Case> cases = {
        {"no pid or birth", head + "}", ""},
        {"exactly at the limit", padded(processes::kRunRecordLimit), ""},
        {"one byte over", padded(processes::kRunRecordLimit + 1), "실행 추적 기록이 너무 큽니다."},
        {"another schema", R"({"schema":2)" + head.substr(11) + "}", "실행 추적 기록을 확인할 수 없습니다."},
        {"another run's marker",
         R"({"schema":1,"job":")" + run + R"(","instance":"i","executable":"/bin/java","marker":")" +
             processes::run_marker(other) + R"(","created_at":"2025-03-01T00:00:00+00:00"})",
         "실행 추적 기록을 확인할 수 없습니다."},
        {"relative executable",
         R"({"schema":1,"job":")" + run + R"(","instance":"i","executable":"bin/java","marker":")" +
             processes::run_marker(run) + R"(","created_at":"2025-03-01T00:00:00+00:00"})",
         "실행 추적 기록을 확인할 수 없습니다."},
        {"no executable",
         R"({"schema":1,"job":")" + run + R"(","instance":"i","marker":")" + processes::run_marker(run) +
             R"(","created_at":"2025-03-01T00:00:00+00:00"})",
         "executable"},
        {"a member twice", head + R"(,"pid":1,"pid":2})", "duplicate"},
        {"not a time", R"({"schema":1,"job":")" + run + R"(","instance":"i","executable":"/bin/java","marker":")" +
                           processes::run_marker(run) + R"(","created_at":"yesterday"})",
         "yesterday"},
    };
    fs::create_directories(paths.data_root / "runs");
    for (const auto& c : cases) {
        // Every case overwrites the same file, since the run id in the name must agree with the
        // job inside.
        write_file(record_file(run), c.text);
        auto read = processes::read_run_record(paths, run);
        if (c.error.empty()) {
            // The streamed message is evaluated only when the check fails, so error() is not
            // called on a good result.
            EXPECT_TRUE(read) << c.name << ": " << read.error().message;
            // EXPECT does not stop the test, so the result is tested again before it is used.
            if (read) {
                EXPECT_FALSE(read->pid || read->birth) << c.name;
            }
        } else {
            ASSERT_FALSE(read) << c.name;
            // Looks for a part of the message, because an error from the JSON reader says more
            // than the name of the member.
            EXPECT_NE(read.error().message.find(c.error), std::string::npos) << c.name << ": " << read.error().message;
        }
    }
}

TEST_F(RunRecords, AProcessMatchesOnlyWithEveryMarkOfTheRun) {
    const auto run = platform::new_uuid_v4();
    // The values are process id, program, arguments, start in seconds and start in ticks. The
    // marker stands among the arguments as one of its own.
    const platform::ProcessInfo game{
        4242, shell, {"sh", "-c", "loop", processes::run_marker(run)}, 1700000000, 987654};
    // Changes a copy, so no case sees what another one did to the process.
    auto with = [&](auto change) {
        auto p = game;
        change(p);
        return p;
    };
    auto recorded = record_of(run);
    auto pinned = recorded;
    // Once an id and a start are recorded, a process has to agree with both; a record without them
    // leaves that check out.
    pinned.pid = 4242;
    pinned.birth = 1700000000;
    // The start in ticks of this boot: the seconds of a record written before the wall clock was
    // stepped no longer count.
    auto ticked = pinned;
    // Wrong by 7 seconds on purpose: this record can match only if the ticks decide and the
    // seconds are ignored.
    ticked.birth = 1700000000 - 7;
    ticked.start_ticks = 987654;
    ticked.boot_id = platform::boot_id();
    // Without a boot id the ticked record would fall under the rule for ticks without a boot, and
    // its case would test something else.
    ASSERT_TRUE(ticked.boot_id);
    auto other_boot = ticked;
    // Ticks count from the start of the machine, so the same number under another boot id means
    // another moment, and the record must not match.
    other_boot.boot_id = "00000000-0000-4000-8000-000000000000";
    auto other_ticks = ticked;
    other_ticks.start_ticks = 987655;
    // Ticks without their boot say nothing: the seconds decide, as for a record of an earlier
    // build.
    auto no_boot = pinned;
    // The process has 987654 ticks, so comparing this 1 would refuse a record that ought to match
    // by its seconds.
    no_boot.start_ticks = 1;
    struct Case {
        const char* name;
        processes::RunRecord record;
        platform::ProcessInfo process;
        bool matches;
    };
    // A start time of 0 stands for unknown and rules a process out even when the record has no
    // start to compare. Programs are compared by the file they resolve to, so /bin/sh matches
    // through its link. The marker must equal a whole argument; one extra letter makes it another.
    const std::vector<Case> cases = {
        {"pid and birth unknown", recorded, game, true},
        {"pid and birth recorded", pinned, game, true},
        {"no start time", recorded, with([](auto& p) { p.start_time = 0; }), false},
        {"another pid", pinned, with([](auto& p) { p.pid = 4243; }), false},
        {"the id reused later", pinned, with([](auto& p) { p.start_time += 1; }), false},
        {"ticks of this boot", ticked, game, true},
        {"ticks of another boot", other_boot, game, false},
        {"other ticks of this boot", other_ticks, game, false},
        {"ticks without a boot", no_boot, game, true},
        {"no executable", recorded, with([](auto& p) { p.executable.reset(); }), false},
        {"another executable", recorded, with([](auto& p) { p.executable = "/bin/true"; }), false},
        {"the same executable by another name", recorded,
         with([](auto& p) { p.executable = "/bin/sh"; }), true},
        {"no marker", recorded, with([](auto& p) { p.arguments = {"sh"}; }), false},
        {"another run's marker", recorded, with([](auto& p) {
             p.arguments = {"sh", processes::run_marker(platform::new_uuid_v4())};
         }),
         false},
        {"the marker inside a longer argument", recorded, with([&](auto& p) {
             p.arguments = {"sh", processes::run_marker(run) + "x"};
         }),
         false},
    };
    for (const auto& c : cases) {
        auto match = processes::match_run_process(c.record, c.process);
        EXPECT_EQ(match.has_value(), c.matches) << c.name;
        if (match) {
            EXPECT_EQ(match->instance, instance);
            // For the records without an id this value can only come from the process.
            EXPECT_EQ(match->pid, 4242u);
            // The start also comes from the process: in the ticked case the record itself says
            // 1699999993.
            EXPECT_EQ(match->started, 1700000000u);
        }
    }
}

TEST_F(RunRecords, TheLiveGameIsFoundInTheProcessTable) {
    auto run = platform::new_uuid_v4();
    auto marker = write(run);
    auto game = varuno::testing::start_sleeping_game(marker);

    // Without a process id every process is looked at.
    auto record = processes::read_run_record(paths, run).value();
    // The record holds no id yet, so the marker and the program alone must single out the child.
    auto found = processes::find_run_process(record);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, static_cast<std::uint32_t>(game.child.pid()));
    EXPECT_NE(found->started, 0u);

    // Adds the id together with the three marks of the start, in seconds, in ticks and the boot
    // they count from, to the record on disk; the fields are checked after reading it again.
    ASSERT_TRUE(processes::record_run_pid(paths, run, game.child.pid()));
    record = processes::read_run_record(paths, run).value();
    EXPECT_EQ(record.pid, static_cast<std::uint32_t>(game.child.pid()));
    EXPECT_EQ(record.birth, found->started);
    EXPECT_EQ(record.start_ticks, platform::read_process(game.child.pid())->start_ticks);
    EXPECT_EQ(record.boot_id, platform::boot_id());
    EXPECT_TRUE(processes::find_run_process(record));

    // A recorded id that now names another program is not the game.
    auto forget_start = [](processes::RunRecord& r) {
        // The marks of the start are removed so that they cannot be what refuses the process; the
        // id, program and marker are left to decide.
        r.birth.reset();
        r.start_ticks.reset();
        r.boot_id.reset();
    };
    auto stale = record;
    // This test process is alive, but it runs another program and does not carry the marker.
    stale.pid = static_cast<std::uint32_t>(::getpid());
    forget_start(stale);
    EXPECT_FALSE(processes::find_run_process(stale));

    // Two processes carrying one run's marker: neither is trusted.
    auto twin = varuno::testing::start_sleeping_game(marker);
    // Without an id the whole table is searched again, and now both the first game and its twin
    // fit the record.
    record.pid.reset();
    forget_start(record);
    EXPECT_FALSE(processes::find_run_process(record));
}

// The start is read from the child's own entry, whatever it runs by then and even once it has
// exited (it is not reaped yet), so no quick game goes without it.
TEST_F(RunRecords, EveryStartedGameGetsItsStartRecorded) {
    // Children are started after the test process, so a recorded start earlier than this one would
    // belong to something else.
    const std::uint64_t before = platform::process_start_time(::getpid());
    std::string missing;
    // Many short spawns give a race between the exit and the reading a chance to show; the loop
    // ends at the first record that lacks its start.
    for (int i = 0; i < 60 && missing.empty(); ++i) {
        auto run = platform::new_uuid_v4();
        platform::ProcessSpec spec;
        spec.program = varuno::testing::kSleepingGameProgram.string();
        // Odd rounds exit at once, even ones replace the shell with another program, so the
        // executable may no longer be the recorded one. The marker follows the -c command, where
        // the shell takes it as $0 and does not run it.
        spec.args = {"-c", i % 2 ? "exit 0" : "exec /bin/true", write(run)};
        spec.in = spec.out = spec.err = platform::Stdio::null;
        auto child = platform::ChildProcess::spawn(spec);
        ASSERT_TRUE(child) << child.error().message;
        // Must come before wait(): reaping the child removes its process entry, and with it the
        // start time.
        auto recorded = processes::record_run_pid(paths, run, child->pid());
        ASSERT_TRUE(recorded) << recorded.error().message;
        (void)child->wait();
        auto record = processes::read_run_record(paths, run).value();
        if (!record.birth || *record.birth < before || !record.start_ticks || !record.boot_id)
            missing = "spawn " + std::to_string(i) + ": " + read_file(record_file(run));
    }
    // On failure this prints the round and the text of its record.
    EXPECT_EQ(missing, "");
}

TEST_F(RunRecords, WaitingForAReattachedGameEndsWhenItsProcessIsGone) {
    auto run = platform::new_uuid_v4();
    auto game = varuno::testing::start_sleeping_game(write(run));
    auto match = processes::find_run_process(processes::read_run_record(paths, run).value()).value();

    int pauses = 0;
    // The callback is the pause between two looks at the process. Its third call returns false,
    // which ends the wait while the game still runs, and the result false says that no exit was
    // seen.
    EXPECT_FALSE(processes::wait_reattached_exit(match, [&] { return ++pauses < 3; }));
    EXPECT_EQ(pauses, 3);
    game.end();
    EXPECT_TRUE(processes::wait_reattached_exit(match, [] { return true; }));
    // The id taken by a later process: that start time is another.
    auto reused = match;
    // This process is alive, so its id alone would never look gone, and the callback here never
    // stops the wait. Only the start time that does not fit ends it.
    reused.pid = static_cast<std::uint32_t>(::getpid());
    reused.started = 1;
    EXPECT_TRUE(processes::wait_reattached_exit(reused, [] { return true; }));
}

TEST_F(RunRecords, ArchivingMovesTheRecordOnce) {
    auto run = platform::new_uuid_v4();
    write(run);
    const auto text = read_file(record_file(run));
    ASSERT_TRUE(processes::archive_run_record(paths, run));
    EXPECT_FALSE(fs::exists(record_file(run)));
    // The same bytes as before: archiving moves the record and does not write it anew.
    EXPECT_EQ(read_file(archived_file(run)), text);
    EXPECT_TRUE(processes::archive_run_record(paths, run));  // nothing left to archive

    // An archive of the same run already there: the record stays for the next start.
    write(run);
    // The earlier archive must not be overwritten, so the call fails and leaves both files where
    // they are.
    auto refused = processes::archive_run_record(paths, run);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "이미 보관한 실행 기록입니다.");
    EXPECT_TRUE(fs::exists(record_file(run)));
}

TEST_F(RunRecords, StartUpScanSortsRecordsIntoReattachedArchivedAndKept) {
    // The one record with a running process behind it.
    auto live = platform::new_uuid_v4();
    auto game = varuno::testing::start_sleeping_game(write(live));
    auto ended = platform::new_uuid_v4();
    write(ended);
    // Opens a play session that nobody finishes, so the scan has something to interrupt for the
    // run that ended.
    ASSERT_TRUE(playtime::start_play_session(paths, ended, instance, 5, t0));
    auto damaged = platform::new_uuid_v4();
    // Cut off after the first brace, so it cannot be parsed.
    write_file(record_file(damaged), "{");
    auto orphan = platform::new_uuid_v4();
    write(orphan);
    {
        auto r = record_of(orphan);
        r.instance = platform::new_uuid_v4();  // an instance deleted since
        // Written straight to the file, because write_run_record refuses an instance that is not
        // stored.
        write_file(record_file(orphan), record::write(r));
    }
    // A record by its ending, but the name is no run id; the text file below is no record at all.
    write_file(paths.data_root / "runs/not-a-run.json", "{}");
    write_file(paths.data_root / "runs/notes.txt", "kept");

    auto scan = processes::scan_run_records(paths);
    ASSERT_TRUE(scan) << scan.error().message;
    ASSERT_EQ(scan->reattached.size(), 1u);
    EXPECT_EQ(scan->reattached[0].run_id, live);
    EXPECT_EQ(scan->reattached[0].match.pid, static_cast<std::uint32_t>(game.child.pid()));
    EXPECT_EQ(scan->reattached[0].record.instance, instance);
    // Records that cannot be used are flagged and do not stop the scan: the live run was still
    // found and the ended one still archived.
    EXPECT_TRUE(scan->unreadable);
    EXPECT_FALSE(scan->archive_failed);

    EXPECT_TRUE(fs::exists(record_file(live)));
    EXPECT_TRUE(fs::exists(archived_file(ended)));
    EXPECT_FALSE(fs::exists(record_file(ended)));
    // Only the ended run had a session, and its interruption shows that the scan settles the play
    // time too.
    EXPECT_EQ(playtime::playtime_summary(paths)->interrupted, 1u);
    // The damaged, the orphaned and the misnamed record all stay in place: the scan archives only
    // runs it could read and found ended.
    for (const auto& kept : {damaged, orphan, std::string("not-a-run")}) EXPECT_TRUE(fs::exists(record_file(kept)));
    EXPECT_TRUE(fs::exists(paths.data_root / "runs/notes.txt"));
}

TEST_F(RunRecords, NativesOfRunsWithoutARecordAreRemoved) {
    auto natives = paths.data_root / "instances" / instance / "natives";
    auto live = platform::new_uuid_v4();
    // Only the record is written and no game is started, so it is the record that keeps a natives
    // directory, not a running process.
    write(live);
    auto ended = platform::new_uuid_v4();
    for (const auto& run : {live, ended}) write_file(natives / run / "liblwjgl.so", "native");
    // The name is not a run id, so the clean-up must leave this directory alone.
    write_file(natives / "keep-me" / "file", "not a run");
    write_file(dir / "outside" / "file", "outside");
    auto linked = platform::new_uuid_v4();
    // The link is named like a run without a record, which makes it a candidate for removal.
    // Following it would delete files outside the data root.
    fs::create_directory_symlink(dir / "outside", natives / linked);

    processes::remove_stale_natives(paths);
    EXPECT_TRUE(fs::exists(natives / live / "liblwjgl.so"));
    EXPECT_FALSE(fs::exists(natives / ended));
    EXPECT_TRUE(fs::exists(natives / "keep-me" / "file"));
    // Whatever became of the link, the contents of its target are untouched.
    EXPECT_TRUE(fs::exists(dir / "outside" / "file"));
}

}  // namespace
