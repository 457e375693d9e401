// The probes kept across selections and starts: a Java unchanged on disk runs once, a changed one
// runs again, a script or a shim every time, a failed probe is tried again, a damaged store is no
// store.
// The stand-ins are executable files that note each run, so the runs are counted.
#include "java/probe_cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "fakes/java_stand_in.hpp"
#include "java/discovery.hpp"
#include "java/fake_java.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::java;
using varuno::java::test::properties;
using varuno::java::test::ElfJava;
using varuno::java::test::write_elf_java;
using varuno::java::test::write_fake_java;
using varuno::testing::probe_runs;
namespace fs = std::filesystem;

namespace {

struct Noted {
    varuno::testing::TempDir tmp;
    fs::path runs = tmp / "runs";
    fs::path system = tmp / "jvm";
    JavaSearchPlaces places{std::nullopt, std::nullopt, {tmp / "jvm"}};
    ProbeCache probes;

    // A stand-in that notes its run first.
    fs::path write(const fs::path& java, const std::string& version, ElfJava how = {}) {
        how.stderr_text = properties(version);
        how.runs = runs;
        return write_elf_java(java, how);
    }
    fs::path jdk(const std::string& name, const std::string& version, ElfJava how = {}) {
        return write(system / name / "bin" / "java", version, std::move(how));
    }
    std::size_t runs_so_far() const { return probe_runs(runs); }
};

TEST(ProbeCache, SelectionsAfterTheFirstRunNoJava) {
    Noted n;
    const fs::path j17 = n.jdk("jdk-17", "17.0.10");
    n.jdk("jdk-21", "21.0.2");
    fs::create_symlink(j17, n.tmp / "linked-java");

    auto first = select_java_runtime(n.places, "", 17, n.probes, {});
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(n.runs_so_far(), 2u);  // each runtime once

    // The same files by other names: nothing runs again, and each answer keeps the name it was
    // asked by.
    const std::string asked[] = {"", " ", j17.string(), (n.tmp / "linked-java").string()};
    for (const auto& configured : asked) {
        SCOPED_TRACE(configured);
        auto again = select_java_runtime(n.places, configured, 17, n.probes, {});
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(*again,
                  (JavaRuntime{configured.find('/') == std::string::npos ? first->path : configured,
                               "17.0.10", 17, "amd64"}));
    }
    EXPECT_EQ(find_java_runtimes(n.places, n.probes).size(), 2u);
    EXPECT_EQ(n.runs_so_far(), 2u);
}

// A Java 8 JDK names its jre folder as its home and starts as the JDK's own bin/java: its answer
// is kept all the same.
TEST(ProbeCache, AJava8JdkAnsweringFromItsJreFolderIsKept) {
    Noted n;
    n.jdk("jdk8", "1.8.0_402");
    for (int play = 0; play < 3; ++play) {
        auto chosen = select_java_runtime(n.places, "", 8, n.probes, {});
        ASSERT_TRUE(chosen) << chosen.error().message;
        EXPECT_EQ(chosen->major, 8u);
    }
    EXPECT_EQ(n.runs_so_far(), 1u);
}

TEST(ProbeCache, AChangedExecutableIsProbedAgain) {
    struct Change {
        const char* name;
        std::string version;  // what the executable says after the change
        std::function<void(Noted&, const fs::path& java, fs::file_time_type before)> apply;
    };
    const Change changes[] = {
        {"a later modification time, the same bytes", "17.0.10",
         [](Noted&, const fs::path& java, fs::file_time_type before) {
             fs::last_write_time(java, before + std::chrono::seconds(5));
         }},
        {"another size, the same time", "17.0.100",
         [](Noted& n, const fs::path& java, fs::file_time_type before) {
             n.write(java, "17.0.100");
             fs::last_write_time(java, before);
         }},
        {"another file of the same size and time in its place", "17.0.11",
         [](Noted& n, const fs::path& java, fs::file_time_type before) {
             const fs::path fresh = n.write(java.string() + ".new", "17.0.11");
             fs::last_write_time(fresh, before);
             fs::rename(fresh, java);
         }},
        {"the same bytes, size and time, a later change time", "17.0.10",
         [](Noted&, const fs::path& java, fs::file_time_type) {
             fs::permissions(java, fs::status(java).permissions());
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Noted n;
        const fs::path java = n.jdk("jdk", "17.0.10");
        ASSERT_TRUE(n.probes.probe(java));
        change.apply(n, java, fs::last_write_time(java));
        auto again = n.probes.probe(java);
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(again->version, change.version);
        EXPECT_EQ(n.runs_so_far(), 2u);
        ASSERT_TRUE(n.probes.probe(java));
        EXPECT_EQ(n.runs_so_far(), 2u) << "the new answer is kept in place of the old";
    }
}

TEST(ProbeCache, AFailedProbeIsTriedAgain) {
    Noted n;
    const fs::path failing = n.tmp / "failing";
    varuno::testing::write_file(failing, "");
    // Fails while the flag file exists; the executable itself never changes.
    const fs::path java = n.jdk("jdk-17", "17.0.10", {.fail_if = failing});
    for (std::size_t round = 1; round <= 2; ++round) {
        auto selected = select_java_runtime(n.places, "", 17, n.probes, {});
        ASSERT_FALSE(selected);
        EXPECT_EQ(selected.error().message, java_missing_text(17));
        auto probed = n.probes.probe(java);
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error().message, sentence::probe_failed);
        EXPECT_EQ(n.runs_so_far(), 2 * round);
    }
    fs::remove(failing);
    ASSERT_TRUE(select_java_runtime(n.places, "", 17, n.probes, {}));
    ASSERT_TRUE(n.probes.probe(java));
    EXPECT_EQ(n.runs_so_far(), 5u);
}

// A store kept in memory, as the settings table keeps it between starts.
struct MemoryStore {
    std::string saved;
    ProbeStore store() {
        return {.load = [this]() -> Result<std::string> { return saved; },
                .save = [this](const std::string& text) -> Status {
                    saved = text;
                    return {};
                }};
    }
};

FileIdentity identity(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_size,
            st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// A version manager's shim, compiled (becoming the Java or relaying to it as its child) or a
// script, runs the Java its setting or the pin of its working folder names: nothing of it is kept,
// so a switch of its version shows at the next selection, in this launcher and the next, and each
// selection asks it in the folder the Java will run in.
struct Shims : ::testing::Test {
    Noted n;
    fs::path setting = n.tmp / "setting";
    fs::path versions = n.tmp / "versions";
    fs::path java17 = n.write(versions / "17" / "bin" / "java", "17.0.1");
    fs::path java25 = n.write(versions / "25" / "bin" / "java", "25.0.1");
    MemoryStore kept;

    void choose(const fs::path& java) { varuno::testing::write_file(setting, java.string() + "\n"); }
    fs::path compiled(bool relay = false) {
        const fs::path shim = n.tmp / (relay ? "relay" : "shims") / "bin" / "java";
        EXPECT_TRUE(varuno::testing::compile_java_shim(shim, setting, {relay, versions}));
        return shim;
    }
    fs::path script() {
        return varuno::testing::write_script_shim(n.tmp / "shims" / "script" / "java", setting, versions);
    }
    std::vector<std::pair<std::string, fs::path>> every_shim() {
        return {{"compiled", compiled()}, {"relaying", compiled(true)}, {"script", script()}};
    }
    // A folder pinned to `version` by a .java-version file.
    fs::path pinned(const std::string& name, const std::string& version) {
        const fs::path folder = n.tmp / "games" / name;
        fs::create_directories(folder);
        varuno::testing::write_file(folder / ".java-version", version + "\n");
        return folder;
    }
};

TEST_F(Shims, ASwitchedShimAnswersWithItsNewJava) {
    n.probes.keep_in(kept.store());
    for (const auto& [name, shim] : every_shim()) {
        SCOPED_TRACE(name);
        const std::size_t before = n.runs_so_far();
        choose(java17);
        auto selected = select_java_runtime(n.places, shim.string(), 17, n.probes, {});
        ASSERT_TRUE(selected) << selected.error().message;
        EXPECT_EQ(selected->major, 17u);

        choose(java25);
        selected = select_java_runtime(n.places, shim.string(), 17, n.probes, {});
        ASSERT_FALSE(selected);
        EXPECT_EQ(selected.error().message, java_mismatch_text(17, 25));
        ProbeCache next_start;
        next_start.keep_in(kept.store());
        auto probed = next_start.probe(shim);
        ASSERT_TRUE(probed) << probed.error().message;
        EXPECT_EQ(probed->version, "25.0.1");
        EXPECT_EQ(n.runs_so_far() - before, 3u) << "each selection asked the Java it ran";
    }
}

// The launcher's own folder names 17 (the setting); the game's folders pin their own. Each
// selection answers with the Java of the folder it is asked for, walking up from a deeper one; the
// Java itself, asked directly, is asked once whatever the folder.
TEST_F(Shims, EachFolderIsAskedWithItsOwnPin) {
    choose(java17);
    const fs::path on17 = pinned("on17", "17"), on25 = pinned("on25", "25");
    fs::create_directories(on25 / "deeper" / "still");
    struct Ask {
        fs::path folder;
        std::uint32_t major;
        std::optional<std::uint32_t> mismatch;  // the major found instead
    } asks[] = {
        {on25, 17, 25},  {on17, 17, {}}, {on25 / "deeper" / "still", 25, {}},
        {on17, 25, 17},  {{}, 17, {}},   {on25, 25, {}},
    };
    auto place_of = [](const Ask& ask) {
        return ask.folder.empty() ? RunPlace{} : RunPlace{ask.folder, std::nullopt};
    };
    for (const auto& [name, shim] : every_shim()) {
        SCOPED_TRACE(name);
        const std::size_t before = n.runs_so_far();
        for (const Ask& ask : asks) {
            SCOPED_TRACE(ask.folder);
            auto selected =
                select_java_runtime(n.places, shim.string(), ask.major, n.probes, place_of(ask));
            if (ask.mismatch) {
                ASSERT_FALSE(selected);
                EXPECT_EQ(selected.error().message, java_mismatch_text(ask.major, *ask.mismatch));
            } else {
                ASSERT_TRUE(selected) << selected.error().message;
                EXPECT_EQ(selected->path, shim.string());
            }
        }
        EXPECT_EQ(n.runs_so_far() - before, std::size(asks));
    }
    const std::size_t before = n.runs_so_far();
    for (const Ask& ask : asks)
        ASSERT_TRUE(select_java_runtime(n.places, java25.string(), 25, n.probes, place_of(ask)));
    EXPECT_EQ(n.runs_so_far() - before, 1u) << "a Java that is its own runtime is kept";
}

// A relaying shim at <X>/bin/java beside a <X>/jre folder whose java it starts: the answer names
// the jre folder as a Java 8 JDK's does, but the shim's own process is no JVM, so it is asked
// every time and a switch shows.
TEST_F(Shims, ARelayingShimBesideAJreFolderIsAskedEveryTime) {
    const fs::path jdk = n.tmp / "jdk";
    const fs::path inner = n.write(jdk / "jre" / "bin" / "java", "17.0.1");
    const fs::path shim = jdk / "bin" / "java";
    ASSERT_TRUE(varuno::testing::compile_java_shim(shim, setting, {.relay = true}));
    choose(inner);
    auto probed = n.probes.probe(shim);
    ASSERT_TRUE(probed) << probed.error().message;
    EXPECT_EQ(probed->version, "17.0.1");
    choose(java25);
    probed = n.probes.probe(shim);
    ASSERT_TRUE(probed) << probed.error().message;
    EXPECT_EQ(probed->version, "25.0.1");
}

// Options the environment gives every JVM are part of a kept answer: asked with others, the Java
// answers again.
TEST_F(Shims, AnswersAreKeptPerJvmOptionsOfTheEnvironment) {
    const std::size_t before = n.runs_so_far();
    const RunPlace plain{std::nullopt, std::vector<std::string>{"PATH=/usr/bin"}};
    const RunPlace with_options{std::nullopt,
                                std::vector<std::string>{"PATH=/usr/bin", "JAVA_TOOL_OPTIONS=-Dx=1"}};
    for (const RunPlace* place : {&plain, &with_options, &plain, &with_options})
        ASSERT_TRUE(n.probes.probe(java17, *place));
    EXPECT_EQ(n.runs_so_far() - before, 2u);
}

// An earlier build kept a compiled shim's answer by the Java it ran then; that answer is not
// used, while the answer of a Java that answered itself still is.
TEST_F(Shims, AShimAnswerKeptEarlierIsAskedAgain) {
    const fs::path shim = compiled();
    n.probes.keep_in(kept.store());
    ASSERT_TRUE(n.probes.probe(java17));
    auto stored = record::read<std::vector<KeptProbe>>(kept.saved);
    ASSERT_TRUE(stored && stored->size() == 1u) << kept.saved;
    stored->push_back(
        KeptProbe{identity(shim), java17.string(), identity(java17), "17.0.1", 17, "amd64", ""});
    kept.saved = record::write(*stored);

    choose(java25);
    const std::size_t before = n.runs_so_far();
    ProbeCache next_start;
    next_start.keep_in(kept.store());
    auto probed = next_start.probe(shim);
    ASSERT_TRUE(probed) << probed.error().message;
    EXPECT_EQ(probed->version, "25.0.1");
    ASSERT_TRUE(next_start.probe(java17));
    EXPECT_EQ(n.runs_so_far() - before, 1u) << "Java 17's own answer stays kept";
}

// The answers last across starts in the store; one that does not read is as none.
TEST(ProbeCache, AnswersLastAcrossStartsAndADamagedStoreIsNone) {
    Noted n;
    const fs::path java = n.jdk("jdk-17", "17.0.10");
    MemoryStore kept;
    const ProbeStore store = kept.store();
    n.probes.keep_in(store);
    ASSERT_TRUE(n.probes.probe(java));
    ASSERT_EQ(n.runs_so_far(), 1u);
    const std::string good = kept.saved;

    struct Case {
        const char* name;
        std::string text;
        std::size_t runs;  // of the probe after a start
    } cases[] = {
        {"the saved answers", good, 0},
        {"a cut text", good.substr(0, good.size() / 2), 1},
        {"another shape", R"([{"file":1}])", 1},
        {"nothing saved", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kept.saved = c.text;
        const std::size_t before = n.runs_so_far();
        ProbeCache started;
        started.keep_in(store);
        auto probed = started.probe(java);
        ASSERT_TRUE(probed) << probed.error().message;
        EXPECT_EQ(probed->version, "17.0.10");
        EXPECT_EQ(n.runs_so_far() - before, c.runs);
    }
}

}  // namespace
