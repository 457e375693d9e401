// The probe of one Java executable: what each kind of output, exit and start failure gives.
#include "java/java_runtime.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

#include "java/fake_java.hpp"
#include "support/process_gone.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::java;
using varuno::java::test::properties;
using varuno::java::test::write_fake_java;
namespace fs = std::filesystem;

namespace {

struct ProbeCase {
    const char* name;
    std::string err;    // what the stand-in prints on standard error
    int exit_code;
    std::string extra;  // shell lines run before printing
    // Either the failure's text, or the version, major and architecture read.
    std::optional<std::string> failure;
    std::string version;
    std::uint32_t major;
    std::string arch;
};

ProbeCase reads(const char* name, std::string err, std::string version, std::uint32_t major,
                std::string arch = "amd64") {
    return {name, std::move(err), 0, {}, std::nullopt, std::move(version), major, std::move(arch)};
}

ProbeCase refuses(const char* name, std::string err, std::string failure, int exit_code = 0,
                  std::string extra = {}) {
    return {name, std::move(err), exit_code, std::move(extra), std::move(failure), {}, 0, {}};
}

TEST(ProbeJava, EachKindOfRuntimeAndFailure) {
    const ProbeCase cases[] = {
        reads("java8", properties("1.8.0_402"), "1.8.0_402", 8),
        reads("current", properties("17.0.10"), "17.0.10", 17),
        reads("early_access", properties("17-ea"), "17-ea", 17),
        reads("plus_sign", properties("+11"), "+11", 11),
        reads("bare_major", properties("21"), "21", 21),
        reads("largest", properties("4294967295"), "4294967295", 4294967295u),
        reads("thirty_two_bit", properties("17.0.2", "x86"), "17.0.2", 17, "x86"),
        reads("upper_case_arch", properties("21", "AMD64"), "21", 21, "AMD64"),
        reads("carriage_returns", "    java.version = 21.0.1\r\n    os.arch = aarch64\r\n", "21.0.1", 21, "aarch64"),
        // U+3000 before, U+00A0 after, U+0085 before: all Unicode white space.
        reads("unicode_white_space", "\xE3\x80\x80java.version = 21\xC2\xA0\n\xC2\x85os.arch = amd64\n", "21", 21),
        refuses("one_alone", properties("1"), sentence::bad_version),
        refuses("one_then_letters", properties("1.x"), sentence::major_invalid_digit),
        refuses("one_then_empty", properties("1."), sentence::major_empty),
        refuses("lone_plus", properties("+"), sentence::major_invalid_digit),
        refuses("minus_sign", properties("-17"), sentence::major_empty),
        refuses("too_large", properties("4294967296"), sentence::major_too_large),
        refuses("no_arch", "    java.version = 17.0.1\n", sentence::no_arch),
        refuses("neither", "openjdk version \"17\"\n", sentence::no_version),
        refuses("empty_value", "    java.version = \n    os.arch = amd64\n", sentence::no_version),
        refuses("stdout_only", "", sentence::no_version, 0, "printf '    java.version = 17\\n    os.arch = amd64\\n'\n"),
        refuses("exit_one", properties("17.0.10"), sentence::probe_failed, 1),
        refuses("killed", properties("17.0.10"), sentence::probe_failed, 0, "kill -9 $$\n"),
    };
    varuno::testing::TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = write_fake_java(tmp / c.name / "java", c.err, c.exit_code, c.extra);
        auto probed = probe_java(path);
        if (c.failure) {
            ASSERT_FALSE(probed) << probed->version;
            EXPECT_EQ(probed.error().message, *c.failure);
        } else {
            ASSERT_TRUE(probed) << probed.error().message;
            EXPECT_EQ(*probed, (JavaRuntime{path.string(), c.version, c.major, c.arch}));
        }
    }
}

TEST(ProbeJava, StartFailuresAreTheSystemsText) {
    varuno::testing::TempDir tmp;
    auto missing = probe_java(tmp / "absent" / "java");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory");

    auto plain = write_fake_java(tmp / "plain" / "java", properties("17"));
    ::chmod(plain.c_str(), 0644);
    auto not_executable = probe_java(plain);
    ASSERT_FALSE(not_executable);
    EXPECT_EQ(not_executable.error().message, "Permission denied");

    auto garbage = tmp / "garbage";
    varuno::testing::write_file(garbage, "\x7f" "ELF not really");
    ::chmod(garbage.c_str(), 0755);
    auto not_a_program = probe_java(garbage);
    ASSERT_FALSE(not_a_program);
    EXPECT_EQ(not_a_program.error().message, "Exec format error");
}

TEST(ProbeJava, PathTextReplacesInvalidBytes) {
    varuno::testing::TempDir tmp;
    auto path = write_fake_java(tmp / "jdk\xff" / "java", properties("21"));
    auto probed = probe_java(path);
    ASSERT_TRUE(probed) << probed.error().message;
    EXPECT_EQ(probed->path, (tmp / "jdk\xEF\xBF\xBD" / "java").string());
}

TEST(ProbeJava, NeverEndingJavaIsKilledAtTheDeadline) {
    varuno::testing::TempDir tmp;
    const auto pids = tmp / "pids";
    // The stand-in and a sleep it started both note their process ids, then wait forever.
    auto path = write_fake_java(tmp / "slow" / "java", properties("17"), 0,
                                "echo $$ > '" + pids.string() + "'\nsleep 1000 &\necho $! >> '" + pids.string() +
                                    "'\nwait\n");
    const auto started = std::chrono::steady_clock::now();
    auto probed = probe_java(path);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(probed);
    EXPECT_EQ(probed.error().message, sentence::probe_timeout);
    EXPECT_GE(waited, kProbeDeadline);

    const std::string noted = varuno::testing::read_file(pids);
    const auto newline = noted.find('\n');
    ASSERT_NE(newline, std::string::npos) << noted;
    EXPECT_TRUE(varuno::testing::process_gone(std::stoi(noted.substr(0, newline))));
    EXPECT_TRUE(varuno::testing::process_gone(std::stoi(noted.substr(newline + 1))));
}

}  // namespace
