#pragma once
// The current skin of a Microsoft account: the avatar cache while fresh, else the remembered
// skin address, else the session server's public profile. No token is needed.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/hold_count.hpp"
#include "base/result.hpp"
#include "platform/http.hpp"
#include "skins/skin_image.hpp"
#include "storage/database.hpp"

namespace varuno::skins {

inline constexpr std::string_view kNotRegisteredAccount = "등록된 계정이 아닙니다.";
inline constexpr std::string_view kNoSkinInfo = "스킨 정보 없음";
inline constexpr std::string_view kNoSkinAddress = "스킨 주소 없음";

struct SkinEndpoints {
    std::string session_profile;  // full address before the 32 digits
    std::string texture_host;     // the only host a skin address may name
    std::string upload;           // full address of the skin upload
};
SkinEndpoints official_skin_endpoints();

// What the skin view reads and writes. The cache write holds `file_operation_lock` and is
// skipped while `handoff` is set.
struct SkinViewContext {
    const storage::StoragePaths& paths;
    platform::HttpOptions http;
    SkinEndpoints endpoints;
    std::mutex& file_operation_lock;
    const base::HoldCount& handoff;
};

// null for an account that is not a Microsoft account.
Result<std::optional<SkinImage>> account_skin(const SkinViewContext& context, std::string_view account_id);

}  // namespace varuno::skins
