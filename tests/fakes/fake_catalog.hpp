#pragma once
// A fake of the catalog's /v2 API and its file host on a FakeHttps, driven by a declared world of
// projects and releases. Its files are JARs made when the test runs, so their digests are real.
//
//   FakeHttps https;
//   FakeCatalog catalog(https, {.projects = {{.id = "AbCd1234", .title = "Sodium"}},
//                               .versions = {{.id = "v1", .project_id = "AbCd1234",
//                                             .files = {{.filename = "sodium.jar"}}}}});
//
// Served: /v2/project/{id or slug}, /v2/project/{id}/version (game_versions, loaders),
// /v2/version/{id}, /v2/search (query, index, offset, limit, facets), /v2/projects?ids=[…],
// /v2/versions?ids=[…],
// /v2/version_file/{digest}?algorithm=sha1|sha512, POST /v2/version_files and
// /v2/version_files/update (many files by digest), and every file on the file host with ranges.
// A fault set on an API path answers in place of the world.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "fakes/fake_https.hpp"

namespace varuno::fakes {

inline const std::string kCatalogApi = "https://api.modrinth.com";
inline const std::string kCatalogCdn = "https://cdn.modrinth.com";

// A JAR (a ZIP) with these entries, and its digests in lower-case hex.
struct BuiltJar {
    std::string bytes;
    std::string sha1;
    std::string sha512;
};
BuiltJar build_jar(const std::vector<std::pair<std::string, std::string>>& entries);

struct WorldFile {
    std::string filename;
    // The file's bytes; empty: a small JAR naming the file is made.
    std::string bytes{};
    bool primary = true;
};

struct WorldDependency {
    std::optional<std::string> version_id{};
    std::optional<std::string> project_id{};
    std::string type = "required";  // "required", "optional", "embedded", "incompatible"
};

struct WorldVersion {
    std::string id;
    std::string project_id;
    std::string version_number = "1.0.0";
    std::string version_type = "release";
    std::vector<std::string> game_versions = {"1.20.1"};
    std::vector<std::string> loaders = {"fabric"};
    std::vector<WorldFile> files{};
    std::vector<WorldDependency> dependencies{};
    std::string date_published = "2024-01-01T00:00:00Z";
    std::optional<std::string> changelog{};
};

struct WorldProject {
    std::string id;
    std::string slug{};  // the id when empty
    std::string title = "Project";
    std::string project_type = "mod";
    std::string client_side = "required";
    std::string license = "MIT";
    std::string body{};
    std::string description = "A project.";
    std::string author = "author";
    // Category words; a mod's loaders are categories too.
    std::vector<std::string> categories = {"fabric"};
    std::vector<std::string> game_versions = {"1.20.1"};
    std::vector<std::string> gallery{};
    std::uint64_t downloads = 0;
    std::uint64_t follows = 0;
    std::optional<std::string> icon_url{};
    std::string date_modified = "2024-01-01T00:00:00Z";
};

struct CatalogWorld {
    std::vector<WorldProject> projects{};
    std::vector<WorldVersion> versions{};
};

// A file of the world as served.
struct ServedFile {
    std::string url;
    std::string bytes;
    std::string sha1;
    std::string sha512;
};

class FakeCatalog {
  public:
    FakeCatalog(FakeHttps& https, CatalogWorld world = {});

    // The world's file of that release, with its address and digests.
    ServedFile file(const std::string& version_id, const std::string& filename) const;

    // Answers every request of an API path ("/v2/project/AbCd") with `reply` until cleared.
    void fault(const std::string& path, FakeReply reply);
    // The same for the next request of that path only; queued in order before `fault`.
    void fault_next(const std::string& path, FakeReply reply);
    void clear_faults();

    // A chain of `hops` redirects on the file host ending at `target`; returns its first address.
    std::string redirect_chain(const std::string& target, std::size_t hops);

    // Every request to the API host, in arrival order.
    std::vector<FakeRequest> log() const;

    // Enforces the catalog's published limit on the API host: at most `budget` requests in each
    // window of `window` on `clock`, beginning with the first request after the last window;
    // each answer names what is left and the whole seconds to the window's end
    // (X-Ratelimit-Limit, -Remaining, -Reset), and a request over the budget gets a 429.
    void rate_limit(std::size_t budget, base::Clock::Duration window,
                    std::shared_ptr<base::Clock> clock);
    // How many requests the limit refused.
    std::size_t rate_limited() const;
    // The API paths in arrival order, each with its arrival on the limit's clock.
    std::vector<std::pair<std::string, base::Clock::Instant>> arrivals() const;

    // Fault answers.
    static FakeReply status(int status, std::string body = "{}");
    static FakeReply redirect(const std::string& location, int status = 302);
    // `document` followed by `text` after its end.
    static FakeReply trailing(std::string document, std::string text = " x");
    // A project document of exactly `size` bytes, sent chunked in pieces of the given sizes.
    static FakeReply sized_project(std::size_t size, std::vector<std::size_t> pieces);
    // The head, then no document until the client hangs up.
    static FakeReply hanging();

    // The JSON documents the fake serves, for tests that build faults from them.
    std::string project_json(const std::string& id) const;
    std::string version_json(const std::string& id) const;

  private:
    struct State;
    FakeHttps& https_;
    std::shared_ptr<State> state_;
};

}  // namespace varuno::fakes
