#include "app/commands/resource_commands.hpp"

#include <chrono>
#include <exception>
#include <filesystem>

#include "app/catalog_requests.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/resource_apply.hpp"
#include "base/runtime.hpp"
#include "base/uuid.hpp"
#include "downloads/job_ticker.hpp"
#include "platform/safe_path.hpp"
#include "resources/resource_folder.hpp"
#include "resources/resource_install.hpp"
#include "resources/resource_switch.hpp"

namespace varuno::app {

namespace {

std::int64_t unix_now(const Core& core) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               core.clock->system_now().time_since_epoch())
        .count();
}

resources::StepHook step_hook(const Core& core) {
    return [&core](std::string_view step, const std::filesystem::path& subject) {
        core.at_step(step, subject);
    };
}

void notice_unreadable(Core& core, const std::vector<resources::UnreadableArchive>& unreadable) {
    if (!unreadable.empty())
        core.notice_tx.send("notice:" + resources::unreadable_archive_notice(unreadable));
}

// The change lock and the storage guard of every resource change.
Result<std::unique_lock<std::mutex>> lock_idle_storage(Core& core) {
    VARUNO_TRY(lock, try_change_lock(core));
    VARUNO_CHECK(ensure_storage_idle(core));
    return lock;
}

// The staging folder of a catalog download belongs to its job alone.
void remove_staging_folder(const Core& core, std::string_view plan_id) {
    if (!base::parse_uuid(plan_id)) return;
    auto folder = platform::resolve_safe_path(
        core.data_root(), std::string(kResourceDownloadFolder) + std::string(plan_id));
    if (!folder) return;
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
}

void run_resource_task(const std::shared_ptr<Core>& core, const std::string& job_id,
                       const downloads::JobControlPtr& control, const resources::ResourceItem& item,
                       base::Hold protecting) {
    downloads::JobManager& jobs = *core->downloads;
    jobs.set_job_status(job_id, downloads::status::running, sentence::preparing_resource, 0,
                        item.bytes);
    downloads::TaskOutcome outcome;
    {
        downloads::JobTicker ticker(base::shared_runtime().workers().get_executor(),
                                    core->downloads, job_id, downloads::kApplyTickInterval);
        const resources::ApplyResourceFile apply = [&core, &item](
                                                       const resources::ResourcePlan&,
                                                       const std::filesystem::path& source) {
            return resources::apply_resource_file(core->storage, item, source, step_hook(*core));
        };
        try {
            auto applied = apply_resources_job(core->data_root(), *core->web_client, jobs,
                                               resources::job_plan(item), job_id, *control, apply);
            if (!applied) outcome = std::unexpected(downloads::TaskError(applied.error()));
        } catch (const std::exception&) {
            outcome = std::unexpected(
                downloads::TaskError(Failure(std::string(sentence::resource_task_broke))));
        }
        ticker.stop();
    }
    remove_staging_folder(*core, item.id);
    core->at_step(kResourceJobEndStep, core->data_root());
    jobs.finish_job(job_id, outcome);
    (void)protecting;  // lowered as the task ends, after the job's end is published
}

}  // namespace

Result<std::string> install_planned_resource(const std::shared_ptr<Core>& core,
                                             std::string_view plan_id, bool accepted) {
    if (!accepted) return fail(std::string(sentence::confirm_resource_install));
    VARUNO_TRY(lock, lock_idle_storage(*core));
    auto plan = core->resource_reviews.find(plan_id);
    if (!plan) return fail(std::string(sentence::no_review));
    if (resources::plan_expired(*plan, unix_now(*core)))
        return fail(std::string(sentence::review_expired));
    VARUNO_CHECK(
        resources::resolve_resource_folder(core->storage, plan->instance_id, plan->kind, true));
    VARUNO_TRY(snapshot, resources::instance_snapshot(core->storage, plan->instance_id));
    if (snapshot != plan->instance_json) return fail(std::string(sentence::settings_changed));
    VARUNO_TRY(created,
               core->downloads->create_job(std::string(kResourceJobPrefix) + plan->instance_id,
                                           resources::resource_job_subject(*plan)));
    core->resource_reviews.remove(plan->id);
    core->protecting_data.raise();
    auto protecting = std::make_shared<base::Hold>(core->protecting_data);
    base::shared_runtime().spawn_blocking([core, id = created.id, control = created.control,
                                           item = std::move(*plan), protecting]() mutable {
        run_resource_task(core, id, control, item, std::move(*protecting));
    });
    return created.id;
}

Status toggle_resource_body(Core& core, std::string_view id, std::string_view kind,
                            std::string_view name) {
    VARUNO_TRY(lock, lock_idle_storage(core));
    return resources::toggle_resource_file(core.storage, id, kind, name, step_hook(core));
}

Status archive_resource_body(Core& core, std::string_view id, std::string_view kind,
                             std::string_view name, bool accepted) {
    if (!accepted) return fail(std::string(resources::sentence::confirm_archive));
    VARUNO_TRY(lock, lock_idle_storage(core));
    return resources::archive_resource_file(core.storage, id, kind, name);
}

Status restore_resource_body(Core& core, std::string_view id, std::string_view kind,
                             std::string_view key, bool accepted) {
    if (!accepted) return fail(std::string(resources::sentence::confirm_restore));
    VARUNO_CHECK(base::parse_uuid(key));
    VARUNO_TRY(lock, lock_idle_storage(core));
    VARUNO_TRY(skipped,
               resources::restore_resource_file(core.storage, id, kind, key, step_hook(core)));
    notice_unreadable(core, skipped);
    return {};
}

