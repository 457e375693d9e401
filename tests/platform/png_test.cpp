// The PNG check on sample files: each <case>.png under tests/fixtures/png is checked and its
// verdict compared with <case>.json. Declared chunk lengths must never become allocations: every
// case is checked in a child process whose peak memory is read back.
#include "platform/png.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

// Far below the 2 GiB a declared length can claim, far above what a test process uses.
constexpr long kPeakMemoryKiB = 256 * 1024;

const std::map<std::string, platform::PngVerdict> kVerdicts = {
    {"ok", platform::PngVerdict::ok},
    {"unreadable_header", platform::PngVerdict::unreadable_header},
    {"too_large", platform::PngVerdict::too_large},
    {"buffer_too_large", platform::PngVerdict::buffer_too_large},
    {"damaged", platform::PngVerdict::damaged},
};

struct Checked {
    platform::PngVerdict verdict;
    long peak_kib;
};

Checked check_in_child(const std::string& bytes, const platform::PngLimits& limits) {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(static_cast<int>(platform::check_png(bytes, limits)));
    int status = 0;
    struct rusage usage {};
    EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status));
    return {static_cast<platform::PngVerdict>(WEXITSTATUS(status)), usage.ru_maxrss};
}

}  // namespace

TEST(Png, FixtureCases) {
    const fs::path folder = fs::path(VARUNO_SOURCE_DIR) / "tests/fixtures/png";
    // No limit of ours, as for screenshots, and the skins' chunk cap.
    const platform::PngLimits no_limits{};
    const platform::PngLimits capped{.max_width = 64, .max_height = 64, .max_chunk_bytes = 131072};
    std::size_t cases = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        ++cases;
        const std::string name = entry.path().stem().string();
        const auto expected =
            nlohmann::json::parse(vt::read_file(fs::path(entry.path()).replace_extension(".json")));
        const std::string bytes = vt::read_file(entry.path());
        for (const auto* limits : {&no_limits, &capped}) {
            const auto checked = check_in_child(bytes, *limits);
            EXPECT_EQ(checked.verdict, kVerdicts.at(expected.at("verdict"))) << name;
            EXPECT_LT(checked.peak_kib, kPeakMemoryKiB) << name;
        }
    }
    EXPECT_GE(cases, 4u);
}
