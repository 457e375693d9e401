// Discovery over temporary roots of stand-in runtimes, the path order it sorts by, and the
// selection of the runtime to run with its refusals.
#include "java/discovery.hpp"

#include <gtest/gtest.h>

#include "java/fake_java.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::java;
using varuno::java::test::fake_jdk;
using varuno::java::test::properties;
using varuno::java::test::write_fake_java;
namespace fs = std::filesystem;

namespace {

TEST(PathOrder, NameByNameNotByteByByte) {
    const PathOrder less;
    struct Case {
        const char* a;
        const char* b;
        int order;  // -1 a first, 0 equal, 1 b first
    };
    const Case cases[] = {
        {"/r/a/bin/java", "/r/a-b/bin/java", -1},  // as whole text, "/" > "-" would put a-b first
        {"/r/a", "/r/a/b", -1},
        {"/r//a", "/r/a", 0},
        {"/r/a/", "/r/a", 0},
        {"/r/./a", "/r/a", 0},
        {"/r/b", "/r/a/z", 1},
        {"/z", "a", -1},  // a root comes before any name
        {"/r/\xc3\xa9", "/r/z", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(less(c.a, c.b), c.order < 0);
        EXPECT_EQ(less(c.b, c.a), c.order > 0);
    }
}

// A machine of stand-ins: a system root, the data root's runtimes, a PATH folder.
struct Machine {
    varuno::testing::TempDir tmp;
    fs::path system = tmp / "jvm";
    fs::path runtimes = tmp / "data" / "runtimes";
    fs::path bin = tmp / "bin";
    JavaSearchPlaces places;
    ProbeCache probes;

    Machine() {
        fs::create_directories(system);
        fs::create_directories(runtimes);
        fs::create_directories(bin);
        places.roots = {runtimes, system, tmp / "missing-root"};
    }
    fs::path canonical(const fs::path& p) const { return fs::canonical(p); }
};

TEST(FindJavaRuntimes, EachRuntimeOnceSortedByMajor) {
    Machine m;
    fake_jdk(m.system, "jdk-21", "21.0.2");
    fake_jdk(m.system, "jdk-8", "1.8.0_402");
    const auto j17 = fake_jdk(m.system, "a", "17.0.10");
    const auto j17b = fake_jdk(m.system, "a-b", "17.0.9");
    fake_jdk(m.system, "jdk-17-x86", "17.0.1", "x86");
    fake_jdk(m.runtimes, "rt-11", "11.0.22");
    // Aliases of one runtime: a folder link, a PATH link, JAVA_HOME.
    fs::create_directory_symlink(m.system / "a", m.system / "alias-17");
    fs::create_symlink(j17, m.bin / "java");
    m.places.java_home = (m.system / "jdk-21").string();
    m.places.path = m.bin.string() + "::relative:" + (m.tmp / "nowhere").string();
    // Ignored: no bin/java, bin/java a folder, a plain file entry, a failing runtime.
    fs::create_directories(m.runtimes / "empty");
    fs::create_directories(m.runtimes / "folder" / "bin" / "java");
    varuno::testing::write_file(m.system / "notes.txt", "x");
    write_fake_java(m.system / "broken" / "bin" / "java", properties("17"), 1);

    auto found = find_java_runtimes(m.places);
    std::vector<std::pair<std::string, std::uint32_t>> listed;
    for (const auto& r : found) listed.emplace_back(r.path, r.major);
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {m.canonical(m.system / "jdk-8/bin/java"), 8},
        {m.canonical(m.runtimes / "rt-11/bin/java"), 11},
        {m.canonical(j17), 17},
        {m.canonical(j17b), 17},
        {m.canonical(m.system / "jdk-17-x86/bin/java"), 17},
        {m.canonical(m.system / "jdk-21/bin/java"), 21},
    };
    EXPECT_EQ(listed, expected);

    auto seventeen = find_java_by_major(found, 17);
    ASSERT_TRUE(seventeen);
    EXPECT_EQ(seventeen->path, m.canonical(j17).string());
    EXPECT_FALSE(find_java_by_major(found, 25));
}

TEST(FindJavaRuntimes, NothingAnywhereIsAnEmptyList) {
    Machine m;
    EXPECT_TRUE(find_java_runtimes(m.places).empty());
    m.places.java_home = "";  // bin/java relative to the working folder: dropped
    m.places.roots = {};
    EXPECT_TRUE(java_candidates(m.places).empty());
}

TEST(FindJavaByMajor, OnlyTheExact64BitNames) {
    const std::vector<JavaRuntime> runtimes = {
        {"/a", "17", 17, "x86"}, {"/b", "17", 17, "AMD64"}, {"/c", "17", 17, "i386"},
        {"/d", "17", 17, "aarch64"}, {"/e", "17", 17, "amd64"}};
    EXPECT_EQ(find_java_by_major(runtimes, 17)->path, "/d");
    EXPECT_FALSE(find_java_by_major({runtimes.begin(), runtimes.begin() + 3}, 17));
}

TEST(SelectJavaRuntime, ConfiguredOrDiscoveredAndTheThreeRefusals) {
    Machine m;
    const auto j17 = fake_jdk(m.system, "jdk-17", "17.0.10");
    const auto x86 = fake_jdk(m.tmp / "elsewhere", "jdk-21-x86", "21.0.1", "x86");
    fake_jdk(m.system, "jdk-8-x86", "1.8.0_402", "i386");

    auto automatic = select_java_runtime(m.places, "", 17, m.probes, {});
    ASSERT_TRUE(automatic) << automatic.error().message;
    EXPECT_EQ(automatic->path, m.canonical(j17).string());
    // Spaces only count as nothing configured.
    auto blank = select_java_runtime(m.places, " \t ", 17, m.probes, {});
    ASSERT_TRUE(blank) << blank.error().message;
    EXPECT_EQ(blank->path, automatic->path);
    // A configured path need not be among the discovered ones; it is probed as given.
    auto configured = select_java_runtime(m.places, j17.string(), 17, m.probes, {});
    ASSERT_TRUE(configured) << configured.error().message;
    EXPECT_EQ(configured->path, j17.string());

    struct Refusal {
        std::string configured;
        std::uint32_t major;
        std::string text;
    };
    const Refusal refusals[] = {
        {"", 8, "Java 8가 필요합니다. 해당 버전의 64비트 Java를 설치하거나 실행 파일 경로를 지정해 주세요."},
        {"", 21, "Java 21가 필요합니다. 해당 버전의 64비트 Java를 설치하거나 실행 파일 경로를 지정해 주세요."},
        {j17.string(), 21, "이 버전은 Java 21를 요구합니다. 선택된 Java는 17입니다."},
        {x86.string(), 21, "64비트 Java가 필요합니다."},
        {" " + j17.string(), 17, "No such file or directory"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.configured + " " + std::to_string(r.major));
        auto selected = select_java_runtime(m.places, r.configured, r.major, m.probes, {});
        ASSERT_FALSE(selected) << selected->path;
        EXPECT_EQ(selected.error().message, r.text);
    }
}

// A configured Java that is not absolute becomes absolute once, before it is probed: a bare name
// through PATH as process creation finds it, a path with a slash against the working folder. That
// path is what the launch records and runs, whatever folder the game starts in.
TEST(SelectJavaRuntime, ARelativeConfiguredPathIsMadeAbsoluteFirst) {
    Machine m;
    const auto on_path = write_fake_java(m.bin / "java17", properties("17.0.10"));
    // Passed over as a program lookup would: a folder of that name, a file that cannot be run.
    fs::create_directories(m.tmp / "first" / "java17");
    fs::create_directories(m.tmp / "second");
    varuno::testing::write_file(m.tmp / "second" / "java17", "#!/bin/sh\n");
    m.places.path =
        (m.tmp / "first").string() + ":" + (m.tmp / "second").string() + ":" + m.bin.string();
    auto bare = select_java_runtime(m.places, "java17", 17, m.probes, {});
    ASSERT_TRUE(bare) << bare.error().message;
    EXPECT_EQ(bare->path, on_path.string());

    const auto j17 = fake_jdk(m.system, "jdk-17", "17.0.10");
    const fs::path relative = fs::relative(j17, fs::current_path());
    ASSERT_NE(relative.native().find('/'), std::string::npos);
    auto with_slash = select_java_runtime(m.places, relative.native(), 17, m.probes, {});
    ASSERT_TRUE(with_slash) << with_slash.error().message;
    EXPECT_EQ(with_slash->path, (fs::current_path() / relative).string());

    auto missing = select_java_runtime(m.places, "no-such-java", 17, m.probes, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory");
}

}  // namespace
