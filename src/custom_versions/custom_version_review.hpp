#pragma once
// Reviewing a version document the user picked: read, reduced by the rules, completed against
// its official base and the library hosts, merged, and proven to give a game command line. The
// outcome waits a short time in memory for the user's consent to import it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "instances/instance_record.hpp"
#include "minecraft/version_json.hpp"
#include "platform/http.hpp"
#include "storage/database.hpp"
#include "storage/records.hpp"

namespace varuno::custom_versions {

inline constexpr std::size_t kVersionFileLimit = 4 * 1024 * 1024;
// How long a review waits for consent, and how many wait at once.
inline constexpr std::chrono::seconds kReviewLifetime{300};
inline constexpr std::size_t kReviewLimit = 8;
// Each network phase of a review ends after this long, the waits for other fetches included.
inline constexpr std::chrono::seconds kNetworkPhaseLimit{30};

inline constexpr std::string_view kChooseVersionTitle = "가져올 사용자 지정 버전 JSON";
inline constexpr std::string_view kVersionFilterName = "Minecraft 버전 JSON";
inline constexpr std::string_view kVersionFilterExtension = "json";
// The game folder of the preview command line; never created.
inline constexpr std::string_view kPreviewFolder = "import-preview";
inline constexpr std::string_view kPreviewAccessToken = "preview";
inline constexpr std::uint32_t kPreviewMemoryMb = 1024;

namespace message {
inline constexpr std::string_view file_too_large = "버전 JSON은 4 MiB 이하만 가져올 수 있습니다.";
inline constexpr std::string_view not_json = "올바른 버전 JSON 파일을 선택해 주세요.";
inline constexpr std::string_view full_without_base = "전체 버전 JSON에 공식 기본 id 또는 jar 버전이 필요합니다.";
inline constexpr std::string_view full_base_form = "공식 기본 버전 형식 오류";
inline constexpr std::string_view base_fetch_timeout = "기본 버전 확인 시간 초과";
inline constexpr std::string_view resolve_timeout = "버전 확인 시간이 초과되었습니다. 연결을 확인하고 다시 시도해 주세요.";
inline constexpr std::string_view no_command_line = "가져올 버전의 실행 구성을 확인하지 못했습니다.";
}  // namespace message

struct CustomVersionReview {
    std::string id;     // "custom-" and a fresh UUID: the id the version is imported under
    std::string label;  // the document's own id
    std::string base;   // the official version it builds on
    std::string source_name;
    std::filesystem::path source_path;  // canonical
    std::string source_sha256;          // of the bytes as reviewed
    base::Clock::Instant reviewed_at{};
    minecraft::VersionJson document;  // merged, with the review id and type "custom"
    std::size_t libraries = 0;        // of the normalised document
};

// What the page is shown for consent.
struct ReviewSummary {
    std::string id;
    std::string label;
    std::string base;
    std::string source_name;
    std::uint64_t libraries = 0;

    static constexpr std::string_view record_name = "ReviewSummary";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &ReviewSummary::id), record::field("label", &ReviewSummary::label),
                               record::field("base", &ReviewSummary::base),
                               record::field("source_name", &ReviewSummary::source_name),
                               record::field("libraries", &ReviewSummary::libraries));
    }
};
ReviewSummary review_summary(const CustomVersionReview& review);

// The reviews waiting for consent, in memory only; the mutex is held for one step at a time.
class CustomVersionReviews {
  public:
    // Drops the reviews that are too old at the new one's time, then the oldest while the map is
    // full, and keeps the new one.
    void keep(CustomVersionReview review);
    std::optional<CustomVersionReview> find(const std::string& id) const;
    void remove(const std::string& id);
    std::size_t size() const;
    bool contains(const std::string& id) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, CustomVersionReview> reviews_;
};

// The instance and the offline account a review's command line is built for; neither is stored,
// and no sign-in token is involved.
instances::Instance preview_instance(std::string_view label, std::string_view version_id);
storage::Account preview_account();

// The game command line of a reviewed document, built for the preview instance and account in
// the preview folder; a review only proves that it can be built and throws it away.
Result<std::vector<std::string>> preview_command_line(const std::filesystem::path& data_root,
                                                      const minecraft::VersionJson& merged, std::string_view label,
                                                      std::string_view version_id);

struct VersionFile {
    std::string bytes;
    nlohmann::json value;
};
// At most kVersionFileLimit bytes, read as stored documents are read (after one leading UTF-8
// byte-order mark); `bytes` are the whole file.
Result<VersionFile> read_version_file(const std::filesystem::path& path);

// What a review uses: the shared client, the data root and the clock its time limits run on.
struct ReviewContext {
    platform::HttpClientPtr client;
    storage::StoragePaths paths;
    std::shared_ptr<base::Clock> clock;
};

// The normalised document completed (every library with its download entries) and merged onto
// its official base. `control` ends the requests when cancelled.
Result<minecraft::VersionJson> resolve_custom_version(const ReviewContext& context, minecraft::VersionJson& normalised,
                                                      const downloads::JobControl& control);

// Every step of a review after the file was picked and the data guard passed; nothing is kept.
Result<CustomVersionReview> review_custom_version(const ReviewContext& context, const std::filesystem::path& picked);

}  // namespace varuno::custom_versions
