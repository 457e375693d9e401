#pragma once
// Skin pictures: the texture check every skin passes, the capped reader of texture answers,
// the avatar cache's file naming, local skin files and the preview pictures the page renders.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/record.hpp"
#include "base/result.hpp"
#include "platform/http.hpp"

namespace varuno::skins {

inline constexpr std::size_t kSkinMinBytes = 33;
inline constexpr std::size_t kSkinMaxBytes = 131072;
inline constexpr std::size_t kProfileMaxBytes = 65536;
inline constexpr std::size_t kPreviewMaxBytes = 2097152;
inline constexpr std::string_view kAvatarFolder = "avatars";

inline constexpr std::string_view kNotSkinPng = "올바른 스킨 PNG가 아닙니다.";
inline constexpr std::string_view kUnsupportedSkinSize = "지원하지 않는 스킨 크기입니다.";
inline constexpr std::string_view kSkinResponseTooLarge = "스킨 응답 크기 초과";
inline constexpr std::string_view kUnreadableSkinPng = "스킨 PNG를 읽을 수 없습니다.";
inline constexpr std::string_view kDamagedSkinPng = "손상된 스킨 PNG입니다.";
inline constexpr std::string_view kNotPngPreview = "PNG 미리보기가 아닙니다.";
inline constexpr std::string_view kPreviewTooLarge = "미리보기 PNG가 너무 큽니다.";
inline constexpr std::string_view kBadPngPreview = "올바른 PNG 미리보기가 아닙니다.";

struct SkinImage {
    std::string data_url;
    std::uint32_t height = 0;

    static constexpr std::string_view record_name = "SkinImage";
    static constexpr auto fields() {
        return std::make_tuple(record::field("data_url", &SkinImage::data_url),
                               record::field("height", &SkinImage::height));
    }
};

// Only the length and the header are looked at; the image data are not decoded.
Result<SkinImage> check_skin_texture(std::string_view bytes);

// The whole body of a texture or profile answer: an error status fails with the client's
// sentence for it, a body over `limit` stops the transfer as soon as it would pass the limit.
Result<std::string> read_skin_response(platform::HttpClient& client, const platform::HttpRequest& request,
                                       std::size_t limit);

// 32 lower-case hexadecimal digits of the account's uuid, in whichever form it was stored.
Result<std::string> uuid_digits(std::string_view uuid);
// "avatars/<digits>.png" joined under the data root by the safe-path rule.
Result<std::filesystem::path> avatar_cache_path(const std::filesystem::path& data_root, std::string_view uuid);
// Written less than a day ago, or in the future.
bool avatar_is_fresh(std::filesystem::file_time_type written, std::filesystem::file_time_type now);

// A local skin file: its bytes as read and their picture.
struct CheckedSkin {
    std::string bytes;
    SkinImage skin;
};

// Reads at most one byte past the limit, checks the texture, then decodes the whole image.
Result<CheckedSkin> check_skin_png(const std::filesystem::path& path);

// The PNG bytes of a picture text the page rendered, after its prefix, size and header checks.
Result<std::string> check_preview_png(std::string_view text);

}  // namespace varuno::skins
