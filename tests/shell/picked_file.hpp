#pragma once
// The system file dialog of the window tests: it answers with one file, as if the user picked it.
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "app/app_handle.hpp"

namespace varuno::testing {

class PickedFile : public app::AppHandle {
  public:
    explicit PickedFile(std::filesystem::path file) : file_(std::move(file)) {}
    void emit(std::string_view, std::string) override {}
    Result<std::optional<std::filesystem::path>> choose_file(std::string_view,
                                                             const app::FileFilter&) override {
        return std::optional(file_);
    }

  private:
    std::filesystem::path file_;
};

}  // namespace varuno::testing
