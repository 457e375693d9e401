#pragma once
// An instance stored and prepared (or played) through the dispatcher's `install_instance`, as the
// window asks for it, waited for until its job ends (and its game, if any, has exited).

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "downloads/job.hpp"
#include "instances/instance_store.hpp"

namespace varuno::testing {

// The ended job, none when the command was refused or the job did not end within a minute.
inline std::optional<downloads::Job> prepare_through_dispatcher(const std::shared_ptr<app::Core>& core,
                                                                const instances::Instance& instance,
                                                                bool launch = false) {
    if (!instances::upsert_instance(core->storage, instance)) return std::nullopt;
    std::filesystem::create_directories(core->data_root() / "instances" / instance.id / "minecraft");
    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    dispatcher.set_core(core);
    std::promise<app::Reply> answered;
    if (!dispatcher.dispatch("install_instance", {{"id", instance.id}, {"launch", launch}}, nullptr,
                             [&](app::Reply r) { answered.set_value(r); }))
        return std::nullopt;
    auto reply = answered.get_future().get();
    EXPECT_TRUE(reply.ok) << reply.json;
    std::optional<downloads::Job> job;
    if (reply.ok) {
        const std::string job_id = nlohmann::json::parse(reply.json)["id"];
        for (int n = 0; n < 6000; ++n) {
            job = core->downloads->find_job(job_id);
            if (job && !downloads::is_active_status(job->status) && job->phase != downloads::phase::game_running)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    dispatcher.set_core(nullptr);
    if (job && downloads::is_active_status(job->status)) return std::nullopt;
    return job;
}

}  // namespace varuno::testing
