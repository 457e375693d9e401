#pragma once
// What the back end may ask of the running application (the window shell, or a test's
// recording stand-in): pushing events to the page and operating the main window.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varuno::app {

enum class WindowOp { hide, show, minimize, unminimize, focus, request_attention };

// One filter of a file dialog: its name and the one extension (without the dot) it shows.
struct FileFilter {
    std::string name;
    std::string extension;
};

inline constexpr const char* kNoAppDataDirSentence = "앱 데이터 폴더를 확인할 수 없습니다.";
inline constexpr const char* kRestartFailedSentence =
    "런처를 다시 열지 못했습니다. 런처를 직접 다시 실행해 주세요.";

// A native save-file dialog: its title, the proposed file name and one file-type filter.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    // `payload_json` is complete JSON text; the shell hands it to the page as data.
    virtual void emit(std::string_view event, std::string payload_json) = 0;
    // Whether the window "main" exists.
    virtual bool has_main_window() { return false; }
    // Operates the window "main"; false when the operation could not be done.
    virtual bool window_op(WindowOp) { return false; }

    // The per-user application data folder, where storage-location.json lives.
    virtual Result<std::filesystem::path> app_data_dir() { return fail(kNoAppDataDirSentence); }
    // Shows a native folder picker titled `title` and waits for the user's answer: the folder,
    // none when cancelled, or the dialog's error text for a pick that is not a local path.
    // Called from a blocking-pool thread, never from the main thread.
    virtual Result<std::optional<std::filesystem::path>> choose_folder(std::string_view title) {
        (void)title;
        return std::nullopt;
    }
    // Native open-file and save-file dialogs, like choose_folder: the chosen file, or none.
    virtual Result<std::optional<std::filesystem::path>> choose_file(std::string_view title, const FileFilter& filter) {
        (void)title, (void)filter;
        return std::nullopt;
    }
    // An open-file dialog that takes several files: the chosen files, or none. Without a dialog
    // of its own for that, the single-file dialog answers.
    virtual Result<std::optional<std::vector<std::filesystem::path>>> choose_files(
        std::string_view title, const FileFilter& filter) {
        auto one = choose_file(title, filter);
        if (!one) return std::unexpected(one.error());
        if (!*one) return std::nullopt;
        return std::vector<std::filesystem::path>{**one};
    }
    virtual Result<std::optional<std::filesystem::path>> save_file(std::string_view title,
                                                                    std::string_view suggested_name,
                                                                    const FileFilter& filter) {
        (void)title, (void)suggested_name, (void)filter;
        return std::nullopt;
    }
    // Ends this process and starts the launcher again; returns only when that could not be
    // done (or from a test's recording stand-in).
    virtual Status restart() { return fail(kRestartFailedSentence); }
    // Asks the event loop to stop with this exit status after its clean-up; false when the
    // request could not be delivered.
    virtual bool request_exit(int status) {
        (void)status;
        return false;
    }
};

}  // namespace varuno::app
