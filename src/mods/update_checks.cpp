#include "mods/update_checks.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "base/ascii.hpp"
#include "base/record.hpp"
#include "downloads/hosts.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "mods/version_jar.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods {

namespace {

Result<std::chrono::system_clock::time_point> published(const catalog::Version& version) {
    auto instant = record::parse_time(version.date_published);
    if (!instant) return fail(std::string(message::unreadable_release_date));
    return *instant;
}

bool lists(const std::vector<std::string>& values, std::string_view value) {
    return std::ranges::find(values, value) != values.end();
}

// Whether the policy's choice weighs this release: the project's, of an allowed channel, for the
// instance's game version and loader.
bool policy_keeps(const catalog::Version& version, std::string_view project_id,
                  const instances::Instance& instance, UpdatePolicy policy) {
    return version.project_id == project_id && channel_allowed(version.version_type, policy) &&
           lists(version.game_versions, instance.version) && lists(version.loaders, instance.loader);
}

// The loaded instance with its loader checked.
Result<instances::Instance> mod_instance(const storage::StoragePaths& paths,
                                         std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    VARUNO_CHECK(require_mod_loader(instance));
    return instance;
}

Status same_revision(const storage::StoragePaths& paths, std::string_view instance_id,
                     const std::string& before, std::string_view sentence) {
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    VARUNO_TRY(after, mods_revision(paths, instance));
    if (after != before) return fail(std::string(sentence));
    return {};
}

const catalog::Version* known_release(const catalog::ReleasesByFile* releases,
                                      const Installed& entry) {
    if (!releases) return nullptr;
    auto found = releases->find(base::ascii_lower(entry.sha1));
    return found == releases->end() ? nullptr : &found->second;
}

Result<catalog::Version> installed_release(const CatalogReads& reads, const Installed& entry,
                                           const ReleasesOfFiles* known) {
    const catalog::Version* release = known_release(known ? &known->installed : nullptr, entry);
    if (release && release->id == *entry.version_id) return *release;
    return reads.version(*entry.version_id);
}

Result<catalog::Version> candidate_release(const CatalogReads& reads, const Installed& entry,
                                           const instances::Instance& instance, UpdatePolicy policy,
                                           const ReleasesOfFiles* known) {
    // The catalog's newest release of the file's project for this game version and loader, of
    // any channel: when the policy takes it, no release the policy takes is newer. The catalog
    // dates every release, so an undated one is left to the project's whole list.
    if (const catalog::Version* newest = known_release(known ? &known->latest : nullptr, entry))
        if (auto chosen =
                select_policy_version(std::span(newest, 1), *entry.project_id, instance, policy))
            return chosen;
    if (known)
        if (auto choice = known->by_project.find(*entry.project_id);
            choice != known->by_project.end() && choice->second.policy == policy)
            return choice->second.chosen;
    VARUNO_TRY(versions, reads.project_versions(*entry.project_id, instance));
    return select_policy_version(versions, *entry.project_id, instance, policy);
}

// Runs `work(i)` for every i below `tasks`, at most kUpdateChecksInFlight at once, each
// worker taking the next as soon as it finishes one.
template <class Work>
void side_by_side(std::size_t tasks, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    for (std::size_t n = 0; n < std::min(kUpdateChecksInFlight, tasks); ++n)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < tasks;) work(i);
        });
}

// The reads by file for every file to check, the two side by side; none when the reads have
// none or either fails, and then each file is read on its own.
std::optional<ReleasesOfFiles> read_by_files(const CatalogReads& reads,
                                             const std::vector<Installed>& listed,
                                             const std::vector<std::string>& to_check,
                                             const instances::Instance& instance) {
    if (!reads.versions_by_sha1 || !reads.latest_by_sha1 || to_check.empty()) return std::nullopt;
    std::vector<std::string> sha1s;
    for (const Installed& entry : listed)
        if (std::ranges::find(to_check, entry.file_name) != to_check.end() &&
            base::is_ascii_hex(entry.sha1, 40))
            sha1s.push_back(entry.sha1);
    std::optional<Result<catalog::ReleasesByFile>> installed, latest;
    side_by_side(2, [&](std::size_t i) {
        if (i == 0)
            installed.emplace(reads.versions_by_sha1(sha1s));
        else
            latest.emplace(reads.latest_by_sha1(sha1s, instance));
    });
    if (!*installed || !*latest) return std::nullopt;
    return ReleasesOfFiles{.installed = std::move(**installed), .latest = std::move(**latest)};
}

