#pragma once
// A stand-in for the native file dialogs that records what was opened and answers with a set
// path (or none, as if cancelled).

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"

namespace varuno::testing {

struct RecordingDialogs : app::AppHandle {
    std::mutex mutex;
    std::vector<std::string> opened;  // "title|filter name|extension" or, for saves, "+ |suggested name"
    std::optional<std::filesystem::path> answer;

    void emit(std::string_view, std::string) override {}
    Result<std::optional<std::filesystem::path>> choose_file(std::string_view title,
                                                             const app::FileFilter& filter) override {
        std::lock_guard lock(mutex);
        opened.push_back(std::string(title) + "|" + filter.name + "|" + filter.extension);
        return answer;
    }
    Result<std::optional<std::filesystem::path>> save_file(std::string_view title, std::string_view suggested,
                                                           const app::FileFilter& filter) override {
        std::lock_guard lock(mutex);
        opened.push_back(std::string(title) + "|" + filter.name + "|" + filter.extension + "|" + std::string(suggested));
        return answer;
    }
};

}  // namespace varuno::testing
