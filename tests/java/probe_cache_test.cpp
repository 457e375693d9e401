// The probes kept across selections: a Java unchanged on disk runs once, a changed one runs again,
// a failed probe is tried again. The stand-ins note each run, so the runs are counted.
#include "java/probe_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "fakes/java_stand_in.hpp"
#include "java/discovery.hpp"
#include "java/fake_java.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::java;
using varuno::java::test::properties;
using varuno::java::test::write_fake_java;
using varuno::testing::note_run_line;
using varuno::testing::probe_runs;
namespace fs = std::filesystem;

namespace {

struct Noted {
    varuno::testing::TempDir tmp;
    fs::path runs = tmp / "runs";
    fs::path system = tmp / "jvm";
    JavaSearchPlaces places{std::nullopt, std::nullopt, {tmp / "jvm"}};
    ProbeCache probes;

    // A stand-in that notes its run first, then runs `extra`.
    fs::path write(const fs::path& java, const std::string& version,
                   const std::string& extra = {}) {
        return write_fake_java(java, properties(version), 0, note_run_line(runs) + extra);
    }
    fs::path jdk(const std::string& name, const std::string& version,
                 const std::string& extra = {}) {
        return write(system / name / "bin" / "java", version, extra);
    }
    std::size_t runs_so_far() const { return probe_runs(runs); }
};

TEST(ProbeCache, SelectionsAfterTheFirstRunNoJava) {
    Noted n;
    const fs::path j17 = n.jdk("jdk-17", "17.0.10");
    n.jdk("jdk-21", "21.0.2");
    fs::create_symlink(j17, n.tmp / "linked-java");

    auto first = select_java_runtime(n.places, "", 17, n.probes);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(n.runs_so_far(), 2u);  // each runtime once

    // The same files by other names: nothing runs again, and each answer keeps the name it was
    // asked by.
    const std::string asked[] = {"", " ", j17.string(), (n.tmp / "linked-java").string()};
    for (const auto& configured : asked) {
        SCOPED_TRACE(configured);
        auto again = select_java_runtime(n.places, configured, 17, n.probes);
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(*again,
                  (JavaRuntime{configured.find('/') == std::string::npos ? first->path : configured,
                               "17.0.10", 17, "amd64"}));
    }
    EXPECT_EQ(find_java_runtimes(n.places, n.probes).size(), 2u);
    EXPECT_EQ(n.runs_so_far(), 2u);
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
    const fs::path java =
        n.jdk("jdk-17", "17.0.10", "[ -e '" + failing.string() + "' ] && exit 1\n");
    for (std::size_t round = 1; round <= 2; ++round) {
        auto selected = select_java_runtime(n.places, "", 17, n.probes);
        ASSERT_FALSE(selected);
        EXPECT_EQ(selected.error().message, java_missing_text(17));
        auto probed = n.probes.probe(java);
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error().message, sentence::probe_failed);
        EXPECT_EQ(n.runs_so_far(), 2 * round);
    }
    fs::remove(failing);
    ASSERT_TRUE(select_java_runtime(n.places, "", 17, n.probes));
    ASSERT_TRUE(n.probes.probe(java));
    EXPECT_EQ(n.runs_so_far(), 5u);
}

}  // namespace
