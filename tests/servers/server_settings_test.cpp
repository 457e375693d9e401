// A server's settings: the view with its revision, the save with its history entry and journal,
// and the recovery of a save interrupted at each of its steps (a child process killed there).
#include "servers/server_settings.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/record.hpp"
#include "servers/create_server.hpp"
#include "servers/server_input.hpp"
#include "servers/server_properties.hpp"
#include "servers/server_store.hpp"
#include "storage/database.hpp"
#include "storage/db_support.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::servers;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

const std::vector<LanAddress> kAddresses = {{"이 PC에서만 테스트", "127.0.0.1"},
                                            {"eth0", "192.168.0.7"}};

// gtest builds a new fixture for each test, so every test starts with its own folder, storage and
// one created server. Tests then change server.properties, the journal or an edit by hand and look
// at the files and the stored record afterwards.
struct Settings : ::testing::Test {
    vt::TempDir dir;
    storage::StoragePaths paths;
    ServerRegistry registry;
    LocalServer server;

    void SetUp() override {
        auto ready = storage::init_storage(dir / "root");
        ASSERT_TRUE(ready) << ready.error().message;
        paths = *ready;
        // The member server keeps the record as it was at creation. Saves do not update it, so
        // tests that need the current record call stored() instead.
        auto created = create_local_server(paths, vt::valid_server_input(), kAddresses,
                                           std::chrono::system_clock::now());
        ASSERT_TRUE(created) << created.error().message;
        server = *created;
    }
    // Runs before the members are destroyed, so the database connections are closed while dir
    // still exists.
    void TearDown() override { storage::close_database_connections(paths); }

    fs::path folder() const { return paths.data_root / "servers" / server.id; }
    fs::path properties() const { return folder() / "server.properties"; }
    // The save writes this file before it touches the properties and removes it at the end. Its
    // presence is how the tests tell that a save is still pending.
    fs::path journal() const { return folder() / "settings.pending.json"; }
    std::size_t history_entries() const {
        // directory_iterator throws on a folder that does not exist, and before the first save
        // there is none, so that state counts as zero entries.
        if (!fs::exists(folder() / "config-history")) return 0;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder() / "config-history"), {}));
    }
    // A failed read is recorded as a test failure but does not end the test; the caller then goes
    // on with empty settings.
    ServerSettings view() {
        auto read = read_server_settings(paths, server.id);
        EXPECT_TRUE(read) << read.error().message;
        return read ? *read : ServerSettings{};
    }
    // The edit the page sends for the current view with the motd and name changed.
    Edit edit_of(const ServerSettings& settings) const {
        // offline_accepted is the one field the tests use that is not filled in here, so an edit
        // carries no consent until a test sets it.
        Edit edit;
        edit.name = settings.server.name;
        edit.memory_mb = settings.server.memory_mb;
        edit.max_players = settings.server.max_players;
        edit.bind_ip = settings.server.bind_ip;
        edit.offline_mode = settings.server.offline_mode;
        edit.port = settings.server.port;
        edit.gameplay = settings.gameplay;
        // Ties the edit to the state it was made from. After any save that changes the record or
        // the text, a new edit has to be taken from a new view.
        edit.revision = settings.revision;
        return edit;
    }
    // Returns an empty string for a save that succeeded, so one comparison covers both outcomes.
    std::string save_error(const Edit& edit) {
        auto saved = save_server_settings(paths, registry, server.id, edit, kAddresses);
        return saved ? "" : saved.error().message;
    }
    // Loads the record again, because the fixture's own copy does not follow the saves.
    LocalServer stored() { return load_server(paths, server.id).value(); }
};

}  // namespace

