#include "base/side_work.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "base/runtime.hpp"

namespace varuno::base {

struct SideWork::State {
    struct Entry {
        bool begun = false;
        bool done = false;
        std::thread::id runner{};
        std::function<void()> stop{};
        std::thread thread{};
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stopping{false};
    std::map<std::uint64_t, Entry> entries;
    std::uint64_t next = 0;

    // The task's entry is begun on this thread; false when it was dropped.
    bool begin(std::uint64_t id) {
        std::lock_guard lock(mutex);
        auto found = entries.find(id);
        if (found == entries.end()) return false;
        found->second.begun = true;
        found->second.runner = std::this_thread::get_id();
        return true;
    }
    void end(std::uint64_t id, bool keep_thread) {
        std::lock_guard lock(mutex);
        auto found = entries.find(id);
        if (found != entries.end()) {
            if (keep_thread)
                found->second.done = true;  // joined by the next spawn or the owner's end
            else
                entries.erase(found);
        }
        changed.notify_all();
    }
    // The threads of ended tasks, taken out to be joined; the lock is held.
    std::vector<std::thread> take_ended_threads() {
        std::vector<std::thread> ended;
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.done && it->second.thread.joinable()) {
                ended.push_back(std::move(it->second.thread));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        return ended;
    }
};

namespace {

void join_all(std::vector<std::thread>& threads) {
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

}  // namespace

SideWork::SideWork() : state_(std::make_shared<State>()) {}

SideWork::~SideWork() { stop_and_wait(); }

void SideWork::spawn_blocking(std::move_only_function<void(const std::atomic<bool>& stopping)> task) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping.load()) return;
        id = state_->next++;
        state_->entries.emplace(id, State::Entry{});
    }
    shared_runtime().spawn_blocking([state = state_, id, task = std::move(task)]() mutable {
        if (!state->begin(id)) return;
        struct Ender {
            State& state;
            std::uint64_t id;
            ~Ender() { state.end(id, false); }
        } ender{*state, id};
        task(state->stopping);
    });
}

bool SideWork::spawn_thread(std::move_only_function<void()> task, std::function<void()> stop) {
    std::vector<std::thread> ended;
    bool started = false;
    {
        std::lock_guard lock(state_->mutex);
        ended = state_->take_ended_threads();
        if (!state_->stopping.load()) {
            const std::uint64_t id = state_->next++;
            State::Entry& entry = state_->entries[id];
            entry.stop = std::move(stop);
            try {
                // Begun here, under the lock: the owner's end sees it running from the start.
                entry.thread = std::thread([state = state_, id, task = std::move(task)]() mutable {
                    struct Ender {
                        State& state;
                        std::uint64_t id;
                        ~Ender() { state.end(id, true); }
                    } ender{*state, id};
                    task();
                });
                entry.begun = true;
                entry.runner = entry.thread.get_id();
                started = true;
            } catch (const std::system_error&) {
                state_->entries.erase(id);
            }
        }
    }
    join_all(ended);
    return started;
}

void SideWork::stop_and_wait() {
    State& state = *state_;
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
        for (auto it = state.entries.begin(); it != state.entries.end();) {
            if (!it->second.begun) {
                it = state.entries.erase(it);  // its pool task finds nothing and returns
                continue;
            }
            if (!it->second.done && it->second.stop) stops.push_back(std::move(it->second.stop));
            ++it;
        }
    }
    for (auto& stop : stops) stop();
    const auto self = std::this_thread::get_id();
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock, [&] {
            for (const auto& [id, entry] : state.entries)
                if (!entry.done && entry.runner != self) return false;
            return true;
        });
        for (auto& [id, entry] : state.entries)
            if (entry.thread.joinable()) threads.push_back(std::move(entry.thread));
        state.entries.clear();
    }
    join_all(threads);
}

void EndMark::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    raised_.notify_all();
}

bool EndMark::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool EndMark::wait_for(std::chrono::milliseconds most) const {
    std::unique_lock lock(mutex_);
    return raised_.wait_for(lock, most, [this] { return set_; });
}

}  // namespace varuno::base
