#include "base/permit_lock.hpp"

#include <future>

namespace varuno::base {

void Permit::release() {
    if (auto lock = std::move(lock_)) lock->release_one();
}

std::optional<Permit> PermitLock::try_acquire() {
    std::lock_guard lock(mutex_);
    if (held_) return std::nullopt;
    held_ = true;
    return Permit(shared_from_this());
}

Permit PermitLock::acquire() {
    std::promise<Permit> promise;
    auto future = promise.get_future();
    enqueue([&promise](Permit permit) { promise.set_value(std::move(permit)); });
    return future.get();
}

bool PermitLock::is_held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void PermitLock::enqueue(Waiter waiter) {
    {
        std::lock_guard lock(mutex_);
        if (held_) {
            waiters_.push_back(std::move(waiter));
            return;
        }
        held_ = true;
    }
    waiter(Permit(shared_from_this()));
}

void PermitLock::release_one() {
    Waiter next;
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        // The permit passes straight to the oldest waiter; it is never free in between, so a
        // try_acquire cannot jump the queue.
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    next(Permit(shared_from_this()));
}

}  // namespace varuno::base