TEST_F(Settings, TheViewShowsDefaultsTypedValuesAndARevisionOfRecordAndFile) {
    // None of the gameplay keys is in this file, so every gameplay value in the view below is a
    // default.
    vt::write_file(properties(), "level-name=world\n");
    auto defaults = view();
    // Comparing the written JSON checks all nine values and their names and order in one go.
    EXPECT_EQ(
        record::write(defaults.gameplay),
        R"({"motd":"Varuno Minecraft Server","gamemode":"survival","difficulty":"easy","pvp":true,)"
        R"("whitelist":false,"allow_flight":false,"view_distance":8,"simulation_distance":6,"spawn_protection":16})");
    EXPECT_EQ(defaults.revision, view().revision);
    // One more blank line changes no setting, yet the revision has to differ: it follows the text
    // of the file and not the values read from it.
    vt::write_file(properties(), "level-name=world\n\n");
    EXPECT_NE(view().revision, defaults.revision);

    // Older numeric forms are read as names, 1 as creative and 3 as hard, and a number may carry a
    // plus sign.
    vt::write_file(properties(), "gamemode=1\ndifficulty=3\nview-distance=+12\n");
    auto typed = view();
    EXPECT_EQ(typed.gameplay.gamemode, "creative");
    EXPECT_EQ(typed.gameplay.difficulty, "hard");
    EXPECT_EQ(typed.gameplay.view_distance, 12u);
    // A file whose lines end in CR alone, as the game server reads it.
    vt::write_file(properties(), "#shared\rmotd=\\uc6b0\\ub9ac\rgamemode=1\r");
    EXPECT_EQ(view().gameplay.motd, "우리");
    EXPECT_EQ(view().gameplay.gamemode, "creative");
    vt::write_file(properties(), "view-distance=\n");
    // A key that is present but empty is an error, while a key that is absent gets its default.
    EXPECT_EQ(read_server_settings(paths, server.id).error().message,
              "cannot parse integer from empty string");
    // The file itself may not be absent: there are defaults for missing keys but not for a missing
    // file.
    fs::remove(properties());
    EXPECT_FALSE(read_server_settings(paths, server.id));
    EXPECT_EQ(read_server_settings(paths, "0f8fad5b-d9cb-469f-a165-70867728950e").error().message,
              "서버를 찾을 수 없습니다.");
}

TEST_F(Settings, AFlagWrittenOtherwiseOpensThePageAndIsRewrittenOnlyWhenChanged) {
    // The three lines cover a true with text after it, a true in capitals and a word that is
    // neither true nor false. A # after the value does not start a comment, so it belongs to the
    // value.
    const std::string kept = "white-list=true               # shared\npvp=TRUE\nallow-flight=yes\n";
    vt::write_file(properties(), kept + "motd=old\n");
    auto settings = view();
    // As the game server reads them, with the file's text beside.
    EXPECT_FALSE(settings.gameplay.whitelist);
    EXPECT_TRUE(settings.gameplay.pvp);
    EXPECT_FALSE(settings.gameplay.allow_flight);
    // Holds just the flags whose text is not plainly true or false, under the names of the
    // gameplay fields: white-list in the file is whitelist here.
    EXPECT_EQ(settings.flag_texts,
              (std::map<std::string, std::string>{{"allow_flight", "yes"},
                                                  {"pvp", "TRUE"},
                                                  {"whitelist", "true               # shared"}}));

    auto edit = edit_of(settings);
    // Only the motd changes. The flags in the edit equal the values read, so their lines must stay
    // byte for byte, even those that are not in the usual form.
    edit.gameplay.motd = "new";
    auto saved = save_server_settings(paths, registry, server.id, edit, kAddresses);
    ASSERT_TRUE(saved) << saved.error().message;
    // Checks the start only, because the save appends the managed keys that the file lacks.
    EXPECT_TRUE(vt::read_file(properties()).starts_with(kept + "motd=new\n"));
    EXPECT_EQ(saved->flag_texts, settings.flag_texts);

    // The first save changed the text and so the revision; the second edit must start from its
    // answer.
    edit = edit_of(*saved);
    // Whitelist goes from false to true and pvp from true to false, so both lines are rewritten
    // where they stand. allow_flight stays false and keeps its "yes".
    edit.gameplay.whitelist = true;
    edit.gameplay.pvp = false;
    saved = save_server_settings(paths, registry, server.id, edit, kAddresses);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_TRUE(vt::read_file(properties())
                    .starts_with("white-list=true\npvp=false\nallow-flight=yes\nmotd=new\n"));
    // The two rewritten flags now have plain text and drop out of the map.
    EXPECT_EQ(saved->flag_texts, (std::map<std::string, std::string>{{"allow_flight", "yes"}}));
    EXPECT_TRUE(saved->gameplay.whitelist);
}

