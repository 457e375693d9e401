#pragma once
// Every read from the catalog: one fetch of one /v2 document, decoded into its record, and the
// lookups by identifier built on it. No state is kept between calls: each fetch checks its
// address, builds its own HTTP client (no redirects followed), sends one GET and reads one answer
// of at most 8 MiB. A request may carry a cancel handle, which stops its pause and its transfer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure_text.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_records.hpp"
#include "catalog/request_limiter.hpp"
#include "platform/http.hpp"
#include "platform/url.hpp"

namespace varuno::catalog {

inline constexpr std::string_view kBadCatalogId = "잘못된 Modrinth 식별자입니다.";
inline constexpr std::string_view kNotCatalogApi = "공식 Modrinth API 주소가 아닙니다.";
inline constexpr std::string_view kCatalogRateLimited =
    "Modrinth 요청 한도에 도달했습니다. 잠시 후 다시 시도해 주세요.";
inline constexpr std::string_view kCatalogTooLarge = "Modrinth 응답 크기 제한을 초과했습니다.";
inline constexpr std::string_view kCatalogRequestCancelled = "이전 검색 요청이 취소되었습니다.";

inline constexpr std::size_t kCatalogAnswerLimit = 8 * 1024 * 1024;  // exactly 8 MiB passes
inline constexpr std::chrono::seconds kCatalogConnectTimeout{20};
inline constexpr std::chrono::seconds kCatalogRequestTimeout{40};
inline constexpr std::size_t kCatalogIdMaxBytes = 96;
// Before every lookup by identifier, each call on its own timer.
inline constexpr std::chrono::milliseconds kCatalogLookupPause{250};

// Where the catalog lives. Tests keep these names and route them to their fake.
struct CatalogSite {
    std::string api_host = "api.modrinth.com";
    std::string web_host = "modrinth.com";
    std::string cdn_host = "cdn.modrinth.com";
    std::string repository = "https://github.com/varuno/varuno";  // named in the user agent
};

// The cancel handle of one catalog request, shared by the request registry and the work.
// Cancelling cannot be undone; it wakes every wait below.
class CatalogCancel {
  public:
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Sleeps for `pause`; true (at once) when the handle is cancelled meanwhile.
    bool sleep_cancelled(std::chrono::milliseconds pause) const;

