#include "app/commands/mod_plan_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/local_mods.hpp"
#include "app/mod_planning.hpp"
#include "app/mod_plans.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/file_choice.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_planning.hpp"
#include "mods/mods_folder.hpp"
#include "mods/update_checks.hpp"

namespace varuno::app {

namespace {

struct PerformanceMod {
    std::string_view project_id, title, reason;
};
constexpr std::array<PerformanceMod, 3> kPerformanceMods{{
    {"AANobbMI", "Sodium",
     "렌더링 처리 개선 후보입니다. 셰이더와 다른 렌더러의 호환성을 함께 확인하세요."},
    {"gvQqBUqZ", "Lithium",
     "월드·엔티티 계산 개선 후보입니다. 기존 게임 동작을 유지하는 것을 목표로 합니다."},
    {"uXXizFIs", "FerriteCore",
     "게임 데이터의 메모리 사용량을 줄이는 후보입니다. 실제 절감량은 모드 구성에 따라 다릅니다."},
}};
constexpr std::string_view kInstalledEnabled =
    "이미 설치되어 있습니다. 업데이트는 설치된 모드에서 확인하세요.";
constexpr std::string_view kInstalledDisabled =
    "꺼진 파일이 설치되어 있습니다. 설치된 모드에서 상태를 먼저 확인하세요.";
constexpr std::string_view kHeldBack = "제안 보류: {}";
constexpr std::string_view kReviewed =
    "정식 호환 버전·필수 의존성·알려진 충돌 검토 완료 · 변경 목록 {}개. 실제 플레이와 성능을 "
    "보장하지 "
    "않습니다.";
constexpr std::uint32_t kRecommendSearchLimit = 30;

Status guard(const Core& core) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return {};
}

mods::GuardCheck guard_check(const Core& core) {
    return [&core] { return data_guard_message(core); };
}

Result<instances::Instance> mod_instance(const Core& core, std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::require_mod_loader(instance));
    return instance;
}

Result<instances::Instance> isolated_instance(const Core& core, std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    return instance;
}

Result<std::string> fresh_revision(const Core& core, std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    return mods::mods_revision(core.storage, instance);
}

// The file's update check still offers exactly this release as an installable update.
Result<bool> still_offered(Core& core, const mods::CatalogReads& reads,
                           std::string_view instance_id, std::string_view file_name,
                           std::string_view version_id) {
    VARUNO_TRY(info, mods::check_mod_update_one(core.storage, reads, guard_check(core), instance_id,
                                                file_name));
    return info.available && info.install_allowed && info.version_id == version_id;
}

// "이미 설치…" or "꺼진 파일…" for the first listed mod of the project.
std::optional<std::string_view> install_state_message(std::span<const mods::Installed> installed,
                                                      std::string_view project_id) {
    auto entry = std::ranges::find_if(installed, [&](const mods::Installed& e) {
        return e.project_id && *e.project_id == project_id;
    });
    if (entry == installed.end()) return std::nullopt;
    return entry->enabled ? kInstalledEnabled : kInstalledDisabled;
}

Result<catalog::Version> cart_release(const mods::CatalogReads& reads, const mods::CartEntry& entry,
                                      const instances::Instance& instance) {
    if (!entry.version_hint) return mods::latest_release_version(reads, entry.project_id, instance);
    VARUNO_TRY(versions, reads.project_versions(entry.project_id, instance));
    return mods::resolve_cart_link_version(versions, *entry.version_hint);
}

}  // namespace

Result<mods::ModPlan> plan_mods_body(Core& core, const mods::CatalogReads& reads,
                                     std::string_view instance_id, std::string_view project_id,
                                     const std::optional<std::string>& version_id) {
    VARUNO_CHECK(guard(core));
    if (version_id) VARUNO_CHECK(catalog::validate_modrinth_id(project_id));
    VARUNO_TRY(instance, mod_instance(core, instance_id));
    catalog::Version version;
    if (!version_id) {
        VARUNO_TRY(latest, mods::latest_release_version(reads, project_id, instance));
        version = std::move(latest);
    } else {
        VARUNO_TRY(named, reads.version(*version_id));
        if (named.id != *version_id ||
            !catalog::version_fits_environment(named, project_id, instance))
            return fail(std::string(sentence::release_mismatch));
        version = std::move(named);
    }
    return plan_mod_changes(core, reads, instance_id, std::span(&version, 1),
                            mods::ModAction::install);
}

Result<mods::ModPlan> plan_mod_update_body(Core& core, const mods::CatalogReads& reads,
                                           std::string_view instance_id, std::string_view file_name,
                                           std::string_view version_id) {
    VARUNO_TRY(instance, isolated_instance(core, instance_id));
    VARUNO_TRY(offered, still_offered(core, reads, instance.id, file_name, version_id));
    if (!offered) return fail(std::string(sentence::update_info_changed));
    VARUNO_TRY(version, reads.version(version_id));
    return plan_mod_changes(core, reads, instance.id, std::span(&version, 1),
                            mods::ModAction::update);
}

