#pragma once
// Running a loader installer (a Java program) as a child: both output streams are read line by
// line into one log file, and recent lines are handed on as the job's message. A cancel does not
// stop the installer, since a half-done install leaves a broken tree; only an installer that runs
// past a generous limit is killed with its whole process group.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/child_lines.hpp"
#include "platform/process.hpp"

namespace varuno::loaders {

// Output lines longer than this are written in pieces, each piece a line of its own.
inline constexpr std::size_t kInstallerLineLimit = platform::kChildLineLimit;
// What one installer log may hold; output past it is still read, so the installer never blocks.
inline constexpr std::uint64_t kInstallerLogLimit = 32ull * 1024 * 1024;
inline constexpr std::chrono::milliseconds kInstallerMessageInterval{200};
inline constexpr std::chrono::minutes kInstallerTimeLimit{30};

namespace message {
inline constexpr std::string_view installer_start_failed = "로더 설치 프로그램을 실행하지 못했습니다.";
inline constexpr std::string_view installer_out_missing = "설치 출력 연결 실패";
inline constexpr std::string_view installer_err_missing = "설치 오류 연결 실패";
inline constexpr std::string_view installer_timed_out =
    "로더 설치 프로그램이 30분 안에 끝나지 않아 중지했습니다. 실행 로그에서 로더 설치 로그를 확인해 주세요.";
}  // namespace message

// The sentences of an installer that could not run to its end, in its caller's words.
struct InstallerSentences {
    std::string_view start_failed;
    std::string_view out_missing;
    std::string_view err_missing;
    std::string_view timed_out;
};

// One installer child: started in a group of its own with standard input closed and both outputs
// piped, its group entered among the running installers, stopped with its group at the time
// limit, and its output read for the grace period after its end and no longer.
struct InstallerChild {
    platform::ProcessSpec spec;
    std::chrono::milliseconds time_limit = kInstallerTimeLimit;
    InstallerSentences sentences;
    // Each output line's bytes with its line feed, if it had one, and its stream (0 standard
    // output, 1 standard error). A line is cut at the line limit, never inside a UTF-8
    // character; the rest goes on as a line of its own. Called from the caller's thread only.
    std::function<void(int stream, std::string_view line)> on_line;
};

// Runs the child to its end (or its time limit) and returns how it ended; what is left of its
// process group is killed.
Result<platform::ExitStatus> run_installer_child(InstallerChild child);

struct InstallerRun {
    platform::ProcessSpec spec;  // standard input is made the null device, both outputs pipes
    std::filesystem::path log_path;
    // A trimmed output line, at most once per message interval per stream.
    std::function<void(std::string_view)> on_line;
    std::chrono::milliseconds time_limit = kInstallerTimeLimit;
};

// Runs the installer to its end (or its time limit) and returns how it ended; what is left of its
// process group is killed. Its output is read for the grace period after that and no longer, since
// a process it started out of the group's reach may hold the pipes open.
Result<platform::ExitStatus> run_installer_process(InstallerRun run);

// Kills every installer still running, with its group, at once. Also done when the program exits,
// so no installer outlives the launcher; a program ended by a signal calls it itself.
void kill_running_installers();

// The failure sentence of an installer that did not exit with status 0.
std::string installer_exit_sentence(std::string_view loader, const platform::ExitStatus& status);

}  // namespace varuno::loaders