  private:
    friend Status await_work(const std::shared_ptr<CatalogCancel>&, std::function<void()>);
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::atomic<bool> cancelled_{false};
};
using CatalogCancelPtr = std::shared_ptr<CatalogCancel>;

// Runs `work` on the blocking pool and waits for it or for the cancel, whichever comes first:
// a cancelled wait answers kCatalogRequestCancelled at once while the work winds down on its own
// (it must own what it uses). Without a handle the work runs here.
Status await_work(const CatalogCancelPtr& cancel, std::function<void()> work);

template <class T>
Result<T> run_cancellable(const CatalogCancelPtr& cancel, std::function<Result<T>()> work) {
    if (!cancel) return work();
    auto out = std::make_shared<std::optional<Result<T>>>();
    VARUNO_CHECK(await_work(cancel, [out, work = std::move(work)] { *out = work(); }));
    if (!*out) return fail(std::string(kCatalogRequestCancelled));
    return std::move(**out);
}

// What one catalog call needs.
struct CatalogClient {
    platform::HttpOptions http{};  // tests' routing and authority
    CatalogSite site{};
    CatalogCancelPtr cancel{};  // none: never cancelled
    std::shared_ptr<RequestLimiter> limiter{};  // none: the process's own
    LimitWaitNotice on_limit_wait{};             // none: a long wait is not announced
    // Shared by every request for its connections and TLS sessions; none: one per request.
    platform::HttpClientPtr http_client{};
};

// The limiter that paces the client's requests and pauses.
RequestLimiter& limiter_of(const CatalogClient& client);

// "Varuno/0.3.0 (+<repository>)".
std::string modrinth_user_agent(const CatalogSite& site);
// The client of the requests: no redirects followed (the request itself carries the time-outs).
Result<platform::HttpClientPtr> modrinth_http_client(const CatalogClient& client);

// The answer's bytes, after the address rule, the status rules and the size limit.
Result<std::string> modrinth_get_text(const CatalogClient& client,
                                      const platform::ParsedUrl& address);
// The same for a POST of a JSON document, for the catalog's reads of many files at once.
Result<std::string> modrinth_post_text(const CatalogClient& client,
                                       const platform::ParsedUrl& address, std::string document);

// The one generic fetch: the answer decoded as `T` (the reader's description as the cause).
template <class T>
Result<T> modrinth_get_json(const CatalogClient& client, const platform::ParsedUrl& address) {
    VARUNO_TRY(text, modrinth_get_text(client, address));
    return base::told(base::Trouble::answer, "Modrinth", record::read<T>(text));
}

// A document of the catalog's API at `path` (with its query, form-encoded), fetched at once:
// these reads have no pause of their own.
template <class T>
Result<T> modrinth_get_api(
    const CatalogClient& client, std::string_view path,
    const std::vector<std::pair<std::string_view, std::string_view>>& query = {}) {
    std::string text = "https://" + client.site.api_host + std::string(path);
    if (!query.empty()) text += "?" + platform::form_urlencode(query);
    VARUNO_TRY(address, platform::parse_url(text));
    return modrinth_get_json<T>(client, address);
}

// 1 to 96 bytes of ASCII letters, digits, "-" and "_".
Status validate_modrinth_id(std::string_view id);

Result<Project> fetch_modrinth_project(const CatalogClient& client, std::string_view id);
Result<Version> fetch_modrinth_version(const CatalogClient& client, std::string_view id);
// The release whose file has this SHA-1 (40 hexadecimal digits), after the lookup pause.
Result<Version> fetch_version_by_sha1(const CatalogClient& client, std::string_view sha1);
// Releases by file: each SHA-1 of `sha1s` that the catalog knows, in lower case, with the release
// holding that file (POST /v2/version_files), in one request after one lookup pause.
using ReleasesByFile = std::map<std::string, Version>;
Result<ReleasesByFile> fetch_versions_by_sha1s(const CatalogClient& client,
                                               std::span<const std::string> sha1s);
// Each known file with its project's newest release for this game version and loader, as the
// catalog chooses it over every channel (POST /v2/version_files/update).
Result<ReleasesByFile> fetch_latest_by_sha1s(const CatalogClient& client,
                                             std::span<const std::string> sha1s,
                                             std::string_view game_version,
                                             std::string_view loader);
// The most identifiers one request by many identifiers carries, so that its address stays short.
inline constexpr std::size_t kCatalogIdsPerRequest = 100;
// Each project of `ids` the catalog knows with the ids of its listed releases, every game version
// and loader (GET /v2/projects?ids=[…]), in one request after one lookup pause.
Result<std::vector<ProjectReleases>> fetch_projects_releases(const CatalogClient& client,
                                                             std::span<const std::string> ids);
// The releases of `ids` the catalog knows (GET /v2/versions?ids=[…]), in one request after one
// lookup pause.
Result<std::vector<Version>> fetch_versions_by_ids(const CatalogClient& client,
                                                   std::span<const std::string> ids);
// The project's releases for this game version and loader, as the catalog listed them.
Result<std::vector<Version>> fetch_project_versions(const CatalogClient& client,
                                                    std::string_view id,
                                                    std::string_view game_version,
                                                    std::string_view loader);

// Hands the project's page on the catalog's web site to `open_url`, whose failure is returned.
Status open_modrinth_project_page(const CatalogSite& site, std::string_view id,
                                  const std::function<Status(const std::string&)>& open_url);

// The address in its normal form when it is an https address on the catalog's file host, under
// /data/, with no user, password or port but the default; none otherwise.
std::optional<std::string> is_catalog_cdn_url(const CatalogSite& site, std::string_view url);

}  // namespace varuno::catalog
