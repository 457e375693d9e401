#include "updates/release_check.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"
#include "platform/url.hpp"

namespace varuno::updates {

namespace {

constexpr const char* kConnectFailed =
    "업데이트 서버에 연결하지 못했습니다. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.";
constexpr const char* kThrottled =
    "업데이트 서버가 요청을 제한했습니다. 잠시 후 다시 확인해 주세요.";
constexpr const char* kBadStatus =
    "업데이트 서버가 정상 응답하지 않았습니다. 잠시 후 다시 확인해 주세요.";
constexpr const char* kTooLarge = "업데이트 안내가 허용 크기를 초과했습니다.";
constexpr const char* kReadFailed = "업데이트 안내를 끝까지 받지 못했습니다. 다시 확인해 주세요.";
constexpr const char* kBadLatest = "업데이트 안내 형식을 확인하지 못했습니다.";
constexpr const char* kBadList = "공개 릴리스 목록을 읽지 못했습니다.";
constexpr const char* kBadVersion = "업데이트 버전을 확인하지 못했습니다.";
constexpr const char* kNotPublished = "아직 공개된 정식 릴리스가 아닙니다.";
constexpr const char* kBadTime = "업데이트 게시 시각을 확인하지 못했습니다.";
constexpr const char* kBadPage = "릴리스 안내 주소가 공식 배포 경로와 일치하지 않습니다.";
constexpr const char* kPageMismatch = "업데이트 버전과 안내 주소가 일치하지 않습니다.";

constexpr std::chrono::seconds kReuseFor{60};

std::string now_text(base::Clock& clock) {
    return record::format_time(clock.system_now());
}

}  // namespace

std::string latest_release_url() {
    return std::string(kReleaseApiBase) + "/releases/latest";
}
std::string release_list_url() {
    return std::string(kReleaseApiBase) + "/releases?per_page=20";
}

UpdateStatus unavailable_status(std::string checked_at) {
    UpdateStatus status;
    status.status = "unavailable";
    status.checked_at = std::move(checked_at);
    return status;
}

Status check_release_page(std::string_view address) {
    VARUNO_TRY(parsed, platform::parse_url(address));
    if (!address.starts_with(kReleasePageBase) || parsed.query || parsed.fragment)
        return fail(kBadPage);
    const std::string_view path = parsed.path;
    const std::string_view last = path.substr(path.rfind('/') + 1);
    if (!parse_version(last)) return fail(kBadPage);
    if (address != std::string(kReleasePageBase) + std::string(last)) return fail(kBadPage);
    return {};
}

Result<UpdateStatus> check_release_entry(const Release& release, std::string_view current,
                                         std::string checked_at, bool previews_allowed) {
    auto version = parse_version(release.tag_name);
    if (!version) return fail(kBadVersion);
    if (!release.published_at || release.draft || (release.prerelease && !previews_allowed) ||
        !version->pre.empty())
        return fail(kNotPublished);
    if (!record::parse_time(*release.published_at)) return fail(kBadTime);
    VARUNO_CHECK(check_release_page(release.html_url));
    if (!release.html_url.ends_with("/" + release.tag_name)) return fail(kPageMismatch);
    VARUNO_TRY(own, parse_version(current));
    static constexpr const char* kWords[] = {"available", "up_to_date", "ahead"};
    const int order = compare_versions(*version, own);
    UpdateStatus status;
    status.preview = release.prerelease;
    status.status = kWords[order > 0 ? 0 : order == 0 ? 1 : 2];
    status.version = version->text();
    status.published_at = release.published_at;
    status.notes = base::truncate_chars(release.body.value_or(""), kReleaseNotesChars);
    status.checked_at = std::move(checked_at);
    status.release_page = release.html_url;
    return status;
}

Result<UpdateStatus> parse_latest_release(std::string_view body, std::string_view current,
                                          std::string checked_at) {
    auto release = record::read<Release>(body);
    if (!release) return fail(kBadLatest);
    return check_release_entry(*release, current, std::move(checked_at), false);
}

Result<UpdateStatus> parse_release_list(std::string_view body, std::string_view current,
                                        std::string checked_at) {
    auto releases = record::read<std::vector<Release>>(body);
    if (!releases) return fail(kBadList);
    std::vector<std::pair<Version, const Release*>> candidates;
    for (const Release& release : *releases) {
        if (release.draft || !release.published_at) continue;
        auto version = parse_version(release.tag_name);
        if (!version || !version->pre.empty() || !version->build.empty()) continue;
        candidates.emplace_back(std::move(*version), &release);
    }
    if (candidates.empty()) return unavailable_status(std::move(checked_at));
    std::ranges::stable_sort(candidates, [](const auto& a, const auto& b) {
        return compare_versions(a.first, b.first) > 0;
    });
    return check_release_entry(*candidates.front().second, current, std::move(checked_at), true);
}

Result<platform::HttpClientPtr> release_http_client(const platform::HttpOptions& options) {
    return platform::HttpClient::create(platform::RedirectRule{}, options);
}

Result<std::optional<std::string>> fetch_release_document(platform::HttpClient& client,
                                                          std::string_view address) {
    platform::HttpRequest request;
    request.url = std::string(address);
    request.user_agent = false;
    request.headers = {{"User-Agent", "Varuno/" + std::string(kCurrentVersion)},
                       {"Accept", "application/vnd.github+json"},
                       {"Cache-Control", "no-cache"}};
    request.connect_timeout = std::chrono::seconds(5);
    request.timeout = std::chrono::seconds(12);
    bool answered = false;
    bool wanted = false;
    bool refused = false;  // the failure is one of ours, not the transport's
    auto refuse = [&refused](const char* sentence) -> Status {
        refused = true;
        return fail(sentence);
    };
    std::string body;
    platform::HttpHandlers handlers;
    handlers.on_head = [&](const platform::HttpResponse& head) -> Status {
        answered = true;
        if (head.status == 404) return {};
        if (head.status == 403 || head.status == 429) return refuse(kThrottled);
        if (head.status != 200) return refuse(kBadStatus);
        if (auto length = head.content_length(); length && *length > kReleaseBodyLimit)
            return refuse(kTooLarge);
        wanted = true;
        return {};
    };
    handlers.on_body = [&](std::string_view chunk) -> Status {
        if (!wanted) return {};
        if (body.size() + chunk.size() > kReleaseBodyLimit) return refuse(kTooLarge);
        body.append(chunk);
        return {};
    };
    auto response = client.send(request, handlers);
    if (!response) {
        if (refused) return fail(response.error());
        return fail(answered ? kReadFailed : kConnectFailed);
    }
    if (response->status == 404) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(body));
}

Result<UpdateStatus> check_release(UpdateState& state, const ReleaseCheckContext& context,
                                   std::string_view feed, bool previews, bool force) {
    std::lock_guard check(state.check_lock);
    StatusSlot& slot = status_slot(state, previews);
    base::Clock& clock = *context.clock;
    if (!force) {
        std::lock_guard lock(slot.mutex);
        if (slot.value && std::chrono::floor<std::chrono::seconds>(
                              clock.now() - slot.value->taken_at) < kReuseFor)
            return slot.value->status;
    }
    // A client that cannot be built leaves the slot as it was.
    VARUNO_TRY(client, release_http_client(context.http));
    auto outcome = [&]() -> Result<UpdateStatus> {
        VARUNO_TRY(body, fetch_release_document(*client, feed));
        if (!body) return unavailable_status(now_text(clock));
        if (previews) return parse_release_list(*body, kCurrentVersion, now_text(clock));
        return parse_latest_release(*body, kCurrentVersion, now_text(clock));
    }();
    std::lock_guard lock(slot.mutex);
    if (outcome)
        slot.value = CachedStatus{clock.now(), *outcome};
    else
        slot.value.reset();
    return outcome;
}

}  // namespace varuno::updates