// Whether the catalog's newest release of the entry's project for the instance is dated and of a
// channel the policy refuses: then only the project's whole list decides.
bool newest_refused(const catalog::Version& newest, const Installed& entry,
                    const instances::Instance& instance, UpdatePolicy policy) {
    return newest.project_id == *entry.project_id &&
           !channel_allowed(newest.version_type, policy) &&
           lists(newest.game_versions, instance.version) &&
           lists(newest.loaders, instance.loader) && record::parse_time(newest.date_published);
}

// The project's choice from all its listed releases, when it is the one its list for the
// instance would make: the catalog's newest is among them, and no two weighed releases share the
// chosen instant (then the catalog's order, which a read by ids does not keep, decides).
std::optional<Result<catalog::Version>> whole_list_choice(
    std::span<const catalog::Version> releases, const std::string& project,
    const std::string& newest_id, const instances::Instance& instance, UpdatePolicy policy) {
    if (std::ranges::find(releases, newest_id, &catalog::Version::id) == releases.end())
        return std::nullopt;
    auto chosen = select_policy_version(releases, project, instance, policy);
    if (!chosen) return chosen;
    const auto at = record::parse_time(chosen->date_published);
    const auto same_instant = std::ranges::count_if(releases, [&](const catalog::Version& v) {
        return policy_keeps(v, project, instance, policy) &&
               record::parse_time(v.date_published) == at;
    });
    if (same_instant > 1) return std::nullopt;
    return chosen;
}

// The listed releases of `projects`, asked for many projects at once, the requests side by side;
// a project whose request failed is missing.
std::vector<catalog::ProjectReleases> listed_releases(const CatalogReads& reads,
                                                      const std::vector<std::string>& projects) {
    constexpr std::size_t kIds = catalog::kCatalogIdsPerRequest;
    std::vector<Result<std::vector<catalog::ProjectReleases>>> answers(
        (projects.size() + kIds - 1) / kIds, std::vector<catalog::ProjectReleases>{});
    side_by_side(answers.size(), [&](std::size_t i) {
        const std::size_t start = i * kIds;
        answers[i] = reads.projects_releases(
            std::span(projects).subspan(start, std::min(kIds, projects.size() - start)));
    });
    std::vector<catalog::ProjectReleases> lists;
    for (auto& answered : answers) {
        if (!answered) continue;
        for (catalog::ProjectReleases& project : *answered)
            if (std::ranges::binary_search(projects, project.id) &&
                std::ranges::find(lists, project.id, &catalog::ProjectReleases::id) == lists.end())
                lists.push_back(std::move(project));
    }
    return lists;
}

// The releases of `ids` asked for many at once, at most a request's worth each, the requests side
// by side; a request goes only while one of the projects it serves still has all its answers.
// What is missing from the answer is missing from the map.
std::map<std::string, catalog::Version> releases_by_ids(
    const CatalogReads& reads, const std::vector<std::pair<std::size_t, std::string>>& ids) {
    constexpr std::size_t kIds = catalog::kCatalogIdsPerRequest;
    std::mutex m;
    std::map<std::string, catalog::Version> found;
    std::set<std::size_t> failed;  // projects, by their place
    side_by_side((ids.size() + kIds - 1) / kIds, [&](std::size_t i) {
        const auto part = std::span(ids).subspan(i * kIds, std::min(kIds, ids.size() - i * kIds));
        std::vector<std::string> asked;
        {
            std::lock_guard lock(m);
            if (std::ranges::all_of(part, [&](const auto& id) { return failed.contains(id.first); }))
                return;
        }
        for (const auto& [project, id] : part) asked.push_back(id);
        auto answered = reads.versions_by_id(asked);
        std::lock_guard lock(m);
        if (!answered) {
            for (const auto& [project, id] : part) failed.insert(project);
            return;
        }
        for (catalog::Version& version : *answered) found.try_emplace(version.id, std::move(version));
    });
    return found;
}

