/*
 * Opens, samples and ends the single monitoring session kept in Core's slot. Starting puts a new
 * token in the slot, and sampling and stopping act only for the token found there. A sample picks
 * the tracked runs of the session's instance, reads their processes, and leaves its result, time
 * and keys in the session for the next call.
 */
#include "app/game_monitor.hpp"

#include <chrono>
#include <memory>

#include "app/core.hpp"
#include "instances/instance_store.hpp"
#include "platform/random.hpp"

namespace varuno::app {

namespace {

struct Tracked {
    std::string job_id;
    ProcessKey key;
};

// Copies the whole map under its lock and filters the copy, so the lock is not held while the list
// is built.
std::vector<Tracked> tracked_of(Core& core, std::string_view instance_id) {
    std::map<std::string, processes::RunMatch> table;
    {
        std::lock_guard lock(core.monitor_sessions.mutex);
        table = core.monitor_sessions.value;
    }
    std::vector<Tracked> selected;
    for (const auto& [job, match] : table)
        if (match.instance == instance_id) selected.push_back({job, {match.pid, match.started}});
    return selected;
}

}  // namespace

Result<std::string> start_monitor_session(Core& core, std::string_view instance_id) {
    // Checked before the slot is touched: an instance that fails to load leaves the current
    // session running.
    VARUNO_CHECK(instances::load_instance(core.storage, instance_id));
    auto session = std::make_shared<MonitorSession>();
    session->token = platform::new_uuid_v4();
    session->instance_id = std::string(instance_id);
    // Declared outside the locked block so that a replaced session, if this was its last
    // reference, is destroyed after the slot's mutex is released.
    std::shared_ptr<MonitorSession> dropped;
    {
        std::lock_guard lock(core.monitor_slot.mutex);
        dropped = std::exchange(core.monitor_slot.value, session);
    }
    return session->token;
}

Result<std::vector<GameSample>> sample_monitor_session(Core& core, std::string_view token) {
    std::shared_ptr<MonitorSession> session = core.monitor_slot.copy();
    if (!session) return fail(sentence::monitor_off);
    if (session->token != token) return fail(sentence::monitor_replaced);

    std::lock_guard work(session->work);
    const auto now = core.clock->now();
    // Only a computed sample moves last_sample: with calls every 0.4 s after one, those at 0.4 and
    // 0.8 get the cached list and the one at 1.2 reads again.
    if (session->last_sample) {
        const auto since = std::chrono::duration<float>(now - *session->last_sample).count();
        if (since < kMonitorSampleSeconds) return session->cached;
    }

    const auto selected = tracked_of(core, session->instance_id);
    if (selected.empty()) {
        // With nothing tracked, a fresh reader drops whatever the old one had gathered.
        session->reader = platform::ProcessReader();
    } else {
        std::vector<pid_t> pids;
        for (const auto& entry : selected) pids.push_back(static_cast<pid_t>(entry.key.pid));
        session->reader.refresh(pids);
    }

    std::vector<ProcessEntry> table;
    // A process the reader does not find gets no row. The start time is the one just read, while
    // the key keeps the tracked one.
    for (const auto& entry : selected) {
        if (const auto* read = session->reader.find(static_cast<pid_t>(entry.key.pid)))
            table.push_back({entry.key.pid, read->start_time, read->memory_bytes, read->cpu_usage,
                             read->run_time});
    }
    std::vector<ProcessKey> kept;
    for (const auto& entry : selected) kept.push_back(entry.key);
    SampleState state{table, session->last_sample.has_value(), session->previous,
                      static_cast<float>(platform::available_cpu_count().value_or(1))};
    std::vector<GameSample> samples;
    for (const auto& entry : selected)
        if (auto sample = sample_game_process(state, entry.job_id, entry.key))
            samples.push_back(std::move(*sample));

    // Replaced only after the loop, since the state above is built from the previous sample's
    // keys.
    session->previous = std::move(kept);
    session->last_sample = now;
    session->cached = samples;
    return samples;
}

void stop_monitor_session(Core& core, std::string_view token) {
    // Declared before the lock, so it is destroyed after the lock is released.
    std::shared_ptr<MonitorSession> dropped;
    std::lock_guard lock(core.monitor_slot.mutex);
    if (core.monitor_slot.value && core.monitor_slot.value->token == token)
        dropped = std::move(core.monitor_slot.value);
    // A session dropped here may still be sampled; the sample's own reference keeps it alive.
}

}  // namespace varuno::app
