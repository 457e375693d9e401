#include "official_import/scan.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "storage/file_walk.hpp"

namespace varuno::official_import {

namespace {

constexpr std::string_view kLatestRelease = "latest-release";
constexpr std::string_view kLatestSnapshot = "latest-snapshot";
constexpr const char* kProfileKeys[] = {"gameDir", "javaArgs", "resolution"};

// The first `limit` characters of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t limit) {
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < limit; ++count)
        at += base::utf8_step(text, at).length;
    return std::string(text.substr(0, at));
}

// Lower case for the letters that have case in the scripts a profile name is likely written in;
// Hangul has none.
char32_t lower(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
        const bool odd_run = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (odd_run ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
    }
    return c;
}

std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const base::Utf8Step step = base::utf8_step(text, at);
        if (step.valid)
            base::append_utf8(out, lower(step.cp));
        else
            out.append(text.substr(at, step.length));
        at += step.length;
    }
    return out;
}

Result<std::vector<std::string>> local_versions(const std::filesystem::path& root) {
    std::vector<std::string> names;
    VARUNO_TRY(versions, platform::resolve_safe_path(root, "versions"));
    struct stat st {};
    if (::stat(versions.c_str(), &st) != 0) return names;
    VARUNO_TRY(listing, platform::open_listing_no_follow(versions));
    std::size_t examined = 0;
    while (examined <= kVersionEntryLimit) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
            if (errno != 0) return fail_os();
            break;
        }
        const std::string_view raw = entry->d_name;
        if (raw == "." || raw == "..") continue;
        ++examined;
        const std::string name = storage::path_text(std::filesystem::path(raw));
        if (!is_import_version_name(name)) continue;
        VARUNO_TRY(document, version_json_path(root, name));
        if (::stat(document.c_str(), &st) != 0) continue;
        names.push_back(name);
    }
    if (names.size() > kVersionEntryLimit) return fail(std::string(sentence::too_many_versions));
    std::sort(names.begin(), names.end());
    return names;
}

// The installed version of `type` with the greatest release time, or the word itself.
std::string latest_version(const std::filesystem::path& root, const std::vector<std::string>& names,
                           std::string_view word) {
    const std::string_view type = word == kLatestRelease ? "release" : "snapshot";
    std::optional<std::pair<std::string, std::string>> best;  // release time, name
    for (const std::string& name : names) {
        auto path = version_json_path(root, name);
        if (!path) continue;
        auto read = read_import_json(*path);
        if (!read || !read->document.is_object()) continue;
        auto found_type = read->document.find("type");
        if (found_type == read->document.end() || *found_type != type) continue;
        auto time = read->document.find("releaseTime");
        std::pair<std::string, std::string> contender{
            time != read->document.end() && time->is_string() ? time->get<std::string>()
                                                              : std::string(),
            name};
        if (!best || contender >= *best) best = std::move(contender);
    }
    return best ? best->second : std::string(word);
}

std::optional<std::string> chain_issue(const std::filesystem::path& root,
                                       const std::string& version) {
    std::set<std::string> visited;
    std::vector<SourceFile> sources;
    auto resolved = resolve_import_version_chain(root, version, visited, sources);
    if (resolved) return std::nullopt;
    return resolved.error().message;
}

struct Made {
    ImportCandidate entry;
    CandidateRecord record;
};

Status read_profile_file(const std::filesystem::path& root, std::string_view file_name,
                         const std::vector<std::string>& names, std::vector<Made>& made,
                         std::set<std::string>& used, std::vector<std::string>& warnings) {
    VARUNO_TRY(path, platform::resolve_safe_path(root, file_name));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    auto read = read_import_json(path);
    if (!read) {
        warnings.push_back(std::string(file_name) + std::string(sentence::profile_file_unreadable));
        return {};
    }
    const nlohmann::json& document = read->document;
    auto profiles = document.is_object() ? document.find("profiles") : document.end();
    if (!document.is_object() || profiles == document.end() || !profiles->is_object()) return {};
    if (profiles->size() > kProfileLimit) return fail(std::string(sentence::too_many_profiles));
    // nlohmann's object keeps its keys sorted by their bytes.
    for (const auto& [key, profile] : profiles->items()) {
        (void)key;
        if (!profile.is_object()) continue;
        auto last = profile.find("lastVersionId");
        if (last == profile.end() || !last->is_string()) continue;
        std::string version = last->get<std::string>();
        if (version == kLatestRelease || version == kLatestSnapshot)
            version = latest_version(root, names, version);
        auto given = profile.find("name");
        std::string name = version;
        if (given != profile.end() && given->is_string() &&
            !base::trim_white_space(given->get_ref<const std::string&>()).empty())
            name = given->get<std::string>();
        Made candidate;
        candidate.record.name = first_characters(name, kCandidateNameLimit);
        candidate.record.version = version;
        candidate.record.profile_file = SourceFile{path, read->sha256};
        for (const char* name_key : kProfileKeys)
            if (auto value = profile.find(name_key); value != profile.end())
                candidate.record.profile[name_key] = *value;
        candidate.entry = {platform::new_uuid_v4(), candidate.record.name, version,
                           std::string(kProfileKind), chain_issue(root, version)};
        used.insert(version);
        made.push_back(std::move(candidate));
    }
    return {};
}

}  // namespace

Result<ScanOutcome> scan_official_folder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return fail_os();
    if (S_ISLNK(st.st_mode)) return fail(std::string(sentence::link_refused));
    if (!S_ISDIR(st.st_mode)) return fail(std::string(sentence::not_a_folder));
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec) return fail_os(ec.value());

    VARUNO_TRY(names, local_versions(root));
    std::vector<Made> made;
    std::set<std::string> used;
    std::vector<std::string> warnings;
    for (std::string_view file_name : kProfileFiles)
        VARUNO_CHECK(read_profile_file(root, file_name, names, made, used, warnings));
    for (const std::string& name : names) {
        if (used.contains(name)) continue;
        Made candidate;
        candidate.record.name = name;
        candidate.record.version = name;
        candidate.entry = {platform::new_uuid_v4(), name, name, std::string(kLocalKind),
                           chain_issue(root, name)};
        made.push_back(std::move(candidate));
    }
    std::stable_sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
        return lower_text(a.entry.name) < lower_text(b.entry.name);
    });

    ScanOutcome outcome;
    outcome.scan.path = storage::path_text(root);
    outcome.scan.warnings = std::move(warnings);
    outcome.stored.root = root;
    for (Made& candidate : made) {
        outcome.stored.candidates.emplace(candidate.entry.id, std::move(candidate.record));
        outcome.scan.entries.push_back(std::move(candidate.entry));
    }
    return outcome;
}

Result<OfficialScan> scan_and_store(const std::filesystem::path& folder, OfficialScans& scans,
                                    base::Clock& clock) {
    VARUNO_TRY(outcome, scan_official_folder(folder));
    outcome.scan.id = platform::new_uuid_v4();
    const base::Clock::Instant now = clock.now();
    outcome.stored.created = now;
    scans.keep(outcome.scan.id, std::move(outcome.stored), now);
    return std::move(outcome.scan);
}

}  // namespace varuno::official_import
