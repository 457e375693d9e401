#pragma once
// How the inbound connections share their slots: a friend takes any free one; everybody else
// (not listed, or listed but not a friend) shares a few, one source address (`quic::source_of`)
// holding at most one of those at a time, so that a stranger can still ask to be friends but
// neither strangers nor one busy stranger shut anybody out. The address is the one a finished
// handshake proved. It is held while its connection is open: once that has ended (the peer had
// its answer and closed it), the address's next connection is served even if the last one's
// handler has not yet given back its slot.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "social/state.hpp"

namespace varuno::social {

class ConnectionSlots {
    // Each held address: which take holds it, and whether that one's connection has ended.
    struct Holder {
        std::uint64_t serial = 0;
        std::function<bool()> ended;
    };
    struct Sources {
        std::mutex mutex;
        std::uint64_t taken = 0;
        std::map<std::string, Holder> held;
    };

  public:
    ConnectionSlots(std::size_t total, std::size_t for_strangers);

    // A stranger's source address, held with its slot.
    class SourceHeld {
      public:
        SourceHeld(std::shared_ptr<Sources> sources, std::string source, std::uint64_t serial)
            : sources_(std::move(sources)), source_(std::move(source)), serial_(serial) {}
        SourceHeld(SourceHeld&&) noexcept = default;
        SourceHeld(const SourceHeld&) = delete;
        ~SourceHeld();

      private:
        std::shared_ptr<Sources> sources_;
        std::string source_;
        std::uint64_t serial_;
    };
    // Held while its connection is served; released with it.
    struct Slot {
        Permits::Held total;
        std::optional<Permits::Held> stranger;
        std::optional<SourceHeld> source;
    };
    // None when no slot is free for this peer. `ended`: whether the connection it is for has
    // ended; never, when not given.
    std::optional<Slot> take(bool is_friend, const std::string& source,
                             std::function<bool()> ended = {});

  private:
    std::shared_ptr<Permits> total_;
    std::shared_ptr<Permits> strangers_;
    std::shared_ptr<Sources> sources_ = std::make_shared<Sources>();
};

}  // namespace varuno::social
