#pragma once
// A bounded broadcast channel: every receiver sees every value sent after it subscribed, in
// order, through its own cursor. Senders never wait for receivers; a receiver that falls more
// than `capacity` values behind loses the oldest ones and is told how many it skipped.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace varuno::base {

enum class RecvStatus {
    value,   // a value was taken
    lagged,  // values were overwritten before this receiver read them; `skipped` says how many
    empty,   // nothing new yet
    closed,  // the channel was closed and everything sent before was read
};

template <class T>
struct Received {
    RecvStatus status = RecvStatus::empty;
    std::optional<T> value;     // set for RecvStatus::value
    std::uint64_t skipped = 0;  // set for RecvStatus::lagged
};

template <class T>
class BroadcastReceiver;

template <class T>
class BroadcastChannel {
  public:
    explicit BroadcastChannel(std::size_t capacity)
        : state_(std::make_shared<State>(std::max<std::size_t>(capacity, 1))) {}
    ~BroadcastChannel() { close(); }
    BroadcastChannel(const BroadcastChannel&) = delete;
    BroadcastChannel& operator=(const BroadcastChannel&) = delete;

    // Stores the value for every current receiver; returns how many receivers there are.
    // With none it is simply dropped, which is not an error.
    std::size_t send(T value) {
        std::size_t receivers = 0;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->closed) return 0;
            receivers = state_->receivers;
            if (receivers == 0) {
                ++state_->next;  // keeps sequence numbers monotone; nothing to keep
                return 0;
            }
            state_->slots[state_->next % state_->slots.size()] = std::move(value);
            ++state_->next;
        }
        state_->ready.notify_all();
        return receivers;
    }

    BroadcastReceiver<T> subscribe() { return BroadcastReceiver<T>(state_); }

    // Receivers read what is left and then see RecvStatus::closed.
    void close() {
        {
            std::lock_guard lock(state_->mutex);
            state_->closed = true;
        }
        state_->ready.notify_all();
    }

    std::size_t capacity() const { return state_->slots.size(); }
    std::size_t receiver_count() const {
        std::lock_guard lock(state_->mutex);
        return state_->receivers;
    }

  private:
    friend class BroadcastReceiver<T>;
    struct State {
        explicit State(std::size_t capacity) : slots(capacity) {}
        mutable std::mutex mutex;
        std::condition_variable ready;
        std::vector<std::optional<T>> slots;
        std::uint64_t next = 0;  // sequence number of the next value sent
        std::size_t receivers = 0;
        bool closed = false;
    };
    std::shared_ptr<State> state_;
};

template <class T>
class BroadcastReceiver {
    using State = typename BroadcastChannel<T>::State;

  public:
    BroadcastReceiver() = default;
    ~BroadcastReceiver() { detach(); }
    BroadcastReceiver(BroadcastReceiver&& other) noexcept
        : state_(std::move(other.state_)), cursor_(other.cursor_) {}
    BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
            cursor_ = other.cursor_;
        }
        return *this;
    }
    BroadcastReceiver(const BroadcastReceiver&) = delete;
    BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

    Received<T> try_recv() {
        std::lock_guard lock(state_->mutex);
        return take_locked();
    }

    // Waits until a value, a lag report or the close arrives.
    Received<T> recv() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return cursor_ != state_->next || state_->closed; });
        return take_locked();
    }

    // Like recv, but gives RecvStatus::empty once `timeout` has passed.
    template <class Rep, class Period>
    Received<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait_for(lock, timeout,
                               [&] { return cursor_ != state_->next || state_->closed; });
        return take_locked();
    }

  private:
    friend class BroadcastChannel<T>;
    explicit BroadcastReceiver(std::shared_ptr<State> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        ++state_->receivers;
        cursor_ = state_->next;
    }

    void detach() {
        if (!state_) return;
        // Declared before the lock, so a receiver that outlived its channel frees the state
        // only after the unlock.
        auto state = std::move(state_);
        std::lock_guard lock(state->mutex);
        --state->receivers;
    }

    Received<T> take_locked() {
        Received<T> out;
        const std::uint64_t capacity = state_->slots.size();
        const std::uint64_t oldest = state_->next > capacity ? state_->next - capacity : 0;
        if (cursor_ < oldest) {
            out.status = RecvStatus::lagged;
            out.skipped = oldest - cursor_;
            cursor_ = oldest;
            return out;
        }
        if (cursor_ == state_->next) {
            out.status = state_->closed ? RecvStatus::closed : RecvStatus::empty;
            return out;
        }
        out.status = RecvStatus::value;
        out.value = state_->slots[cursor_ % capacity];
        ++cursor_;
        return out;
    }

    std::shared_ptr<State> state_;
    std::uint64_t cursor_ = 0;
};

}  // namespace varuno::base
