/*
 * Takes a chosen skin file from check to upload and then updates the local copies. review_skin_png
 * checks the file and stores its bytes in SkinReviews under a new draft id, by which they can be
 * found again. skin_upload_form and upload_skin build and send the request, and refresh_local_skin
 * writes the bytes to the avatar cache. The mutex in SkinReviews guards the draft map alone and is
 * not held during file or network work.
 */
#include "skins/skin_change.hpp"

#include <fmt/format.h>

#include <chrono>
#include <system_error>

#include "accounts/accounts.hpp"
#include "base/text.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "storage/store.hpp"

namespace varuno::skins {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kUploadTimeout{30};
constexpr std::string_view kCrlf = "\r\n";

}  // namespace

Status SkinReviews::keep(const std::string& draft, PendingSkin pending) {
    std::lock_guard lock(mutex_);
    // Erasing before the count lets an account replace its own draft when the map is full: 8
    // drafts drop to 7 and the new one fits. A ninth account is refused.
    std::erase_if(drafts_, [&](const auto& entry) { return entry.second.account_id == pending.account_id; });
    if (drafts_.size() >= kMaxSkinDrafts) return fail(std::string(kTooManyDrafts));
    drafts_.emplace(draft, std::move(pending));
    return {};
}

std::optional<PendingSkin> SkinReviews::find(const std::string& draft) const {
    std::lock_guard lock(mutex_);
    auto it = drafts_.find(draft);
    if (it == drafts_.end()) return std::nullopt;
    // Returns a copy, so the caller can use the bytes after the lock is released, even if the
    // draft is then removed. Finding a draft does not use it up.
    return it->second;
}

void SkinReviews::remove(const std::string& draft) {
    std::lock_guard lock(mutex_);
    drafts_.erase(draft);
}

std::size_t SkinReviews::size() const {
    std::lock_guard lock(mutex_);
    return drafts_.size();
}

std::string draft_filename(const fs::path& path) { return base::decode_output_line(path.filename().native()); }

Result<SkinDraft> review_skin_png(SkinReviews& reviews, std::string_view account_id, const fs::path& path) {
    // The check comes before keep, so a file that fails it leaves the account's earlier draft in
    // place.
    VARUNO_TRY(checked, check_skin_png(path));
    std::string draft = platform::new_uuid_v4();
    VARUNO_CHECK(reviews.keep(draft, PendingSkin{std::string(account_id), std::move(checked.bytes)}));
    return SkinDraft{std::move(draft), draft_filename(path), std::move(checked.skin)};
}

bool is_skin_variant(std::string_view variant) { return variant == "classic" || variant == "slim"; }

// Inserts the variant as given, so callers check it with is_skin_variant first. The boundary must
// not occur inside the PNG bytes.
SkinUpload skin_upload_form(std::string_view variant, std::string_view png, std::string_view boundary) {
    std::string body;
    body.reserve(png.size() + 256);
    body.append("--").append(boundary).append(kCrlf);
    body.append(R"(Content-Disposition: form-data; name="variant")").append(kCrlf).append(kCrlf);
    body.append(variant).append(kCrlf);
    body.append("--").append(boundary).append(kCrlf);
    body.append(R"(Content-Disposition: form-data; name="file"; filename="skin.png")").append(kCrlf);
    // The second line break makes the empty line that ends the part's headers; the file's bytes
    // start right after it.
    body.append("Content-Type: image/png").append(kCrlf).append(kCrlf);
    body.append(png).append(kCrlf);
    // The trailing dashes mark the end of the form; without them the last part is not closed.
    body.append("--").append(boundary).append("--").append(kCrlf);
    return {"multipart/form-data; boundary=" + std::string(boundary), std::move(body)};
}

std::string new_upload_boundary() {
    std::string digits = platform::new_uuid_v4();
    std::erase(digits, '-');
    return "Varuno" + digits;
}

std::string upload_failure_text(int status) {
    // Default hint, kept for any status not tested below, such as 500.
    std::string_view hint = "연결을 확인한 뒤 다시 시도하세요.";
    if (status == 401) hint = "다시 로그인해 주세요.";
    if (status == 403) hint = "계정 소유권과 앱의 API 접근 권한을 확인하세요.";
    if (status == 429) hint = "잠시 기다린 뒤 다시 시도하세요.";
    return fmt::format("스킨 변경에 실패했습니다. HTTP {} · {}", status, hint);
}

Status upload_skin(const platform::HttpOptions& http, const std::string& url, std::string_view access_token,
                   const SkinUpload& form) {
    VARUNO_TRY(client, platform::HttpClient::create(platform::RedirectRule{}, http));
    platform::HttpRequest request;
    request.method = platform::HttpMethod::post;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + std::string(access_token)},
                       {"Content-Type", form.content_type}};
    request.body = form.body;
    request.timeout = std::chrono::milliseconds(kUploadTimeout);
    // The body is never read: only the status matters.
    platform::HttpHandlers handlers;
    handlers.on_body = [](std::string_view) -> Status { return {}; };
    // A send that fails returns its own error here, before there is a status to judge.
    VARUNO_TRY(response, client->send(request, handlers));
    if (response.status < 200 || response.status > 299) return fail(upload_failure_text(response.status));
    return {};
}

Status refresh_local_skin(const storage::StoragePaths& paths, std::string_view account_id, std::string_view uuid,
                          std::string_view bytes) {
    VARUNO_TRY(file, avatar_cache_path(paths.data_root, uuid));
    if (!file.has_parent_path()) return fail(std::string(kSkinCachePathError));
    std::error_code ec;
    // A folder that already exists is not an error, so repeated refreshes pass.
    fs::create_directories(file.parent_path(), ec);
    if (ec) return fail(ec.message());
    // The file goes first: if writing fails, the stored setting stays as it was.
    VARUNO_CHECK(platform::write_file_atomic(file, bytes));
    return storage::put_setting(paths, accounts::skin_url_key(account_id), "");
}

}  // namespace varuno::skins