Result<mods::ModPlan> plan_mod_updates_body(Core& core, const mods::CatalogReads& reads,
                                            std::string_view instance_id,
                                            std::span<const mods::UpdateChoice> choices) {
    VARUNO_CHECK(mods::validate_update_choices(choices));
    VARUNO_TRY(instance, isolated_instance(core, instance_id));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    std::vector<catalog::Version> versions;
    for (const mods::UpdateChoice& choice : choices) {
        VARUNO_TRY(offered,
                   still_offered(core, reads, instance.id, choice.file_name, choice.version_id));
        if (!offered) return fail(std::string(sentence::update_candidate_changed));
        VARUNO_TRY(version, reads.version(choice.version_id));
        versions.push_back(std::move(version));
    }
    VARUNO_TRY(now, fresh_revision(core, instance.id));
    if (now != revision) return fail(std::string(sentence::mods_changed_in_review));
    VARUNO_TRY(plan, plan_mod_changes(core, reads, instance.id, versions, mods::ModAction::update));
    return keep_if_revision(core, std::move(plan), revision, sentence::mods_changed_in_joint_plan);
}

Result<mods::ModPlan> plan_recommended_mods_body(Core& core, const mods::CatalogReads& reads,
                                                 std::string_view instance_id,
                                                 std::span<const std::string> projects) {
    VARUNO_CHECK(guard(core));
    VARUNO_TRY(instance, isolated_instance(core, instance_id));
    const std::set<std::string> distinct(projects.begin(), projects.end());
    if (projects.empty() || projects.size() > mods::kMaxRecommendedProjects ||
        distinct.size() != projects.size())
        return fail(std::string(sentence::recommended_count));
    std::vector<catalog::Version> versions;
    for (const std::string& project : projects) {
        VARUNO_TRY(listed, reads.project_versions(project, instance));
        VARUNO_TRY(chosen, mods::select_policy_version(listed, project, instance,
                                                       mods::UpdatePolicy::stable));
        versions.push_back(std::move(chosen));
    }
    VARUNO_TRY(plan,
               plan_mod_changes(core, reads, instance.id, versions, mods::ModAction::compose));
    plan.warnings.emplace_back(sentence::recommended_warning);
    return inspect_mods_for_change(core, std::move(plan));
}

Result<mods::ModPlan> plan_mod_cart_body(Core& core, const mods::CatalogReads& reads,
                                         std::string_view instance_id,
                                         std::span<const mods::CartEntry> entries) {
    VARUNO_CHECK(guard(core));
    VARUNO_CHECK(mods::validate_cart_entries(entries));
    VARUNO_TRY(instance, mod_instance(core, instance_id));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    std::vector<catalog::Version> versions;
    for (const mods::CartEntry& entry : entries) {
        auto chosen = cart_release(reads, entry, instance);
        // The page sees which entry failed; why stays behind it.
        if (!chosen)
            return fail(
                fmt::format(fmt::runtime(sentence::cart_release_unknown), entry.project_id));
        if (!catalog::version_fits_environment(*chosen, entry.project_id, instance))
            return fail(std::string(sentence::cart_mismatch));
        versions.push_back(std::move(*chosen));
    }
    VARUNO_TRY(plan,
               plan_mod_changes(core, reads, instance.id, versions, mods::ModAction::install));
    return keep_if_revision(core, std::move(plan), revision, sentence::cart_changed);
}

Result<std::vector<PerformanceCandidate>> recommend_performance_mods_body(
    Core& core, const mods::CatalogReads& reads, std::string_view instance_id) {
    VARUNO_CHECK(guard(core));
    VARUNO_TRY(instance, mod_instance(core, instance_id));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    VARUNO_TRY(installed, mods::installed_mod_files(core.storage, instance.id));
    std::vector<PerformanceCandidate> cards;
    for (const PerformanceMod& row : kPerformanceMods) {
        PerformanceCandidate card{.title = std::string(row.title),
                                  .reason = std::string(row.reason)};
        if (auto state = install_state_message(installed, row.project_id)) {
            card.note = std::string(*state);
            cards.push_back(std::move(card));
            continue;
        }
        auto planned = [&]() -> Result<std::pair<std::string, mods::ModPlan>> {
            VARUNO_TRY(listed, reads.project_versions(row.project_id, instance));
            VARUNO_TRY(chosen, mods::select_policy_version(listed, row.project_id, instance,
                                                           mods::UpdatePolicy::stable));
            VARUNO_TRY(plan, plan_mod_changes(core, reads, instance.id, std::span(&chosen, 1),
                                              mods::ModAction::compose));
            return std::pair(chosen.version_number, std::move(plan));
        }();
        if (!planned) {
            card.note = fmt::format(fmt::runtime(kHeldBack), planned.error().message);
        } else {
            card.version = std::move(planned->first);
            card.note = fmt::format(fmt::runtime(kReviewed), planned->second.mods.size());
            card.plan = std::move(planned->second);
        }
        cards.push_back(std::move(card));
    }
    VARUNO_TRY(now, fresh_revision(core, instance.id));
    if (now != revision) return fail(std::string(sentence::performance_changed));
    return cards;
}