TEST_F(Settings, ASaveKeepsHistoryRewritesTheFileAndStoresTheRecord) {
    // Has a comment, CRLF line ends, a numeric game mode and a key the settings do not manage,
    // each of which the save has to handle without losing the rest.
    const std::string before_text = "# 직접 쓴 줄\r\ngamemode=0\r\nlevel-seed=7\r\n";
    vt::write_file(properties(), before_text);
    auto settings = view();
    auto edit = edit_of(settings);
    // The blanks around the name are trimmed, while the line break inside the motd is kept.
    edit.name = "  새 이름 ";
    edit.gameplay.motd = "두 줄\n소개";
    edit.gameplay.gamemode = "adventure";
    auto saved = save_server_settings(paths, registry, server.id, edit, kAddresses);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->server.name, "새 이름");
    EXPECT_EQ(saved->gameplay.motd, "두 줄\n소개");
    EXPECT_EQ(stored().name, "새 이름");
    // gamemode is replaced in place and level-seed is left alone. The thirteen missing keys follow
    // in alphabetical order, with the CRLF the file already used. In the motd the space, the line
    // break and every non-ASCII character are written as escapes.
    EXPECT_EQ(vt::read_file(properties()),
              "# 직접 쓴 줄\r\ngamemode=adventure\r\nlevel-seed=7\r\nallow-flight=false\r\n"
              "difficulty=easy\r\nenforce-secure-profile=true\r\nmax-players=8\r\n"
              "motd=\\ub450\\ \\uc904\\n\\uc18c\\uac1c\r\nonline-mode=true\r\npvp=true\r\n"
              "server-ip=127.0.0.1\r\nserver-port=25565\r\nsimulation-distance=6\r\n"
              "spawn-protection=16\r\nview-distance=8\r\nwhite-list=false\r\n");
    EXPECT_FALSE(fs::exists(journal()));
    ASSERT_EQ(history_entries(), 1u);
    // Taking the first entry is enough because the count of one was asserted just before.
    auto entry = fs::directory_iterator(folder() / "config-history")->path();
    // The entry holds the state before the save, the exact old bytes and the old record, so it is
    // enough to go back by hand.
    EXPECT_EQ(vt::read_file(entry / "server.properties"), before_text);
    EXPECT_EQ(vt::read_file(entry / "server.json"), record::write(settings.server));

    // The old revision is stale now, and a stale save writes nothing.
    EXPECT_EQ(save_error(edit), sentence::revision_changed);
    EXPECT_EQ(history_entries(), 1u);
    // Saving the saved state unchanged keeps text and record, and so the revision.
    auto again = edit_of(*saved);
    auto unchanged = save_server_settings(paths, registry, server.id, again, kAddresses);
    ASSERT_TRUE(unchanged) << unchanged.error().message;
    // The save may not reorder keys or change line ends when the settings are the same, or this
    // revision would differ.
    EXPECT_EQ(unchanged->revision, saved->revision);
}

