#pragma once
// The screenshots folder of an instance: the listing, a checked preview, a copy saved elsewhere
// and opening the folder. Nothing here writes into the folder; every file is checked as the open
// file it is, so a pipe or a link put in its place is refused, never waited on or followed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::screenshots {

inline constexpr std::string_view kFolderUnreadableMessage = "스크린샷 폴더를 읽을 수 없습니다.";
inline constexpr std::string_view kPickListedMessage = "스크린샷 목록의 PNG 파일을 선택해 주세요.";
inline constexpr std::string_view kCannotOpenMessage = "스크린샷을 열 수 없습니다.";
inline constexpr std::string_view kNotSmallRegularMessage = "24 MiB 이하의 일반 PNG 파일을 선택해 주세요.";
inline constexpr std::string_view kGrewMessage = "스크린샷 용량이 미리보기 한도를 초과했습니다.";
inline constexpr std::string_view kPngHeaderMessage = "PNG를 읽을 수 없습니다.";
inline constexpr std::string_view kTooManyPixelsMessage = "2,400만 픽셀 이하의 정지 PNG를 선택해 주세요.";
inline constexpr std::string_view kPixelBufferMessage = "PNG 픽셀 데이터를 읽을 수 없습니다.";
inline constexpr std::string_view kDamagedMessage = "PNG 이미지가 손상되었습니다.";
inline constexpr std::string_view kDestinationExistsMessage =
    "새 파일 이름을 선택해 주세요. 기존 파일은 덮어쓸 수 없습니다.";
inline constexpr std::string_view kCopyFailedMessage = "스크린샷 복사본을 저장할 수 없습니다.";
inline constexpr std::string_view kNoFolderYetMessage = "아직 스크린샷 폴더가 없습니다.";
inline constexpr std::string_view kOpenFolderFailedMessage = "스크린샷 폴더를 열 수 없습니다.";

inline constexpr std::string_view kSaveDialogTitle = "스크린샷 복사본 저장";
inline constexpr std::string_view kProposedFileName = "minecraft-screenshot.png";
inline constexpr std::string_view kFilterName = "PNG";
inline constexpr std::string_view kFilterExtension = "png";

inline constexpr std::size_t kListedEntryLimit = 10'000;
inline constexpr std::size_t kFileLimit = 25'165'824;
inline constexpr std::uint64_t kPixelLimit = 24'000'000;
inline constexpr std::uint64_t kPixelBufferLimit = 96'000'000;

struct ScreenshotItem {
    std::string name;
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> modified_ms;

    static constexpr std::string_view record_name = "ScreenshotItem";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &ScreenshotItem::name),
                               record::field("bytes", &ScreenshotItem::bytes),
                               record::field("modified_ms", &ScreenshotItem::modified_ms));
    }
};

struct ScreenshotList {
    std::vector<ScreenshotItem> items;
    std::uint64_t skipped = 0;
    bool truncated = false;

    static constexpr std::string_view record_name = "ScreenshotList";
    static constexpr auto fields() {
        return std::make_tuple(record::field("items", &ScreenshotList::items),
                               record::field("skipped", &ScreenshotList::skipped),
                               record::field("truncated", &ScreenshotList::truncated));
    }
};

// No "/", "\" or ":", and the extension after the last dot is "png" in any letter case.
bool is_screenshot_name(std::string_view name);

ScreenshotList sort_items(ScreenshotList list);
Result<ScreenshotList> list_screenshot_files(const std::filesystem::path& folder);

// The bytes of one screenshot, once they decode as one still PNG within the limits.
Result<std::string> load_screenshot(const std::filesystem::path& folder, std::string_view name);
Result<std::string> preview_screenshot_image(const std::filesystem::path& folder, std::string_view name);
// Saves a copy as a new file at `destination`; an existing file is never replaced and a copy
// that could not be written whole is removed.
Status copy_screenshot(const std::filesystem::path& folder, std::string_view name,
                       const std::filesystem::path& destination);

using Opener = std::function<Status(const std::filesystem::path&)>;
Status open_screenshots_folder(const std::filesystem::path& folder, const Opener& open);

}  // namespace varuno::screenshots