Result<mods::RecommendationResult> recommend_mods_body(Core& core, const mods::CatalogReads& reads,
                                                       std::string_view instance_id,
                                                       const mods::RecommendRequest& request) {
    VARUNO_CHECK(guard(core));
    VARUNO_TRY(instance, mod_instance(core, instance_id));
    VARUNO_TRY(categories, mods::plan_recommend_categories(request));
    VARUNO_TRY(installed, mods::installed_mod_files(core.storage, instance.id));
    std::set<std::string> installed_projects;
    for (const mods::Installed& entry : installed)
        if (entry.project_id) installed_projects.insert(*entry.project_id);
    std::vector<catalog::Hit> hits;
    for (const std::string& category : categories) {
        VARUNO_TRY(page, reads.search({.game_version = instance.version,
                                       .loader = instance.loader,
                                       .query = "",
                                       .index = "downloads",
                                       .offset = 0,
                                       .category = category,
                                       .limit = kRecommendSearchLimit,
                                       .project_type = "mod"}));
        std::ranges::move(page.hits, std::back_inserter(hits));
    }
    return mods::score_recommendations(reads.site, request, categories, hits, installed_projects);
}

void register_mod_plan_commands(Dispatcher& d) {
    const auto plan_command = [&d](std::string_view name, auto body) {
        d.add(
            name,
            [body](CommandContext& c) -> CommandResult {
                VARUNO_TRY(core, c.core());
                VARUNO_TRY(id, c.args.text("id"));
                VARUNO_TRY(plan, body(*core, core_catalog_reads(*core), id, c.args));
                return to_json_text(plan);
            },
            /*blocking=*/true);
    };
    plan_command("plan_mods",
                 [](Core& core, const mods::CatalogReads& reads, const std::string& id,
                    const CommandArgs& args) -> Result<mods::ModPlan> {
                     VARUNO_TRY(project_id, args.text("projectId"));
                     VARUNO_TRY(version_id, args.optional_text("versionId"));
                     return plan_mods_body(core, reads, id, project_id, version_id);
                 });
    plan_command("plan_mod_update",
                 [](Core& core, const mods::CatalogReads& reads, const std::string& id,
                    const CommandArgs& args) -> Result<mods::ModPlan> {
                     VARUNO_TRY(file_name, args.text("fileName"));
                     VARUNO_TRY(version_id, args.text("versionId"));
                     return plan_mod_update_body(core, reads, id, file_name, version_id);
                 });
    plan_command("plan_mod_updates",
                 [](Core& core, const mods::CatalogReads& reads, const std::string& id,
                    const CommandArgs& args) -> Result<mods::ModPlan> {
                     VARUNO_TRY(choices, args.list<mods::UpdateChoice>("choices"));
                     return plan_mod_updates_body(core, reads, id, choices);
                 });
    plan_command("plan_recommended_mods",
                 [](Core& core, const mods::CatalogReads& reads, const std::string& id,
                    const CommandArgs& args) -> Result<mods::ModPlan> {
                     VARUNO_TRY(projects, args.list<std::string>("projects"));
                     return plan_recommended_mods_body(core, reads, id, projects);
                 });
    plan_command("plan_mod_cart",
                 [](Core& core, const mods::CatalogReads& reads, const std::string& id,
                    const CommandArgs& args) -> Result<mods::ModPlan> {
                     VARUNO_TRY(entries, args.list<mods::CartEntry>("entries"));
                     return plan_mod_cart_body(core, reads, id, entries);
                 });
    d.add(
        "choose_local_mods",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(plan, choose_local_mods_body(*core, c.app(), id));
            return to_json_text(plan);
        },
        /*blocking=*/true);
    d.add(
        "recommend_performance_mods",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(cards,
                       recommend_performance_mods_body(*core, core_catalog_reads(*core), id));
            return to_json_text(cards);
        },
        /*blocking=*/true);
    d.add(
        "recommend_mods",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(request, c.args.record<mods::RecommendRequest>("request"));
            VARUNO_TRY(result, recommend_mods_body(*core, core_catalog_reads(*core), id, request));
            return to_json_text(result);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