TEST_F(Settings, ASaveIsRefusedBeforeAnythingIsWritten) {
    // The lambdas capture nothing, which lets them convert to the plain function pointer in
    // change.
    struct Case {
        const char* what;
        void (*change)(Edit&);
        std::string_view expected;
    };
    // Every row changes one aspect of an otherwise valid edit, so the expected sentence can come
    // only from that change.
    const Case cases[] = {
        {"offline without consent", [](Edit& e) { e.offline_mode = true; }, sentence::offline},
        {"port 80", [](Edit& e) { e.port = 80; }, sentence::limits},
        {"another PC's address", [](Edit& e) { e.bind_ip = "192.168.0.9"; }, sentence::this_pc},
        {"simulation above view",
         [](Edit& e) {
             // The view distance of 10 is no problem by itself; the row fails because 12 is above
             // it.
             e.gameplay.view_distance = 10;
             e.gameplay.simulation_distance = 12;
         },
         sentence::gameplay},
        {"view 33", [](Edit& e) { e.gameplay.view_distance = 33; }, sentence::gameplay},
        {"simulation 1", [](Edit& e) { e.gameplay.simulation_distance = 1; }, sentence::gameplay},
        {"spawn 1025", [](Edit& e) { e.gameplay.spawn_protection = 1025; }, sentence::gameplay},
        {"capital game mode", [](Edit& e) { e.gameplay.gamemode = "Survival"; },
         sentence::gameplay},
        {"difficulty 0", [](Edit& e) { e.gameplay.difficulty = "0"; }, sentence::gameplay},
        {"161 characters",
         [](Edit& e) {
             // Each of these characters takes three bytes in UTF-8, so the motd has 161 characters
             // in 483 bytes.
             e.gameplay.motd.clear();
             for (int i = 0; i < 161; ++i) e.gameplay.motd += "가";
         },
         sentence::gameplay},
        {"a NUL", [](Edit& e) { e.gameplay.motd = std::string("a\0b", 3); }, sentence::gameplay},
        {"stale revision", [](Edit& e) { e.revision = std::string(64, '0'); },
         sentence::revision_changed},
    };
    for (const auto& c : cases) {
        // The edit is taken anew for each row. The refusals write nothing, so its revision stays
        // valid throughout.
        auto edit = edit_of(view());
        c.change(edit);
        EXPECT_EQ(save_error(edit), c.expected) << c.what;
    }
    auto ok = edit_of(view());
    // These are accepted edge values, next to the refused 1 and 1025 above. The two distances may
    // be equal.
    ok.gameplay.view_distance = ok.gameplay.simulation_distance = 2;
    ok.gameplay.spawn_protection = 1024;
    // The same switch as in the first refused row, now with the consent given.
    ok.offline_mode = ok.offline_accepted = true;
    EXPECT_EQ(save_error(ok), "");
    // Already offline: no consent asked again; back online needs none either.
    auto still = edit_of(view());
    EXPECT_EQ(save_error(still), "");
    still = edit_of(view());
    still.offline_mode = false;
    EXPECT_EQ(save_error(still), "");
    // One entry for each of the three accepted saves, including the one that changed nothing, and
    // none for the twelve refused ones.
    EXPECT_EQ(history_entries(), 3u);

    // Taken before the journal is put in place, since reading the settings runs the recovery too
    // and would stop at this text.
    auto edit = edit_of(view());
    registry.set_server_state(server.id, "running");
    vt::write_file(journal(), "not a journal");
    // The running server is refused before the recovery reads the journal.
    EXPECT_EQ(save_error(edit), sentence::server_running);
}

