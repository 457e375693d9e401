#pragma once
// The release check: asks the project's release feed whether a newer launcher is published and
// keeps the answer of each kind of check for a minute. Only the platform that self-updates calls
// it; the commands elsewhere answer without it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "platform/http.hpp"
#include "updates/semver.hpp"
#include "updates/update_state.hpp"

namespace varuno::updates {

inline constexpr std::string_view kReleaseApiBase = "https://api.github.com/repos/varuno/varuno";
inline constexpr std::string_view kReleasePageBase =
    "https://github.com/varuno/varuno/releases/tag/";
inline constexpr std::size_t kReleaseBodyLimit = 1'048'576;
inline constexpr std::size_t kReleaseNotesChars = 16'000;

std::string latest_release_url();
std::string release_list_url();

// One release of the feed.
struct Release {
    std::string tag_name;
    std::string html_url;
    bool draft = false;
    bool prerelease = false;
    std::optional<std::string> published_at;
    std::optional<std::string> body;

    static constexpr std::string_view record_name = "Release";
    static constexpr auto fields() {
        return std::make_tuple(record::field("tag_name", &Release::tag_name),
                               record::field("html_url", &Release::html_url),
                               record::field("draft", &Release::draft),
                               record::field("prerelease", &Release::prerelease),
                               record::field("published_at", &Release::published_at),
                               record::field("body", &Release::body));
    }
};

// What a check needs from outside: the client settings (tests route the feed to a fake) and
// the clocks.
struct ReleaseCheckContext {
    platform::HttpOptions http;
    std::shared_ptr<base::Clock> clock;
};

UpdateStatus unavailable_status(std::string checked_at);

Status check_release_page(std::string_view address);

Result<UpdateStatus> check_release_entry(const Release& release, std::string_view current,
                                         std::string checked_at, bool previews_allowed);
Result<UpdateStatus> parse_latest_release(std::string_view body, std::string_view current,
                                          std::string checked_at);
Result<UpdateStatus> parse_release_list(std::string_view body, std::string_view current,
                                        std::string checked_at);

// A new client for one check: no redirects, short limits.
Result<platform::HttpClientPtr> release_http_client(const platform::HttpOptions& options);

// The body of a 200 answer, or none for a 404.
Result<std::optional<std::string>> fetch_release_document(platform::HttpClient& client,
                                                          std::string_view address);

// The whole check: a fresh stored result is reused unless forced; the outcome is stored (a
// failure empties the slot).
Result<UpdateStatus> check_release(UpdateState& state, const ReleaseCheckContext& context,
                                   std::string_view feed, bool previews, bool force);

}  // namespace varuno::updates
