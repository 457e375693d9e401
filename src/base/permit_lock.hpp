#pragma once
// A lock with a single permit, handed out as an owned, movable Permit that releases it when
// destroyed. It can be tried without waiting, waited for on the calling thread, or waited for
// asynchronously; waiters are served in the order they asked. The lock lives in a shared_ptr
// so that a permit moved into detached work keeps it alive.

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace varuno::base {

class PermitLock;

class Permit {
  public:
    Permit() = default;
    ~Permit() { release(); }
    Permit(Permit&& other) noexcept : lock_(std::move(other.lock_)) {}
    Permit& operator=(Permit&& other) noexcept {
        if (this != &other) {
            release();
            lock_ = std::move(other.lock_);
        }
        return *this;
    }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;

    // Gives the permit back early; a released or moved-from permit holds nothing.
    void release();
    bool held() const { return lock_ != nullptr; }
    explicit operator bool() const { return held(); }

  private:
    friend class PermitLock;
    explicit Permit(std::shared_ptr<PermitLock> lock) : lock_(std::move(lock)) {}
    std::shared_ptr<PermitLock> lock_;
};

class PermitLock : public std::enable_shared_from_this<PermitLock> {
    struct Tag {};

  public:
    static std::shared_ptr<PermitLock> create() { return std::make_shared<PermitLock>(Tag{}); }
    explicit PermitLock(Tag) {}
    PermitLock(const PermitLock&) = delete;
    PermitLock& operator=(const PermitLock&) = delete;

    // The permit when it is free right now, else nothing.
    std::optional<Permit> try_acquire();

    // Waits on the calling thread. Never call this where waiting is not allowed (the GTK main
    // thread, a runtime worker that other work depends on).
    Permit acquire();

    // Completes with `void(Permit)` once the permit is this caller's. The handler runs on its
    // associated executor (posted, never inside this call).
    template <class Token>
    auto async_acquire(Token&& token) {
        return boost::asio::async_initiate<Token, void(Permit)>(
            [self = shared_from_this()](auto handler) {
                auto executor = boost::asio::get_associated_executor(handler);
                self->enqueue([executor, handler = std::move(handler)](Permit permit) mutable {
                    boost::asio::post(executor, [handler = std::move(handler),
                                                 permit = std::move(permit)]() mutable {
                        std::move(handler)(std::move(permit));
                    });
                });
            },
            token);
    }

    bool is_held() const;

  private:
    friend class Permit;
    using Waiter = std::move_only_function<void(Permit)>;

    // Gives the permit to `waiter` now when free, else when its turn comes.
    void enqueue(Waiter waiter);
    void release_one();

    mutable std::mutex mutex_;
    bool held_ = false;
    std::deque<Waiter> waiters_;
};

}  // namespace varuno::base
