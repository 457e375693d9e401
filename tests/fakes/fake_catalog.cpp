/*
 * Answers a mod catalogue's HTTP routes from an in-memory CatalogWorld, so a client can be
 * exercised against fixed data, planned failures and a request budget. The constructor hashes the
 * world's files and serves them through FakeHttps, then registers a handler that passes API
 * requests to State::answer. There a request is first counted against the limit, then checked for
 * planned replies, and only then routed to a lookup that builds JSON from the world. Handler and
 * FakeCatalog share one State, whose mutex guards the world, the planned replies and the limit.
 */
#include "fakes/fake_catalog.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/record.hpp"
#include "minecraft/zip_maker.hpp"
#include "platform/hashing.hpp"

namespace varuno::fakes {

namespace {

using Json = nlohmann::ordered_json;

// Serves both for a route nobody handles and for a known route whose project, version or digest
// isn't found.
const FakeReply kNotFound{
    404,
    {},
    R"({"error":"not_found","description":"the requested route does not exist"})",
    "application/json"};

FakeReply json_reply(const Json& value) {
    return {200, {}, value.dump(), "application/json"};
}

// application/x-www-form-urlencoded pairs, decoded.
std::map<std::string, std::string> form_pairs(std::string_view query) {
    // Decoding runs on each key and value after the query is split, so an escaped "%26" or "%3D"
    // stays inside its value. For example "a%26b+c" becomes "a&b c". A "%" not followed by two hex
    // digits is kept as it stands, which also keeps std::stoi from throwing.
    auto decode = [](std::string_view s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size() &&
                       std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> pairs;
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        auto eq = pair.find('=');
        // A pair without "=" gets an empty value, and a repeated key keeps its last value:
        // "a=1&b&a=2" gives a="2" and b="".
        pairs[decode(pair.substr(0, eq))] =
            eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return pairs;
}

// A JSON array of texts from a query value; empty when absent or not such an array.
std::vector<std::string> text_list(const std::map<std::string, std::string>& pairs,
                                   const std::string& key) {
    std::vector<std::string> out;
    auto it = pairs.find(key);
    if (it == pairs.end()) return out;
    // Parsing with exceptions off yields a discarded value on malformed text. That value isn't an
    // array, so bad input ends up as the same empty list as an absent key.
    auto value = Json::parse(it->second, nullptr, false);
    if (!value.is_array()) return out;
    for (const auto& v : value)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Both digests are taken over the finished zip bytes, not over the entries, so they match what a
// client computes from the downloaded file.
BuiltJar build_jar(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<testing::ZipEntry> zip;
    for (const auto& [name, data] : entries)
        zip.push_back({.name = name, .data = data, .deflated = true});
    BuiltJar jar;
    jar.bytes = testing::make_zip(zip);
    jar.sha1 = platform::digest_hex(platform::HashKind::sha1, jar.bytes);
    jar.sha512 = platform::digest_hex(platform::HashKind::sha512, jar.bytes);
    return jar;
}

// Everything the request handler and FakeCatalog share. The member functions other than answer
// don't lock: their callers must already hold m, and since std::mutex isn't recursive, locking
// again inside one of them would deadlock.
struct FakeCatalog::State {
    mutable std::mutex m;
    CatalogWorld world;
    // Must hold an entry for each file in world, because version_value and holder_of look files up
    // with at(), which throws on a missing key.
    std::map<std::string, ServedFile> files;  // by "<version id>/<file name>"
    // Replies used up one per request, first in first out, by path after kCatalogApi, such as
    // "/v2/search". A drained queue stays in the map, so readers check for an empty queue as well
    // as a missing key.
    std::map<std::string, std::deque<FakeReply>> once;
    // Replies that stay in force for a path until they are replaced or cleared; a queued entry in
    // once goes first.
    std::map<std::string, FakeReply> faults;
    struct Limit {
        std::size_t budget = 0;
        base::Clock::Duration window{};
        std::shared_ptr<base::Clock> clock;
        // Empty until the first counted request, so the window opens with that request and not
        // when the limit is set.
        std::optional<base::Clock::Instant> window_start;
        std::size_t used = 0;
        std::size_t refused = 0;
        std::vector<std::pair<std::string, base::Clock::Instant>> arrivals;
    };
    std::optional<Limit> limit;

    // The rate-limit headers of this request, or the 429 that refuses it.
    std::optional<FakeReply> count_request(const std::string& path,
                                           std::vector<platform::HttpHeader>& headers) {
        if (!limit) return std::nullopt;
        const auto now = limit->clock->now();
        // Recorded before the budget check, so refused requests show up among the arrivals too.
        limit->arrivals.emplace_back(path, now);
        // A request landing exactly at the end of the window already opens the next one. The new
        // window starts at that request's own time, not at a multiple of the window length.
        if (!limit->window_start || now >= *limit->window_start + limit->window) {
            limit->window_start = now;
            limit->used = 0;
        }
        const bool over = limit->used >= limit->budget;
        // Refused requests don't raise used, so used never exceeds budget and the unsigned
        // subtraction for the remaining count can't wrap.
        if (!over) ++limit->used;
        const auto left = *limit->window_start + limit->window - now;
        // Rounded up, so a client that waits the stated seconds doesn't come back inside the same
        // window: 58.5 s left is reported as 59, and 0.2 s as 1.
        const auto reset = std::chrono::ceil<std::chrono::seconds>(left).count();
        headers = {{"X-Ratelimit-Limit", std::to_string(limit->budget)},
                   {"X-Ratelimit-Remaining", std::to_string(limit->budget - limit->used)},
                   {"X-Ratelimit-Reset", std::to_string(reset)}};
        if (!over) return std::nullopt;
        ++limit->refused;
        return FakeReply{429, headers, R"({"error":"ratelimited"})", "application/json"};
    }

    // Finds by id or slug and returns a pointer into world.projects, or null. The empty-slug test
    // keeps an empty search text from matching a project that has no slug.
    const WorldProject* project(const std::string& id_or_slug) const {
        for (const auto& p : world.projects)
            if (p.id == id_or_slug || (!p.slug.empty() && p.slug == id_or_slug)) return &p;
        return nullptr;
    }

    // Hashes, size and URL come from the ServedFile, not from the world's entry, so the JSON
    // describes the bytes that are actually served. Json() is null, which is how absent optional
    // values are written out.
    Json version_value(const WorldVersion& v) const {
        Json deps = Json::array();
        for (const auto& d : v.dependencies)
            deps.push_back({{"version_id", d.version_id ? Json(*d.version_id) : Json()},
                            {"project_id", d.project_id ? Json(*d.project_id) : Json()},
                            {"file_name", nullptr},
                            {"dependency_type", d.type}});
        Json files_value = Json::array();
        for (const auto& f : v.files) {
            const ServedFile& served = files.at(v.id + "/" + f.filename);
            files_value.push_back({{"hashes", {{"sha512", served.sha512}, {"sha1", served.sha1}}},
                                   {"url", served.url},
                                   {"filename", f.filename},
                                   {"primary", f.primary},
                                   {"size", served.bytes.size()},
                                   {"file_type", nullptr}});
        }
        return {{"id", v.id},
                {"project_id", v.project_id},
                {"author_id", "author0"},
                {"featured", false},
                {"name", v.version_number},
                {"version_number", v.version_number},
                {"changelog", v.changelog ? Json(*v.changelog) : Json()},
                {"dependencies", deps},
                {"game_versions", v.game_versions},
                {"version_type", v.version_type},
                {"loaders", v.loaders},
                {"status", "listed"},
                {"date_published", v.date_published},
                {"downloads", 0},
                {"files", files_value}};
    }

    Json project_value(const WorldProject& p) const {
        Json gallery = Json::array();
        for (const auto& url : p.gallery)
            gallery.push_back(
                {{"url", url}, {"featured", false}, {"title", nullptr}, {"ordering", 0}});
        Json versions = Json::array();
        // Collected by scanning the world, so the ids follow the order in which the world lists
        // its versions.
        for (const auto& v : world.versions)
            if (v.project_id == p.id) versions.push_back(v.id);
        return {{"id", p.id},
                {"slug", p.slug.empty() ? p.id : p.slug},
                {"project_type", p.project_type},
                {"title", p.title},
                {"description", p.description},
                {"body", p.body},
                {"client_side", p.client_side},
                {"server_side", "optional"},
                {"categories", p.categories},
                {"game_versions", p.game_versions},
                {"license", {{"id", p.license}, {"name", p.license}, {"url", nullptr}}},
                {"gallery", gallery},
                {"icon_url", p.icon_url ? Json(*p.icon_url) : Json()},
                {"downloads", p.downloads},
                {"followers", p.follows},
                {"versions", versions}};
    }

    // The search form of a project differs from project_value: "versions" holds game versions here
    // but version ids there, the follower count is called "follows", and the gallery is always
    // empty.
    Json hit_value(const WorldProject& p) const {
        return {{"project_id", p.id},
                {"project_type", p.project_type},
                {"slug", p.slug.empty() ? p.id : p.slug},
                {"author", p.author},
                {"title", p.title},
                {"description", p.description},
                {"categories", p.categories},
                {"display_categories", p.categories},
                {"versions", p.game_versions},
                {"downloads", p.downloads},
                {"follows", p.follows},
                {"icon_url", p.icon_url ? Json(*p.icon_url) : Json()},
                {"date_created", p.date_modified},
                {"date_modified", p.date_modified},
                {"license", p.license},
                {"client_side", p.client_side},
                {"server_side", "optional"},
                {"gallery", Json::array()}};
    }

    bool facet_matches(const WorldProject& p, const std::string& facet) const {
        auto colon = facet.find(':');
        // Splits at the first colon, so a value may contain further colons. A facet with no colon
        // or an unknown key matches nothing, which makes its group depend on its other facets.
        if (colon == std::string::npos) return false;
        const std::string key = facet.substr(0, colon), value = facet.substr(colon + 1);
        if (key == "project_type") return p.project_type == value;
        if (key == "versions") return contains(p.game_versions, value);
        if (key == "categories") return contains(p.categories, value);
        return false;
    }

    FakeReply search(const std::map<std::string, std::string>& pairs) const {
        const auto get = [&](const std::string& key, const std::string& fallback) {
            auto it = pairs.find(key);
            return it == pairs.end() ? fallback : it->second;
        };
        auto facets = Json::parse(get("facets", "[]"), nullptr, false);
        if (!facets.is_array())
            return {400, {}, R"({"error":"invalid_input"})", "application/json"};
        const std::string query = base::ascii_lower(get("query", ""));
        std::vector<const WorldProject*> found;
        for (const auto& p : world.projects) {
            bool all = true;
            // Groups are joined by AND and the facets within a group by OR.
            // [["project_type:mod"],["categories:a","categories:b"]] needs a mod in category a or
            // b. No groups lets each project through, while an empty group lets none through.
            for (const auto& group : facets) {
                bool any = false;
                for (const auto& facet : group)
                    any = any || (facet.is_string() && facet_matches(p, facet));
                all = all && any;
            }
            const bool text = query.empty() ||
                              base::ascii_lower(p.title).find(query) != std::string::npos ||
                              base::ascii_lower(p.description).find(query) != std::string::npos;
            if (all && text) found.push_back(&p);
        }
        // Only "downloads" and "follows" sort, highest first. Other values, "relevance" included,
        // keep the world's order, and the stable sort keeps that order between equal counts, so
        // results are repeatable.
        const std::string index = get("index", "relevance");
        if (index == "downloads" || index == "follows")
            std::stable_sort(found.begin(), found.end(), [&](auto* a, auto* b) {
                return index == "downloads" ? a->downloads > b->downloads : a->follows > b->follows;
            });
        const std::size_t offset = std::stoul(get("offset", "0"));
        const std::size_t limit = std::stoul(get("limit", "10"));
        Json hits = Json::array();
        // An offset past the end gives an empty page. With 5 matches, offset 2 and limit 2, the
        // page holds the matches at 2 and 3 while total_hits still says 5.
        for (std::size_t i = offset; i < found.size() && i < offset + limit; ++i)
            hits.push_back(hit_value(*found[i]));
        return json_reply(
            {{"hits", hits}, {"offset", offset}, {"limit", limit}, {"total_hits", found.size()}});
    }

    // The entry point for API requests. It holds m throughout, so requests are answered one at a
    // time and the counting, the taking of a queued reply and the world lookup can't interleave
    // with another request.
    FakeReply answer(const FakeRequest& request) {
        std::lock_guard lock(m);
        const std::string path = request.url.substr(kCatalogApi.size());
        std::vector<platform::HttpHeader> headers;
        // The refusal already carries the rate-limit headers, so it returns directly. Since this
        // comes before world_answer, a refused request doesn't use up a reply queued by
        // fault_next.
        if (auto refused = count_request(path, headers)) return *refused;
        FakeReply reply = world_answer(request, path);
        // Planned replies pass through here as well, so they carry the rate-limit headers on top
        // of their own while a limit is set.
        reply.headers.insert(reply.headers.end(), headers.begin(), headers.end());
        return reply;
    }

    // Compares digests as exact text in the world's order; if several versions carry the same
    // file, the first one listed is returned.
    const WorldVersion* holder_of(const std::string& digest, bool sha512) const {
        for (const auto& v : world.versions)
            for (const auto& f : v.files) {
                const ServedFile& served = files.at(v.id + "/" + f.filename);
                if ((sha512 ? served.sha512 : served.sha1) == digest) return &v;
            }
        return nullptr;
    }

    // POST /v2/version_files {hashes, algorithm}: each known file's release; and
    // POST /v2/version_files/update {hashes, algorithm, loaders, game_versions}: each known
    // file's project's newest release on those loaders and game versions, any channel, of equal
    // instants the later listed. Unknown files are left out.
    FakeReply by_files(const FakeRequest& request, bool update) const {
        const FakeReply invalid{400, {}, R"({"error":"invalid_input"})", "application/json"};
        if (request.method != "POST")
            return {405, {}, R"({"error":"method_not_allowed"})", "application/json"};
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("hashes") || !body["hashes"].is_array())
            return invalid;
        const std::string algorithm = body.value("algorithm", "sha1");
        if (algorithm != "sha1" && algorithm != "sha512") return invalid;
        std::vector<std::string> games, loaders;
        if (update) {
            // An update request must carry both lists as arrays, or the whole request is refused
            // with 400.
            for (const char* key : {"loaders", "game_versions"})
                if (!body.contains(key) || !body[key].is_array()) return invalid;
            for (const auto& g : body["game_versions"])
                if (g.is_string()) games.push_back(g.get<std::string>());
            for (const auto& l : body["loaders"])
                if (l.is_string()) loaders.push_back(l.get<std::string>());
        }
        // Starts as an object so that a request with no known hashes answers {} and not null. The
        // keys are the hashes as sent, so a repeated hash gives one entry.
        Json out = Json::object();
        for (const auto& hash : body["hashes"]) {
            if (!hash.is_string()) return invalid;
            const WorldVersion* holder = holder_of(hash.get<std::string>(), algorithm == "sha512");
            if (!holder) continue;
            if (!update) {
                out[hash.get<std::string>()] = version_value(*holder);
                continue;
            }
            const WorldVersion* newest = nullptr;
            std::chrono::system_clock::time_point newest_at{};
            for (const auto& v : world.versions) {
                if (v.project_id != holder->project_id) continue;
                // Both flags start false, so an empty list matches no release. This differs from
                // the project's version listing, where an empty filter accepts all.
                bool game = false, loader = false;
                for (const auto& g : games) game = game || contains(v.game_versions, g);
                for (const auto& l : loaders) loader = loader || contains(v.loaders, l);
                const auto at = record::parse_time(v.date_published);
                if (!game || !loader || !at) continue;
                // The null test takes the first candidate whatever its date, since newest_at
                // starts at the epoch. The >= lets a later listed release win a tie. Releases
                // whose date doesn't parse were skipped above.
                if (!newest || *at >= newest_at) {
                    newest = &v;
                    newest_at = *at;
                }
            }
            if (newest) out[hash.get<std::string>()] = version_value(*newest);
        }
        return json_reply(out);
    }

    FakeReply world_answer(const FakeRequest& request, const std::string& path) {
        // Planned replies come before all routing, so they can also stand in for paths that have
        // no route. The queued one is moved out and removed, so the next request for this path
        // sees the next in line.
        if (auto it = once.find(path); it != once.end() && !it->second.empty()) {
            FakeReply reply = std::move(it->second.front());
            it->second.pop_front();
            return reply;
        }
        if (auto it = faults.find(path); it != faults.end()) return it->second;
        if (path == "/v2/version_files" || path == "/v2/version_files/update")
            return by_files(request, path.ends_with("/update"));
        const auto pairs = form_pairs(request.query);
        if (path == "/v2/search") return search(pairs);
        if (path == "/v2/projects") {
            Json out = Json::array();
            // Answers follow the order of the requested ids, repeat an id asked for twice and
            // silently leave out unknown ones.
            for (const auto& id : text_list(pairs, "ids"))
                if (const WorldProject* p = project(id)) out.push_back(project_value(*p));
            return json_reply(out);
        }
        if (path == "/v2/versions") {
            Json out = Json::array();
            for (const auto& id : text_list(pairs, "ids"))
                for (const auto& v : world.versions)
                    if (v.id == id) out.push_back(version_value(v));
            return json_reply(out);
        }
        constexpr std::string_view kProject = "/v2/project/", kVersion = "/v2/version/",
                                   kVersionFile = "/v2/version_file/";
        if (path.starts_with(kProject)) {
            std::string id = path.substr(kProject.size());
            const bool versions = id.ends_with("/version");
            // Drops the 8 characters of "/version": "abc/version" becomes "abc", which may be an
            // id or a slug.
            if (versions) id.resize(id.size() - 8);
            const WorldProject* p = project(id);
            if (!p) return kNotFound;
            if (!versions) return json_reply(project_value(*p));
            const auto games = text_list(pairs, "game_versions");
            const auto loaders = text_list(pairs, "loaders");
            Json out = Json::array();
            for (const auto& v : world.versions) {
                // Compares with p->id and not the requested text, because the request may have
                // named the project by its slug.
                if (v.project_id != p->id) continue;
                // A filter that is absent, empty or malformed starts as satisfied. When both are
                // given, a version needs at least one listed game version and at least one listed
                // loader.
                bool game = games.empty(), loader = loaders.empty();
                for (const auto& g : games) game = game || contains(v.game_versions, g);
                for (const auto& l : loaders) loader = loader || contains(v.loaders, l);
                if (game && loader) out.push_back(version_value(v));
            }
            return json_reply(out);
        }
        if (path.starts_with(kVersion)) {
            const std::string id = path.substr(kVersion.size());
            for (const auto& v : world.versions)
                if (v.id == id) return json_reply(version_value(v));
            return kNotFound;
        }
        if (path.starts_with(kVersionFile)) {
            const std::string digest = path.substr(kVersionFile.size());
            auto algorithm = pairs.find("algorithm");
            // Any algorithm other than "sha512", or none at all, is treated as sha1.
            const bool sha512 = algorithm != pairs.end() && algorithm->second == "sha512";
            if (const WorldVersion* v = holder_of(digest, sha512)) return json_reply(version_value(*v));
            return kNotFound;
        }
        return kNotFound;
    }
};

// Fills State without locking, which works because the handler that shares it is registered last.
FakeCatalog::FakeCatalog(FakeHttps& https, CatalogWorld world)
    : https_(https), state_(std::make_shared<State>()) {
    state_->world = std::move(world);
    for (auto& v : state_->world.versions) {
        for (auto& f : v.files) {
            // A file given without bytes gets a small jar whose fabric.mod.json names its project,
            // so worlds can be declared without building archives. The bytes must be set before
            // the digests below are taken.
            if (f.bytes.empty())
                f.bytes = build_jar({{"fabric.mod.json", R"({"id":")" + v.project_id + R"("})"},
                                     {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"}})
                              .bytes;
            ServedFile served;
            served.url =
                kCatalogCdn + "/data/" + v.project_id + "/versions/" + v.id + "/" + f.filename;
            served.bytes = f.bytes;
            served.sha1 = platform::digest_hex(platform::HashKind::sha1, f.bytes);
            served.sha512 = platform::digest_hex(platform::HashKind::sha512, f.bytes);
            https_.serve(served.url, served.bytes);
            // The move comes last because serve still needs the URL and bytes.
            state_->files[v.id + "/" + f.filename] = std::move(served);
        }
    }
    // The handler captures the shared pointer and not this, so State stays alive for as long as
    // the handler does, even if the FakeCatalog is gone.
    https_.handle_prefix(kCatalogApi + "/", [state = state_](const FakeRequest& request) {
        return state->answer(request);
    });
}

// Returns a copy made under the lock. An unknown version or file name throws std::out_of_range.
ServedFile FakeCatalog::file(const std::string& version_id, const std::string& filename) const {
    std::lock_guard lock(state_->m);
    return state_->files.at(version_id + "/" + filename);
}

// A second call for the same path replaces the first reply, whereas fault_next adds to a queue.
void FakeCatalog::fault(const std::string& path, FakeReply reply) {
    std::lock_guard lock(state_->m);
    state_->faults[path] = std::move(reply);
}

void FakeCatalog::fault_next(const std::string& path, FakeReply reply) {
    std::lock_guard lock(state_->m);
    state_->once[path].push_back(std::move(reply));
}

// Drops both standing and queued replies but leaves the rate limit and its counts as they are.
void FakeCatalog::clear_faults() {
    std::lock_guard lock(state_->m);
    state_->faults.clear();
    state_->once.clear();
}

// Builds the chain from its end and returns its first URL. With 2 hops, ".../1" is pointed at
// target, then ".../0" at ".../1", and ".../0" is returned. Zero hops registers nothing and
// returns target itself.
std::string FakeCatalog::redirect_chain(const std::string& target, std::size_t hops) {
    // Shared by all instances, so each call gets its own base URL and chains never overwrite one
    // another.
    static std::atomic<std::size_t> chains{0};
    const std::string base = kCatalogCdn + "/data/hops/" + std::to_string(chains++) + "/";
    std::string next = target;
    for (std::size_t i = hops; i-- > 0;) {
        const std::string here = base + std::to_string(i);
        https_.redirect(here, next);
        next = here;
    }
    return next;
}

void FakeCatalog::rate_limit(std::size_t budget, base::Clock::Duration window,
                             std::shared_ptr<base::Clock> clock) {
    std::lock_guard lock(state_->m);
    // Replaces any earlier limit outright, so the refused count, the arrivals and the open window
    // start afresh.
    state_->limit.emplace();
    state_->limit->budget = budget;
    state_->limit->window = window;
    state_->limit->clock = std::move(clock);
}

std::size_t FakeCatalog::rate_limited() const {
    std::lock_guard lock(state_->m);
    return state_->limit ? state_->limit->refused : 0;
}

// Filled only while a rate limit is set; without one the list is empty, even if requests were
// made.
std::vector<std::pair<std::string, base::Clock::Instant>> FakeCatalog::arrivals() const {
    std::lock_guard lock(state_->m);
    return state_->limit ? state_->limit->arrivals
                         : std::vector<std::pair<std::string, base::Clock::Instant>>{};
}

// Reads what https_ recorded, so unlike arrivals it needs no rate limit, and it doesn't take the
// State lock.
std::vector<FakeRequest> FakeCatalog::log() const {
    std::vector<FakeRequest> out;
    for (auto& r : https_.all_requests())
        if (r.url.starts_with(kCatalogApi + "/")) out.push_back(std::move(r));
    return out;
}

FakeReply FakeCatalog::status(int status, std::string body) {
    return {status, {}, std::move(body), "application/json"};
}

FakeReply FakeCatalog::redirect(const std::string& location, int status) {
    return {status, {{"Location", location}}, R"({"title":"moved"})", "application/json"};
}

FakeReply FakeCatalog::trailing(std::string document, std::string text) {
    return {200, {}, std::move(document) + text, "application/json"};
}

// Pads the body text so that the document is valid JSON of exactly size bytes. The fixed parts
// take 94 bytes, so size must be at least that; 1000 gives 906 letters of padding.
FakeReply FakeCatalog::sized_project(std::size_t size, std::vector<std::size_t> pieces) {
    const std::string head =
        R"({"title":"Big","project_type":"mod","client_side":"required","license":{"id":"MIT"},"body":")";
    const std::string tail = "\"}";
    FakeReply reply{200,
                    {},
                    head + std::string(size - head.size() - tail.size(), 'a') + tail,
                    "application/json",
                    true};
    reply.pieces = std::move(pieces);
    return reply;
}

FakeReply FakeCatalog::hanging() {
    FakeReply reply{200, {}, {}, "application/json"};
    reply.hang = true;
    return reply;
}

// Uses the same project_value as the routes, so the text equals what "/v2/project/" serves for
// that project. It takes an id or a slug and returns an empty string for an unknown one.
std::string FakeCatalog::project_json(const std::string& id) const {
    std::lock_guard lock(state_->m);
    const WorldProject* p = state_->project(id);
    return p ? state_->project_value(*p).dump() : std::string();
}

// Matches by id only and returns an empty string when no version has it.
std::string FakeCatalog::version_json(const std::string& id) const {
    std::lock_guard lock(state_->m);
    for (const auto& v : state_->world.versions)
        if (v.id == id) return state_->version_value(v).dump();
    return {};
}

}  // namespace varuno::fakes