// For the projects whose newest release the policy refuses, their listed releases asked for many
// projects at once, then many releases at once, a project's ids split over requests where needed.
// A project is left to its own list (one request) when its ids to ask fill a request, when its
// list lacks the newest release (its choice could not be used), or when a read fails. The
// releases the reads by file already answered are not asked again.
void choose_by_projects(const CatalogReads& reads, const std::vector<Installed>& listed,
                        const std::vector<std::string>& to_check,
                        const instances::Instance& instance, const ModUpdatePolicy& policy,
                        ReleasesOfFiles& known) {
    if (!reads.projects_releases || !reads.versions_by_id) return;
    std::map<std::string, std::pair<std::string, UpdatePolicy>> refused;  // newest id, policy
    for (const Installed& entry : listed) {
        if (!entry.project_id || std::ranges::find(to_check, entry.file_name) == to_check.end())
            continue;
        const UpdatePolicy applying = policy_for_project(policy, *entry.project_id);
        const catalog::Version* newest = known_release(&known.latest, entry);
        if (newest && newest_refused(*newest, entry, instance, applying))
            refused.try_emplace(*entry.project_id, newest->id, applying);
    }
    std::vector<std::string> projects;  // in order, as the map keeps them
    for (const auto& [project, newest] : refused) projects.push_back(project);

    std::map<std::string, catalog::Version> held;
    for (const auto* answered : {&known.installed, &known.latest})
        for (const auto& [sha1, version] : *answered) held.try_emplace(version.id, version);

    std::vector<catalog::ProjectReleases> lists = listed_releases(reads, projects);
    std::erase_if(lists, [&](const catalog::ProjectReleases& project) {
        return std::ranges::find(project.versions, refused.at(project.id).first) ==
               project.versions.end();
    });
    std::vector<std::pair<std::size_t, std::string>> asked;  // (place in `lists`, release id)
    for (std::size_t place = 0; place < lists.size(); ++place) {
        std::vector<std::string> own;
        for (const std::string& id : lists[place].versions)
            if (!held.contains(id) && std::ranges::find(own, id) == own.end()) own.push_back(id);
        // Its own list costs one request: no fewer than a request's worth of ids.
        if (own.size() >= catalog::kCatalogIdsPerRequest) continue;
        for (std::string& id : own) asked.emplace_back(place, std::move(id));
    }
    std::map<std::string, catalog::Version> answered = releases_by_ids(reads, asked);
    answered.merge(held);

    for (const catalog::ProjectReleases& project : lists) {
        // A project left to its own list was not asked for, so it misses a release here.
        std::vector<catalog::Version> own;
        for (const std::string& id : project.versions) {
            auto found = answered.find(id);
            if (found == answered.end() || found->second.project_id != project.id) break;
            own.push_back(found->second);
        }
        if (own.size() != project.versions.size()) continue;
        const auto& [newest, applying] = refused.at(project.id);
        if (auto choice = whole_list_choice(own, project.id, newest, instance, applying))
            known.by_project.insert_or_assign(
                project.id, ProjectChoice{.policy = applying, .chosen = std::move(*choice)});
    }
}

}  // namespace

Result<catalog::Version> select_policy_version(std::span<const catalog::Version> versions,
                                               std::string_view project_id,
                                               const instances::Instance& instance,
                                               UpdatePolicy policy) {
    const catalog::Version* best = nullptr;
    std::chrono::system_clock::time_point best_time{};
    for (const catalog::Version& version : versions) {
        if (!policy_keeps(version, project_id, instance, policy)) continue;
        VARUNO_TRY(time, published(version));
        if (!best || time >= best_time) {
            best = &version;
            best_time = time;
        }
    }
    if (!best) return fail(std::string(message::no_policy_release));
    return *best;
}

std::set<DependencyPair> collect_required_dependencies(
    std::span<const catalog::Dependency> dependencies) {
    std::set<DependencyPair> pairs;
    for (const catalog::Dependency& dependency : dependencies)
        if (dependency.dependency_type == "required")
            pairs.emplace(dependency.project_id, dependency.version_id);
    return pairs;
}

Result<UpdateInfo> check_update_source(const catalog::CatalogSite& site, const Installed& entry,
                                       const catalog::Version& installed,
                                       const catalog::Version& candidate,
                                       const instances::Instance& instance, UpdatePolicy policy) {
    if (entry.project_id != installed.project_id || entry.version_id != installed.id ||
        candidate.project_id != installed.project_id)
        return fail(std::string(message::update_source_mismatch));
    const bool official = std::ranges::any_of(installed.files, [&](const catalog::File& file) {
        auto sha1 = file.hashes.find("sha1");
        return file.filename == entry.file_name && file.size == entry.bytes &&
               sha1 != file.hashes.end() && base::ascii_iequal(sha1->second, entry.sha1);
    });
    if (!official) return fail(std::string(message::not_official_file));
    VARUNO_TRY(jar, select_version_jar(site, candidate, instance));
    if (!channel_allowed(candidate.version_type, policy))
        return fail(std::string(message::channel_refused));
    bool available = false;
    if (candidate.id != installed.id) {
        VARUNO_TRY(offered, published(candidate));
        VARUNO_TRY(current, published(installed));
        available = offered > current;
    }
    const auto before = collect_required_dependencies(installed.dependencies);
    const auto after = collect_required_dependencies(candidate.dependencies);
    const auto missing_from = [](const auto& from, const auto& in) {
        return static_cast<std::uint64_t>(
            std::ranges::count_if(from, [&](const auto& pair) { return !in.contains(pair); }));
    };
    return UpdateInfo{.current_version = entry.version,
                      .latest_version = candidate.version_number,
                      .version_id = candidate.id,
                      .available = available,
                      .install_allowed = policy != UpdatePolicy::notify,
                      .current_channel = installed.version_type,
                      .channel = candidate.version_type,
                      .game_version = instance.version,
                      .loader = instance.loader,
                      .file_name = jar->filename,
                      .changelog = candidate.changelog.value_or(std::string(message::no_changelog)),
                      .added_dependencies = missing_from(after, before),
                      .removed_dependencies = missing_from(before, after),
                      .warnings = {std::string(message::update_check_warning)}};
}

