#pragma once
// Joining outside names under a folder, and replacing whole files so readers never see half.

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.hpp"

namespace varuno::platform {

inline constexpr std::string_view kUnsafePathMessage = "안전하지 않은 파일 경로입니다.";
inline constexpr std::string_view kEscapePathMessage = "저장 경로를 벗어날 수 없습니다.";
inline constexpr std::string_view kLinkPathMessage = "링크 경로는 사용할 수 없습니다.";

// `base` followed by the plain parts of `relative`. Refuses backslashes, colons, NUL bytes (in
// `base` too) and the empty text, any root, leading "." or ".." part, and any existing part below
// `base` that is a symbolic link (wherever it points, dangling too). Parts that do not exist yet
// are allowed; `base` itself is not checked for links nor required to exist.
Result<std::filesystem::path> resolve_safe_path(const std::filesystem::path& base,
                                                std::string_view relative);

// The rules of resolve_safe_path that read only the text, for a caller that leaves the link test
// to an open that follows no link.
Status check_safe_text(std::string_view relative);

// The hidden sibling a write below takes when it is given no name of its own: "." + a fresh
// UUID + ".tmp". A kill between its creation and the rename leaves it behind.
inline constexpr std::string_view kAtomicTempPrefix = ".";
inline constexpr std::string_view kAtomicTempSuffix = ".tmp";

// Replaces `target` with exactly `content` through a synced hidden sibling and a rename, so a
// reader sees the old or the new content, never a mix. The target's folder must exist.
// `temp_name` names the sibling instead of a fresh random name, for files whose temporary name is
// fixed; a file of that name left by an earlier write is removed first. The new file is created
// with `mode` (before the process's mask) and the target takes it. `before_rename` runs once the
// sibling holds the content, synced, just before it takes the target's place.
Status write_file_atomic(const std::filesystem::path& target, std::string_view content,
                         std::string_view temp_name = {}, unsigned mode = 0666,
                         const std::function<void()>& before_rename = {});

}  // namespace varuno::platform
