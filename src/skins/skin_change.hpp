#pragma once
// Changing a Microsoft account's skin: reviewed drafts kept in memory until they are uploaded,
// the multipart upload to the game services, and the local copies refreshed after it.

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/record.hpp"
#include "base/result.hpp"
#include "platform/http.hpp"
#include "skins/skin_image.hpp"
#include "storage/database.hpp"

namespace varuno::skins {

inline constexpr std::size_t kMaxSkinDrafts = 8;
inline constexpr std::string_view kChooseSkinTitle = "Minecraft 스킨 PNG 선택";
inline constexpr std::string_view kChoosePreviewTitle = "로컬 스킨 PNG 선택";
inline constexpr std::string_view kSkinFilterName = "Minecraft 스킨";
inline constexpr std::string_view kSavePreviewTitle = "3D 스킨 미리보기 저장";
inline constexpr std::string_view kPreviewFileName = "minecraft-skin-preview.png";
inline constexpr std::string_view kPngFilterName = "PNG";
inline constexpr std::string_view kPngExtension = "png";

inline constexpr std::string_view kSkinAccountNotFound = "계정을 찾을 수 없습니다.";
inline constexpr std::string_view kSkinNeedsSignIn = "스킨 변경은 로그인한 Minecraft 정식 계정에서 사용할 수 있습니다.";
inline constexpr std::string_view kTooManyDrafts = "다른 스킨 검토를 먼저 마쳐 주세요.";
inline constexpr std::string_view kSkinConsentMissing = "이 계정의 Minecraft 스킨 변경에 동의해 주세요.";
inline constexpr std::string_view kUnknownDraft = "스킨 파일을 다시 선택해 주세요.";
inline constexpr std::string_view kDraftOfOtherAccount = "스킨 검토 계정이 다릅니다.";
inline constexpr std::string_view kChooseVariant = "스킨 체형을 선택하세요.";
inline constexpr std::string_view kUploadBusy = "다른 데이터 작업이 끝난 뒤 다시 시도하세요.";
inline constexpr std::string_view kSkinCachePathError = "스킨 캐시 경로 오류";
inline constexpr std::string_view kSkinChanged =
    "Minecraft 스킨을 변경했습니다. 실행 중인 게임은 다시 접속한 뒤 반영될 수 있습니다.";
inline constexpr std::string_view kSkinChangedCacheStale =
    "Minecraft 스킨 변경은 성공했습니다. 로컬 미리보기 갱신은 다음 로그인 후 확인해 주세요. 다시 업로드할 필요는 없습니다.";

struct SkinDraft {
    std::string draft;     // empty for a preview
    std::string filename;  // last component of the chosen path
    SkinImage skin;

    static constexpr std::string_view record_name = "SkinDraft";
    static constexpr auto fields() {
        return std::make_tuple(record::field("draft", &SkinDraft::draft),
                               record::field("filename", &SkinDraft::filename),
                               record::field("skin", &SkinDraft::skin));
    }
};

struct PendingSkin {
    std::string account_id;
    std::string bytes;
};

// At most kMaxSkinDrafts drafts and one per account; the mutex is held for one step only.
class SkinReviews {
  public:
    // Drops the account's earlier draft, then keeps this one unless the map is full.
    Status keep(const std::string& draft, PendingSkin pending);
    std::optional<PendingSkin> find(const std::string& draft) const;
    void remove(const std::string& draft);
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, PendingSkin> drafts_;
};

// The chosen path's last component as text, invalid UTF-8 replaced.
std::string draft_filename(const std::filesystem::path& path);

// Checks the file and keeps it as a new draft of the account.
Result<SkinDraft> review_skin_png(SkinReviews& reviews, std::string_view account_id,
                                  const std::filesystem::path& path);

struct SkinUpload {
    std::string content_type;
    std::string body;
};

bool is_skin_variant(std::string_view variant);
// The two-part form; `boundary` is the whole boundary text.
SkinUpload skin_upload_form(std::string_view variant, std::string_view png, std::string_view boundary);
// "Varuno" and 32 fresh hexadecimal digits.
std::string new_upload_boundary();

// The refusal for a status outside 200 to 299.
std::string upload_failure_text(int status);

// POSTs the form with the game-services token; success is a 2xx status, the body unread.
Status upload_skin(const platform::HttpOptions& http, const std::string& url, std::string_view access_token,
                   const SkinUpload& form);

// The uploaded bytes into the avatar cache and the remembered address emptied; the first
// failure ends it.
Status refresh_local_skin(const storage::StoragePaths& paths, std::string_view account_id, std::string_view uuid,
                          std::string_view bytes);

}  // namespace varuno::skins
