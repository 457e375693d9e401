#pragma once
// Everything live about friends while the launcher runs, behind the feature's one lock, and
// what the friends tasks need from the rest of the launcher.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/permit_lock.hpp"
#include "platform/secrets.hpp"
#include "quic/endpoint.hpp"
#include "social/identity.hpp"
#include "social/messages.hpp"
#include "processes/run_records.hpp"
#include "social/records.hpp"
#include "storage/database.hpp"

namespace varuno::social {

using MonotonicClock = std::chrono::steady_clock;

inline constexpr std::string_view kLanHostUnsupported =
    "Minecraft LAN 호스팅의 프로세스 확인은 Windows에서 지원합니다.";
inline constexpr std::size_t kRelayPermits = 4;

// A watched boolean: `wait` returns once it is true or its sender is gone.
class StopSignal {
    struct Cell {
        std::mutex mutex;
        std::condition_variable changed;
        bool value = false;
        bool sender_gone = false;
    };

  public:
    class Receiver {
      public:
        bool stopped() const {
            std::lock_guard lock(cell_->mutex);
            return cell_->value;
        }
        // True when stopped or the sender went away; false at the deadline.
        bool wait_until(MonotonicClock::time_point deadline) const {
            std::unique_lock lock(cell_->mutex);
            return cell_->changed.wait_until(lock, deadline,
                                             [&] { return cell_->value || cell_->sender_gone; });
        }

      private:
        friend class StopSignal;
        explicit Receiver(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}
        std::shared_ptr<Cell> cell_;
    };

    StopSignal() : cell_(std::make_shared<Cell>()) {}
    ~StopSignal() {
        if (!cell_) return;
        std::lock_guard lock(cell_->mutex);
        cell_->sender_gone = true;
        cell_->changed.notify_all();
    }
    StopSignal(StopSignal&&) = default;
    StopSignal& operator=(StopSignal&&) = default;

    void send(bool value) {
        std::lock_guard lock(cell_->mutex);
        cell_->value = value;
        cell_->changed.notify_all();
    }
    bool has_listeners() const { return cell_.use_count() > 1; }
    Receiver subscribe() const { return Receiver(cell_); }

  private:
    std::shared_ptr<Cell> cell_;
};

// A counting semaphore that is only ever tried; a taken permit returns when dropped.
class Permits : public std::enable_shared_from_this<Permits> {
  public:
    class Held {
      public:
        Held() = default;
        ~Held() {
            if (owner_) owner_->free_.fetch_add(1);
        }
        Held(Held&& other) noexcept : owner_(std::move(other.owner_)) {}
        Held(const Held&) = delete;

      private:
        friend class Permits;
        explicit Held(std::shared_ptr<Permits> owner) : owner_(std::move(owner)) {}
        std::shared_ptr<Permits> owner_;
    };
    static std::shared_ptr<Permits> create(std::size_t count) {
        auto p = std::shared_ptr<Permits>(new Permits());
        p->free_ = static_cast<long>(count);
        return p;
    }
    std::size_t free_count() const { return static_cast<std::size_t>(free_.load()); }
    std::optional<Held> try_take() {
        long n = free_.load();
        while (n > 0)
            if (free_.compare_exchange_weak(n, n - 1)) return Held(shared_from_this());
        return std::nullopt;
    }

  private:
    Permits() = default;
    std::atomic<long> free_{0};
};

struct LivePeer {
    std::optional<Presence> presence;
    MonotonicClock::time_point seen_at;
    unsigned __int128 rtt_ms = 0;
    std::optional<Offer> offer;
};

struct HostedInvite {
    Game game;
    Token token;
    std::string run_id;
    MonotonicClock::time_point expires_at;
    StopSignal stop;
    std::shared_ptr<Permits> permits = Permits::create(kRelayPermits);
    std::uint16_t lan_port = 0;
};

struct JoinedWorld {
    std::string instance_id;
    SocketAddress listen_address;
    StopSignal stop;
};

struct CodeToken {
    Token token;
    MonotonicClock::time_point expires;
};

struct DirectConnection {
    std::optional<SocketAddress> advertised;
    std::shared_ptr<quic::Endpoint> endpoint;
    std::optional<CodeToken> code;
};

struct SocialState {
    std::unordered_map<NodeId, LivePeer, NodeIdHash> live;
    std::unordered_map<NodeId, HostedInvite, NodeIdHash> hosted;
    std::unordered_map<NodeId, JoinedWorld, NodeIdHash> joined;
    std::optional<DirectConnection> direct;
};

// The launcher's game processes by run id, behind their own mutex.
struct GameProcesses {
    std::mutex* mutex = nullptr;
    const std::map<std::string, processes::RunMatch>* runs = nullptr;
};

// What the friends tasks take from the launcher. The launcher owns one for as long as it runs;
// the accept task and the per-connection tasks hold it only weakly.
struct SocialHost {
    storage::StoragePaths paths;
    const platform::SecretStore* secrets = nullptr;
    RunningGames running;
    // This PC's addresses that may go into this launcher's own address (the endpoint's port is
    // put on them); tests give only loopback.
    std::function<std::vector<boost::asio::ip::address>()> interfaces;
    GameProcesses processes;
    // Where the hosting game process serves its world to LAN. Empty where the platform cannot
    // check that process (Linux): every invitation is then refused before anything is looked at.
    std::function<Result<SocketAddress>(const processes::RunMatch& game, std::uint16_t lan_port)>
        lan_host;
    // The monotonic clock; tests move it.
    std::function<MonotonicClock::time_point()> clock;
    MonotonicClock::time_point now() const { return clock ? clock() : MonotonicClock::now(); }

    std::shared_ptr<base::PermitLock> lock = base::PermitLock::create();
    SocialState state;

    SocialHost() = default;
    SocialHost(const SocialHost&) = delete;
    SocialHost& operator=(const SocialHost&) = delete;
    // The accept task holds the endpoint too: closing it is what ends that task.
    ~SocialHost() {
        if (state.direct) state.direct->endpoint->close();
    }
};

// The state through the held lock; the permit returns when this is dropped.
class SocialGuard {
  public:
    SocialState* operator->() { return &host_->state; }
    SocialState& operator*() { return host_->state; }

  private:
    friend SocialGuard lock_social_state(SocialHost& host);
    SocialGuard(SocialHost& host, base::Permit permit) : host_(&host), permit_(std::move(permit)) {}
    SocialHost* host_;
    base::Permit permit_;
};

// Waits on the calling thread for the lock (never the GTK main thread).
SocialGuard lock_social_state(SocialHost& host);

// Remove the entry of `id`, telling its relays or joined-world task to end.
void cancel_sent_invitation(SocialState& state, const NodeId& id);
void cancel_joined_world(SocialState& state, const NodeId& id);

// This launcher's address while the direct connection is on.
Result<Address> own_address(const SocialHost& host, const DirectConnection& direct);

inline constexpr auto kCodeLifetime = std::chrono::seconds(300);

// A new friend code: its token replaces any earlier one and lasts kCodeLifetime. The caller
// holds the lock.
Result<std::string> issue_friend_code(const SocialHost& host, SocialState& state);

}  // namespace varuno::social
