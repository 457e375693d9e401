#include "linux_check/linux_check.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/random.hpp"

namespace varuno::linux_check {

namespace {

std::filesystem::path temp_dir() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

bool volume_readable(const std::filesystem::path& p) {
    struct statvfs st {};
    if (statvfs(p.c_str(), &st) != 0) return false;
    return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize > 0;
}

// The checks run so far. Steps whose subsystem is not part of this build report false:
// a check that did not run is never reported as passed.
Status run_checks(const std::filesystem::path& folder, const StartBackEnd& start_back_end) {
    VARUNO_CHECK(start_back_end(folder / "Linux test"));
    nlohmann::json report = {
        {"version", VARUNO_VERSION},   {"os", "linux"},
        {"arch", "x86_64"},            {"sqlite_reopen", false},
        {"instance", false},           {"settings", false},
        {"windows_auto_update", false}, {"volume_readable", volume_readable(folder)},
        {"launch_arguments", false},   {"java", nlohmann::json::array()},
        {"gui_tested", false},         {"game_started", false},
    };
    std::string line = report.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return {};
}

}  // namespace

Status linux_self_test(const StartBackEnd& start_back_end) {
    auto folder = temp_dir() / ("varuno-check-" + platform::new_uuid_v4());
    if (::mkdir(folder.c_str(), 0700) != 0) return fail_os(errno);
    Status outcome = run_checks(folder, start_back_end);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec) return fail(os_error_text(ec.value()));
    return outcome;
}

}  // namespace varuno::linux_check
