/*
 * Sends the catalog's lookups over HTTPS and decodes the answers. Both GET and POST end in
 * modrinth_send, which checks the address, waits for the limiter's turn and streams the body under
 * a status rule and a size limit. The lookups check their input first, then pause, then build the
 * address, so refused input costs neither waiting nor a request. One optional cancel handle runs
 * through the pause, the limiter and the transfer, and a cancel comes back as an ordinary failure
 * with its own sentence.
 */
#include "catalog/catalog_client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/ascii.hpp"
#include "base/runtime.hpp"

namespace varuno::catalog {

namespace {

// These bytes need no escaping in a URL path and include no "/", "." or "%", so an accepted
// identifier stays a single path segment.
bool id_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

Status cancel_check(const CatalogCancelPtr& cancel) {
    if (cancel && cancel->cancelled()) return fail(std::string(kCatalogRequestCancelled));
    return {};
}

// The pause of this call alone.
Status lookup_pause(const CatalogClient& client) {
    // A true result means the pause was cut short by the cancel, not that it ran its time.
    if (limiter_of(client).pause(kCatalogLookupPause, client.cancel))
        return fail(std::string(kCatalogRequestCancelled));
    return {};
}

// The identifier rule, then the pause, then the address under the API base.
Result<platform::ParsedUrl> lookup_address(const CatalogClient& client, std::string_view id,
                                           std::string_view before, std::string_view after = {}) {
    // The order matters: the identifier is pasted into the address unescaped, so it must pass
    // first, and a refused one returns without the pause. With "/v2/project/", "abc" and
    // "/version" the path becomes /v2/project/abc/version.
    VARUNO_CHECK(validate_modrinth_id(id));
    VARUNO_CHECK(lookup_pause(client));
    return platform::parse_url(
        fmt::format("https://{}{}{}{}", client.site.api_host, before, id, after));
}

}  // namespace

void CatalogCancel::cancel() {
    {
        // The flag is atomic, yet it is set under the mutex. Otherwise a waiter could test it,
        // find it false, and miss the notification sent just before it falls asleep.
        std::lock_guard lock(m_);
        cancelled_.store(true);
    }
    cv_.notify_all();
}

bool CatalogCancel::sleep_cancelled(std::chrono::milliseconds pause) const {
    std::unique_lock lock(m_);
    // Returns the predicate's last value: false when the time ran out, true when cancelled, also
    // if that happened before the call. Spurious wake-ups go back to waiting.
    return cv_.wait_for(lock, pause, [&] { return cancelled_.load(); });
}

Status await_work(const CatalogCancelPtr& cancel, std::function<void()> work) {
    if (!cancel) {
        // This runs on the caller's thread, so an exception from `work` reaches the caller, unlike
        // on the pool.
        work();
        return {};
    }
    VARUNO_CHECK(cancel_check(cancel));
    // Shared rather than a local bool, because after a cancel this function returns while the task
    // may still be running and will write to it. The captured `cancel` keeps the mutex and
    // condition variable alive in the same way.
    auto done = std::make_shared<bool>(false);
    base::shared_runtime().spawn_blocking([cancel, done, work = std::move(work)] {
        // An exception stops here so that `done` is set either way; otherwise the waiter would
        // sleep until a cancel. run_cancellable recognises this case by its empty result slot.
        try {
            work();
        } catch (...) {
        }
        {
            // `done` is a plain bool, so it is written under the same mutex the waiter holds while
            // reading it.
            std::lock_guard lock(cancel->m_);
            *done = true;
        }
        cancel->cv_.notify_all();
    });
    std::unique_lock lock(cancel->m_);
    cancel->cv_.wait(lock, [&] { return *done || cancel->cancelled(); });
    // The cancel wins even when the work has finished too: with both set, the result is dropped.
    if (cancel->cancelled()) return fail(std::string(kCatalogRequestCancelled));
    return {};
}

RequestLimiter& limiter_of(const CatalogClient& client) {
    if (client.limiter) return *client.limiter;
    // Initialised once, also when several threads arrive together, and held for the life of the
    // process, so the returned reference stays valid. A limiter from the client lives only as long
    // as its owners do.
    static const std::shared_ptr<RequestLimiter> shared = shared_catalog_limiter();
    return *shared;
}

std::string modrinth_user_agent(const CatalogSite& site) {
    return fmt::format("Varuno/{} (+{})", VARUNO_VERSION, site.repository);
}

Result<platform::HttpClientPtr> modrinth_http_client(const CatalogClient& client) {
    // A supplied client is used as it is: neither the redirect rule nor `client.http` is applied
    // to it here, so whoever made it must have set both.
    if (client.http_client) return client.http_client;
    return platform::HttpClient::create(platform::RedirectRule{}, client.http);
}

namespace {

Result<std::string> modrinth_send(const CatalogClient& client, const platform::ParsedUrl& address,
                                  std::optional<std::string> document) {
    // The last check before the network, made on the parsed parts and shared by GET and POST. The
    // host must match in full, and the closing slash in "/v2/" keeps out a path such as "/v2x".
    if (address.scheme != "https" || address.host.empty() || address.host != client.site.api_host ||
        !address.path.starts_with("/v2/"))
        return fail(std::string(kNotCatalogApi));
    VARUNO_CHECK(cancel_check(client.cancel));
    VARUNO_TRY(http, modrinth_http_client(client));

    platform::HttpRequest request;
    request.url = address.text;
    request.user_agent = false;
    request.headers.push_back({"User-Agent", modrinth_user_agent(client.site)});
    request.timeout = kCatalogRequestTimeout;
    request.connect_timeout = kCatalogConnectTimeout;
    request.compressed = true;  // the size limit counts the decoded bytes
    // Without a document the method stays at the request's default, which modrinth_get_text relies
    // on.
    if (document) {
        request.method = platform::HttpMethod::post;
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = std::move(*document);
    }

    RequestLimiter& limiter = limiter_of(client);
    // The turn object is made only once acquire has succeeded, so a cancelled wait never creates
    // one. It lives until this function returns and therefore spans the whole transfer.
    VARUNO_CHECK(limiter.acquire(client.cancel, client.on_limit_wait));
    const LimiterTurn turn(limiter);

    std::string body;
    platform::HttpHandlers handlers;
    // The handlers refer to locals of this function, so they must not be called once send has
    // returned.
    handlers.on_head = [&limiter](const platform::HttpResponse& response) -> Status {
        // The limiter hears the headers before the status is judged, so a 429 or another refused
        // answer still updates it.
        limiter.answered(response.header(kRemainingHeader), response.header(kResetHeader));
        if (response.status == 429) return fail(std::string(kCatalogRateLimited));
        // A redirect is never taken as the document: only 2xx answers are read.
        if (response.status < 200 || response.status > 299)
            return std::unexpected(platform::http_status_failure(response.status));
        return {};
    };
    handlers.on_body = [&](std::string_view piece) -> Status {
        VARUNO_CHECK(cancel_check(client.cancel));
        // Tested before appending, so the buffer never passes the limit. With 8388600 bytes held,
        // a piece of 8 reaches exactly 8388608 and is kept; a piece of 9 fails the request.
        if (body.size() + piece.size() > kCatalogAnswerLimit)
            return fail(std::string(kCatalogTooLarge));
        body.append(piece);
        return {};
    };
    handlers.poll = [&] { return cancel_check(client.cancel); };
    VARUNO_CHECK(http->send(request, handlers));
    return body;
}

// The digests as the catalog is asked for them: lower case, each once.
Result<std::vector<std::string>> file_digests(std::span<const std::string> sha1s) {
    std::vector<std::string> out;
    for (const std::string& sha1 : sha1s) {
        // One malformed digest refuses the whole batch before anything is sent.
        if (!base::is_ascii_hex(sha1, 40)) return fail(std::string(kBadCatalogId));
        out.push_back(base::ascii_lower(sha1));
    }
    // unique drops only neighbouring equals, hence the sort; lowering the case first lets two
    // spellings of one digest merge.
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The step shared by both POST lookups. They check the digests and return early on an empty list
// before coming here, so the pause is spent only on a request that will be made.
Result<ReleasesByFile> post_by_files(const CatalogClient& client, std::string_view path,
                                     nlohmann::ordered_json document) {
    VARUNO_CHECK(lookup_pause(client));
    VARUNO_TRY(address, platform::parse_url("https://" + client.site.api_host + std::string(path)));
    VARUNO_TRY(text, modrinth_send(client, address, document.dump()));
    return base::told(base::Trouble::answer, "Modrinth", record::read<ReleasesByFile>(text));
}

// One GET of a document naming many identifiers as a JSON array under `ids`.
template <class T>
Result<T> get_by_ids(const CatalogClient& client, std::string_view path,
                     std::span<const std::string> ids) {
    // All identifiers are checked before the pause. Neither duplicates nor the length of the list
    // are looked at here; keeping to kCatalogIdsPerRequest is up to the caller.
    for (const std::string& id : ids) VARUNO_CHECK(validate_modrinth_id(id));
    VARUNO_CHECK(lookup_pause(client));
    const std::string listed = record::write(std::vector<std::string>(ids.begin(), ids.end()));
    return modrinth_get_api<T>(client, path, {{"ids", listed}});
}

}  // namespace

Result<std::string> modrinth_get_text(const CatalogClient& client,
                                      const platform::ParsedUrl& address) {
    return modrinth_send(client, address, std::nullopt);
}

Result<std::string> modrinth_post_text(const CatalogClient& client,
                                       const platform::ParsedUrl& address, std::string document) {
    return modrinth_send(client, address, std::move(document));
}

Result<ReleasesByFile> fetch_versions_by_sha1s(const CatalogClient& client,
                                               std::span<const std::string> sha1s) {
    VARUNO_TRY(digests, file_digests(sha1s));
    if (digests.empty()) return ReleasesByFile{};
    return post_by_files(client, "/v2/version_files",
                         {{"hashes", digests}, {"algorithm", "sha1"}});
}

Result<ReleasesByFile> fetch_latest_by_sha1s(const CatalogClient& client,
                                             std::span<const std::string> sha1s,
                                             std::string_view game_version,
                                             std::string_view loader) {
    VARUNO_TRY(digests, file_digests(sha1s));
    if (digests.empty()) return ReleasesByFile{};
    return post_by_files(client, "/v2/version_files/update",
                         {{"hashes", digests},
                          {"algorithm", "sha1"},
                          {"loaders", nlohmann::ordered_json::array({std::string(loader)})},
                          {"game_versions",
                           nlohmann::ordered_json::array({std::string(game_version)})}});
}

Result<std::vector<ProjectReleases>> fetch_projects_releases(const CatalogClient& client,
                                                             std::span<const std::string> ids) {
    if (ids.empty()) return std::vector<ProjectReleases>{};
    return get_by_ids<std::vector<ProjectReleases>>(client, "/v2/projects", ids);
}

Result<std::vector<Version>> fetch_versions_by_ids(const CatalogClient& client,
                                                   std::span<const std::string> ids) {
    if (ids.empty()) return std::vector<Version>{};
    return get_by_ids<std::vector<Version>>(client, "/v2/versions", ids);
}

Status validate_modrinth_id(std::string_view id) {
    // 96 bytes pass and 97 fail. An empty identifier would otherwise leave an address ending in
    // "/v2/project/".
    if (id.empty() || id.size() > kCatalogIdMaxBytes) return fail(std::string(kBadCatalogId));
    for (char c : id)
        if (!id_byte(c)) return fail(std::string(kBadCatalogId));
    return {};
}

Result<Project> fetch_modrinth_project(const CatalogClient& client, std::string_view id) {
    VARUNO_TRY(address, lookup_address(client, id, "/v2/project/"));
    return modrinth_get_json<Project>(client, address);
}

Result<Version> fetch_modrinth_version(const CatalogClient& client, std::string_view id) {
    VARUNO_TRY(address, lookup_address(client, id, "/v2/version/"));
    return modrinth_get_json<Version>(client, address);
}

Result<Version> fetch_version_by_sha1(const CatalogClient& client, std::string_view sha1) {
    if (!base::is_ascii_hex(sha1, 40)) return fail(std::string(kBadCatalogId));
    // modrinth_get_api does not pause, so the pause is made here. The digest goes into the path in
    // the case it was given.
    VARUNO_CHECK(lookup_pause(client));
    return modrinth_get_api<Version>(client, "/v2/version_file/" + std::string(sha1),
                                     {{"algorithm", "sha1"}});
}

Result<std::vector<Version>> fetch_project_versions(const CatalogClient& client,
                                                    std::string_view id,
                                                    std::string_view game_version,
                                                    std::string_view loader) {
    VARUNO_TRY(base, lookup_address(client, id, "/v2/project/", "/version"));
    const std::string games = record::write(std::vector<std::string>{std::string(game_version)});
    const std::string loaders = record::write(std::vector<std::string>{std::string(loader)});
    // The query is added to the already checked address and the whole is parsed again. For
    // "1.20.1" the first value is the JSON array ["1.20.1"], encoded as %5B%221.20.1%22%5D.
    VARUNO_TRY(address, platform::parse_url(base.text + "?" +
                                            platform::form_urlencode(
                                                {{"game_versions", games}, {"loaders", loaders}})));
    return modrinth_get_json<std::vector<Version>>(client, address);
}

Status open_modrinth_project_page(const CatalogSite& site, std::string_view id,
                                  const std::function<Status(const std::string&)>& open_url) {
    VARUNO_CHECK(validate_modrinth_id(id));
    return open_url(fmt::format("https://{}/mod/{}", site.web_host, id));
}

std::optional<std::string> is_catalog_cdn_url(const CatalogSite& site, std::string_view url) {
    auto parsed = platform::parse_url(url);
    // Comparing parsed parts matters: in raw text the expected host could stand in the user part,
    // before an "@". The parsed text is returned, so the caller goes on with the form that was
    // checked.
    if (!parsed || parsed->scheme != "https" || parsed->host != site.cdn_host ||
        !parsed->path.starts_with("/data/") || !parsed->user.empty() || !parsed->password.empty() ||
        parsed->port)
        return std::nullopt;
    return parsed->text;
}

}  // namespace varuno::catalog