std::optional<std::string_view> update_skip_note(const Installed& entry) {
    if (!entry.enabled) return message::skip_disabled;
    if (entry.pinned) return message::skip_pinned;
    if (!entry.project_id || !entry.version_id) return message::skip_manual;
    return std::nullopt;
}

Result<UpdateInfo> check_mod_update_one(const storage::StoragePaths& paths,
                                        const CatalogReads& reads, const GuardCheck& guard,
                                        std::string_view instance_id, std::string_view file_name,
                                        const ReleasesOfFiles* known) {
    if (auto refusal = guard()) return fail(*refusal);
    VARUNO_TRY(instance, mod_instance(paths, instance_id));
    VARUNO_TRY(revision, mods_revision(paths, instance));
    VARUNO_TRY(listed, installed_mod_files(paths, instance.id));
    VARUNO_TRY(found, find_listed_mod(listed, file_name));
    const Installed& entry = *found;
    if (entry.pinned) return fail(std::string(message::pinned_not_checked));
    if (!entry.enabled) return fail(std::string(message::disabled_not_checked));
    if (!entry.project_id) return fail(std::string(message::manual_not_checked));
    if (!entry.version_id) return fail(std::string(message::installed_version_unknown));
    VARUNO_TRY(policy, load_update_policy(paths, instance.id));
    const UpdatePolicy applying = policy_for_project(policy, *entry.project_id);
    if (applying == UpdatePolicy::hold) return fail(std::string(message::policy_holds));
    VARUNO_TRY(folder, resolve_mods_folder(paths, instance));
    VARUNO_TRY(path, platform::resolve_safe_path(folder, entry.file_name));
    VARUNO_TRY(unchanged, downloads::verify_file_sha1(path, entry.sha1, entry.bytes));
    if (!unchanged) return fail(std::string(message::changed_since_install));
    VARUNO_TRY(installed, installed_release(reads, entry, known));
    VARUNO_TRY(candidate, candidate_release(reads, entry, instance, applying, known));
    VARUNO_TRY(info,
               check_update_source(reads.site, entry, installed, candidate, instance, applying));
    VARUNO_CHECK(same_revision(paths, instance.id, revision, message::check_environment_changed));
    return info;
}

Result<std::vector<UpdateCheckResult>> check_mod_updates_all(const storage::StoragePaths& paths,
                                                             const CatalogReads& reads,
                                                             const GuardCheck& guard,
                                                             std::string_view instance_id) {
    if (auto refusal = guard()) return fail(*refusal);
    VARUNO_TRY(instance, mod_instance(paths, instance_id));
    VARUNO_TRY(revision, mods_revision(paths, instance));
    VARUNO_TRY(listed, installed_mod_files(paths, instance.id));
    VARUNO_TRY(policy, load_update_policy(paths, instance.id));
    if (listed.size() > kMaxModsPerUpdateCheck)
        return fail(std::string(message::too_many_to_check));

    std::vector<UpdateCheckResult> rows;
    std::vector<std::string> to_check;
    for (const Installed& entry : listed) {
        auto note = update_skip_note(entry);
        if (!note && update_policy_of_entry(policy, entry) == UpdatePolicy::hold)
            note = message::policy_holds;
        if (note)
            rows.push_back({.file_name = entry.file_name, .skipped = std::string(*note)});
        else
            to_check.push_back(entry.file_name);
    }

    std::optional<ReleasesOfFiles> known = read_by_files(reads, listed, to_check, instance);
    if (known) choose_by_projects(reads, listed, to_check, instance, policy, *known);

    std::mutex rows_mutex;
    side_by_side(to_check.size(), [&](std::size_t i) {
        auto info = check_mod_update_one(paths, reads, guard, instance.id, to_check[i],
                                         known ? &*known : nullptr);
        UpdateCheckResult row{.file_name = to_check[i]};
        if (info)
            row.info = std::move(*info);
        else
            row.error = info.error().message;
        std::lock_guard lock(rows_mutex);
        rows.push_back(std::move(row));
    });

    VARUNO_CHECK(same_revision(paths, instance.id, revision, message::list_changed_during_check));
    std::ranges::stable_sort(rows, {}, &UpdateCheckResult::file_name);
    return rows;
}

}  // namespace varuno::mods
