// Time from process start to the first command the page gets answered, in the real window.
// Run under a display (for example `xvfb-run -a build/bench/startup_shell_bench`).
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "shell/run.hpp"

namespace {

// Process start as the kernel recorded it, on the same clock as the measurement.
double seconds_since_process_start() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return 0;
    char buf[4096];
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // Field 22 (starttime) counts from the last ')' so a command name with spaces is safe.
    char* p = std::strrchr(buf, ')');
    unsigned long long start_ticks = 0;
    for (int field = 2; p && field < 22; ++field) p = std::strchr(p + 1, ' ');
    if (p) start_ticks = std::strtoull(p + 1, nullptr, 10);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double boot_now = now.tv_sec + now.tv_nsec / 1e9;
    return boot_now - static_cast<double>(start_ticks) / sysconf(_SC_CLK_TCK);
}

}  // namespace

int main(int argc, char** argv) {
    auto entered = std::chrono::steady_clock::now();
    auto data = std::filesystem::temp_directory_path() / ("varuno-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    varuno::shell::RunHooks hooks;
    bool reported = false;
    hooks.on_reply = [&](const std::string& command) {
        if (reported) return;
        reported = true;
        double since_main = std::chrono::duration<double>(std::chrono::steady_clock::now() - entered).count();
        std::printf("first answered command: %s\n", command.c_str());
        std::printf("  since process start: %.1f ms (kernel clock, 10 ms steps)\n",
                    seconds_since_process_start() * 1000);
        std::printf("  since main():        %.1f ms\n", since_main * 1000);
        gtk_main_quit();
    };
    int status = varuno::shell::program_main(argc, argv, hooks);
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return reported ? 0 : (status ? status : 1);
}