Result<std::vector<resources::Archived>> resource_archives_body(Core& core, std::string_view id,
                                                                std::string_view kind) {
    VARUNO_TRY(listing, resources::read_resource_archive(core.storage, id, kind));
    notice_unreadable(core, listing.unreadable);
    return std::move(listing.records);
}

Result<resources::ResourceOrder> read_pack_order(Core& core, std::string_view id) {
    VARUNO_TRY(lock, lock_idle_storage(core));
    VARUNO_TRY(state, resources::read_pack_order_state(core.storage, id));
    return resources::ResourceOrder{std::move(state.ids), std::move(state.revision),
                                    std::move(state.unavailable)};
}

Status apply_pack_order_body(Core& core, std::string_view id, std::string_view revision,
                             const std::vector<std::string>& order, bool confirmed) {
    if (!confirmed) return fail(std::string(resources::sentence::confirm_order));
    VARUNO_TRY(lock, lock_idle_storage(core));
    return resources::apply_pack_order(core.storage, id, revision, order, step_hook(core));
}

Result<resources::ResourceItem> plan_resource_body(Core& core,
                                                   const resources::CatalogPlanRequest& request) {
    return resources::plan_catalog_resource(core.storage, core_catalog_client(core),
                                            core.resource_reviews, request, unix_now(core));
}

Result<std::optional<resources::ResourceItem>> choose_resource_body(Core& core, AppHandle& app,
                                                                    std::string_view id,
                                                                    std::string_view kind) {
    auto picked = app.choose_file("", {std::string(kResourceFilterName), "zip"});
    if (!picked) return fail(std::string(sentence::picked_path_unusable));
    if (!*picked) return std::optional<resources::ResourceItem>{};
    VARUNO_TRY(item, resources::choose_resource_files(core.storage, core.resource_reviews, id, kind,
                                                      **picked, unix_now(core)));
    return std::optional<resources::ResourceItem>(std::move(item));
}

namespace {

// What most resource commands name first: one instance's packs of one kind.
struct PackCall {
    Core& core;
    CommandContext& c;
    std::string id;
    std::string kind;
};

template <class Body>
void add_pack_command(Dispatcher& d, std::string_view name, Body body, bool blocking = true) {
    d.add(
        name,
        [body](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(kind, c.args.text("kind"));
            return body(PackCall{*core, c, std::move(id), std::move(kind)});
        },
        blocking);
}

// A change that answers nothing but whether it was made.
CommandResult answer(Status changed) {
    if (!changed) return std::unexpected(std::move(changed).error());
    return null_json();
}

}  // namespace

void register_resource_commands(Dispatcher& d) {
    constexpr bool kBlocking = true;
    add_pack_command(d, "resource_inventory", [](PackCall p) -> CommandResult {
        VARUNO_TRY(items, resources::list_resource_files(p.core.storage, p.id, p.kind));
        return to_json_text(items);
    });
    add_pack_command(
        d, "plan_resource",
        [](PackCall p) -> CommandResult {
            VARUNO_TRY(project_id, p.c.args.text("projectId"));
            VARUNO_TRY(version_id, p.c.args.optional_text("versionId"));
            VARUNO_TRY(minecraft, p.c.args.optional_text("minecraft"));
            const resources::CatalogPlanRequest request{std::move(p.id), std::move(p.kind),
                                                        std::move(project_id),
                                                        std::move(version_id), std::move(minecraft)};
            VARUNO_TRY(item, plan_resource_body(p.core, request));
            return to_json_text(resources::public_view(item));
        },
        !kBlocking);
    d.add(
        "install_resource",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(plan_id, c.args.text("planId"));
            VARUNO_TRY(accepted, c.args.flag("accepted"));
            VARUNO_TRY(job_id, install_planned_resource(core, plan_id, accepted));
            return to_json_text(job_id);
        },
        kBlocking);
    add_pack_command(d, "archive_resource", [](PackCall p) -> CommandResult {
        VARUNO_TRY(accepted, p.c.args.flag("accepted"));
        VARUNO_TRY(name, p.c.args.text("name"));
        return answer(archive_resource_body(p.core, p.id, p.kind, name, accepted));
    });
    add_pack_command(d, "resource_archives", [](PackCall p) -> CommandResult {
        VARUNO_TRY(records, resource_archives_body(p.core, p.id, p.kind));
        return to_json_text(records);
    });
    add_pack_command(d, "restore_resource", [](PackCall p) -> CommandResult {
        VARUNO_TRY(accepted, p.c.args.flag("accepted"));
        VARUNO_TRY(key, p.c.args.text("key"));
        return answer(restore_resource_body(p.core, p.id, p.kind, key, accepted));
    });
    add_pack_command(d, "choose_resource", [](PackCall p) -> CommandResult {
        VARUNO_TRY(item, choose_resource_body(p.core, p.c.app(), p.id, p.kind));
        if (!item) return null_json();
        return to_json_text(resources::public_view(*item));
    });
    add_pack_command(d, "toggle_resource", [](PackCall p) -> CommandResult {
        VARUNO_TRY(name, p.c.args.text("name"));
        return answer(toggle_resource_body(p.core, p.id, p.kind, name));
    });
    d.add(
        "resource_pack_selection",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(order, read_pack_order(*core, id));
            return to_json_text(order);
        },
        kBlocking);
    d.add(
        "apply_resource_pack_selection",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(revision, c.args.text("revision"));
            VARUNO_TRY(order, c.args.list<std::string>("order"));
            return answer(apply_pack_order_body(*core, id, revision, order, confirmed));
        },
        kBlocking);
}

}  // namespace varuno::app