TEST_F(Settings, ASaveWhoseJournalWouldNotReadBackIsRefused) {
    // Control characters are written six-fold in the journal's JSON: two such files of 200 KB
    // need more than the recovery reads.
    vt::write_file(properties(), "#" + std::string(200'000, '\x01') + "\n");
    // Taking the edit works, so the file can still be read; only its journal would be too large.
    // Each text grows to about 1,200,000 characters, and the old and the new one together to about
    // 2,400,000, while the recovery refuses 2,097,153 bytes.
    auto edit = edit_of(view());
    edit.gameplay.motd = "바뀐 소개";
    EXPECT_EQ(save_error(edit), sentence::save_too_large);
    // The size is checked before the first step, so neither a history entry nor a journal is left
    // behind.
    EXPECT_EQ(history_entries(), 0u);
    EXPECT_FALSE(fs::exists(journal()));
    // A smaller file saves.
    vt::write_file(properties(), "#" + std::string(1000, '\x01') + "\n");
    EXPECT_EQ(save_error(edit_of(view())), "");
}

TEST_F(Settings, ASaveWhoseFileWouldPassTheLimitIsRefusedAndOneThatLandedIsAnswered) {
    // Read at exactly the limit; the fourteen appended keys would take it past.
    const std::string full = "#" + std::string(262'142, 'x') + "\n";
    // The # , 262,142 fillers and the line feed make 262,144 bytes.
    vt::write_file(properties(), full);
    EXPECT_EQ(save_error(edit_of(view())), sentence::save_properties_too_large);
    // The refusal comes before any write: the old text, the history and the journal are as they
    // were.
    EXPECT_EQ(vt::read_file(properties()), full);
    EXPECT_EQ(history_entries(), 0u);
    EXPECT_FALSE(fs::exists(journal()));

    // A result of exactly the limit saves.
    vt::write_file(properties(), "#\n");
    ASSERT_EQ(save_error(edit_of(view())), "");
    // This text already has every managed key, so saving it again has nothing to append.
    const std::string saved_text = vt::read_file(properties());
    // The padding goes into the leading comment and changes no setting. With n bytes saved, the
    // size is 1 + (262,144 - n) + (n - 1), which is 262,144.
    const std::string at_limit =
        "#" + std::string(262'144 - saved_text.size(), 'x') + saved_text.substr(1);
    ASSERT_EQ(at_limit.size(), 262'144u);
    vt::write_file(properties(), at_limit);
    EXPECT_EQ(save_error(edit_of(view())), "");
    // Nothing was edited, so the result is byte for byte the input and stays at the limit.
    EXPECT_EQ(vt::read_file(properties()), at_limit);

    // Once the record is stored the save answers what it wrote, whatever the file became since.
    vt::write_file(properties(), "#\n");
    auto edit = edit_of(view());
    edit.gameplay.motd = "바뀐 소개";
    std::string written;
    // The save calls this function after each of its steps with the step's name. At the last one
    // it keeps the text the save wrote and then puts a file of 524,288 bytes in its place. A save
    // that read the file again for its answer would fail on it.
    auto saved = save_server_settings(paths, registry, server.id, edit, kAddresses,
                                      [&](std::string_view step, const fs::path&) {
                                          if (step != "settings_done") return;
                                          written = vt::read_file(properties());
                                          vt::write_file(properties(), full + full);
                                      });
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->gameplay.motd, "바뀐 소개");
    // The revision in the answer is computed from the stored record and the text as written, not
    // from the file that replaced it.
    EXPECT_EQ(saved->revision, settings_revision(stored(), written));
}

TEST_F(Settings, AFailedRecordStoreIsRolledBackAtOnce) {
    const std::string before_text = vt::read_file(properties());
    // The trigger makes every later UPDATE of a server fail, so the save gets past its file step
    // and breaks at the record. exec returns an empty string when the statement went through.
    ASSERT_EQ(
        vt::exec(paths,
                 "CREATE TRIGGER refuse BEFORE UPDATE ON servers BEGIN SELECT RAISE(ABORT, 'store "
                 "failed'); END"),
        "");
    auto edit = edit_of(view());
    edit.name = "바뀐 이름";
    edit.gameplay.motd = "바뀐 소개";
    EXPECT_NE(save_error(edit).find("store failed"), std::string::npos);
    // The new text was already in the file when the record failed, so it has to be put back from
    // what the save kept.
    EXPECT_EQ(vt::read_file(properties()), before_text);
    EXPECT_FALSE(fs::exists(journal()));
    // The history entry was made before the failure and is not taken back.
    EXPECT_EQ(history_entries(), 1u);
}

// The save killed right after each of its steps, then the recovery: each row says which of the
// record, the properties text and the journal the kill left new, and whether the recovery keeps the save.
TEST_F(Settings, ASaveKilledAtEachStepIsFinishedOrRolledBack) {
    struct Case {
        // The name the save passes to its callback after the step; the child kills itself when it
        // sees it.
        const char* step;
        bool new_record;
        bool new_text;
        bool journal;
        bool saved;  // after the recovery
    };
    // The stored record is the turning point. A kill before it is rolled back, even with the new
    // text already in the file; a kill after it is finished. In the first row there is no journal
    // yet, so the recovery has nothing to undo.
    const Case cases[] = {
        {"settings_history", false, false, false, false},
        {"settings_journal", false, false, true, false},
        {"settings_properties", false, true, true, false},
        {"settings_record", true, true, true, true},
        {"settings_done", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // Each round starts from the state the previous one left, with the previous save either
        // kept or rolled back.
        auto settings = view();
        const std::string old_text = vt::read_file(properties());
        const LocalServer old_record = stored();
        auto edit = edit_of(settings);
        // The step's name makes name and motd new in every round, so both the record and the text
        // have to differ after a full save.
        edit.name = std::string("이름 ") + c.step;
        edit.gameplay.motd = std::string("소개 ") + c.step;
        // SQLite connections must not be carried across a fork, so they are closed first and the
        // parent and the child each open their own.
        storage::close_database_connections(paths);
        pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The child works with an empty registry, so no state held by the parent plays a part
            // in the save.
            ServerRegistry fresh;
            const std::string stop_at = c.step;
            (void)save_server_settings(paths, fresh, server.id, edit, kAddresses,
                                       [&](std::string_view step, const fs::path&) {
                                           // SIGKILL cannot be caught: no destructor and no
                                           // cleanup runs, so the disk stays as the step left it.
                                           if (step == stop_at) ::raise(SIGKILL);
                                       });
            ::_exit(3);
        }
        const std::optional<int> ended = vt::wait_child(child);
        ASSERT_TRUE(ended) << "the killed save did not end within a minute";
        const int status = *ended;
        // A child whose save never reached the step leaves with exit code 3 and fails here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // These three look at the record and the files directly. view() may not be used yet,
        // because reading the settings would run the recovery first.
        EXPECT_EQ(stored() != old_record, c.new_record);
        EXPECT_EQ(vt::read_file(properties()) != old_text, c.new_text);
        EXPECT_EQ(fs::exists(journal()), c.journal);
        ASSERT_TRUE(recover_server_settings(paths, server.id));
        EXPECT_FALSE(fs::exists(journal()));
        auto after = view();
        EXPECT_EQ(after.server.name == edit.name, c.saved);
        EXPECT_EQ(after.gameplay.motd == edit.gameplay.motd, c.saved);
        if (!c.saved) {
            // A rollback has to restore the exact bytes, not just the same settings.
            EXPECT_EQ(vt::read_file(properties()), old_text);
        }
        // With the journal gone, a second recovery does nothing and still succeeds, so it can be
        // repeated freely.
        EXPECT_TRUE(recover_server_settings(paths, server.id));
    }
    // Each round adds one entry, the rolled-back ones too, and the recovery adds none.
    EXPECT_EQ(history_entries(), std::size(cases));
}

TEST_F(Settings, TheRecoveryRefusesWhatItCannotMatchAndKeepsTheJournal) {
    const std::string text = vt::read_file(properties());
    auto write_pending = [&](const LocalServer& before, const LocalServer& after,
                             const std::string& original, const std::string& replacement) {
        // The order in Pending is the record before and after, then the text before and after.
        vt::write_file(journal(), record::write(Pending{before, after, original, replacement}));
    };
    auto refusal = [&] {
        auto recovered = recover_server_settings(paths, server.id);
        return recovered ? "" : recovered.error().message;
    };
    LocalServer changed = server;
    changed.name = "다른 이름";

    EXPECT_EQ(refusal(), "");  // no journal: nothing read, nothing done
    // One byte over 2 MiB. The size is checked before the content, or these blanks would give a
    // parse error.
    vt::write_file(journal(), std::string(2'097'153, ' '));
    EXPECT_EQ(refusal(), sentence::pending_too_large);
    LocalServer other = server;
    other.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // Well formed, but it names another server than the folder it lies in, so it must not be
    // applied here.
    write_pending(other, other, text, text);
    EXPECT_EQ(refusal(), sentence::pending_target);
    vt::write_file(journal(), R"({"before":{},"after":{}})");
    EXPECT_NE(refusal(), "");
    // The journal in front is complete; the extra text behind it is enough to refuse the whole
    // file.
    vt::write_file(journal(), record::write(Pending{server, server, text, text}) + " x");
    EXPECT_NE(refusal(), "");
    // Every refusal so far left the journal where it was.
    EXPECT_TRUE(fs::exists(journal()));
    // Edited by hand after the interrupted save: neither side matches.
    write_pending(server, changed, text, "motd=new\n");
    // The stored record still matches the journal's first side, but this text is neither of its
    // two texts. Going either way would overwrite the edit made by hand.
    vt::write_file(properties(), "motd=by hand\n");
    EXPECT_EQ(refusal(), sentence::pending_diverged);
    EXPECT_TRUE(fs::exists(journal()));
    // Reading the settings goes through the same recovery, so the page stays closed until the
    // journal is resolved.
    EXPECT_EQ(read_server_settings(paths, server.id).error().message, sentence::pending_diverged);
    fs::remove(journal());
    EXPECT_TRUE(read_server_settings(paths, server.id));
    // A save that changed only the file: the old text decides for the rollback.
    write_pending(server, server, "motd=old\n", "motd=new\n");
    // The record is the same on both sides of this journal and cannot tell them apart. The file
    // holds the new text and not the old one, so nothing is rolled back and motd=new stays.
    vt::write_file(properties(), "motd=new\n");
    EXPECT_EQ(refusal(), "");
    EXPECT_EQ(vt::read_file(properties()), "motd=new\n");
}
