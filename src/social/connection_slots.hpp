#pragma once
// How the inbound connections share their slots: a friend takes any free one; everybody else
// (not listed, or listed but not a friend) shares a few, one source address (`quic::source_of`)
// holding at most one of those at a time, so that a stranger can still ask to be friends but
// neither strangers nor one busy stranger shut anybody out. The address is the one a finished
// handshake proved.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "social/state.hpp"

namespace varuno::social {

class ConnectionSlots {
    struct Sources {
        std::mutex mutex;
        std::set<std::string> held;
    };

  public:
    ConnectionSlots(std::size_t total, std::size_t for_strangers);

    // A stranger's source address, held with its slot.
    class SourceHeld {
      public:
        SourceHeld(std::shared_ptr<Sources> sources, std::string source)
            : sources_(std::move(sources)), source_(std::move(source)) {}
        SourceHeld(SourceHeld&&) noexcept = default;
        SourceHeld(const SourceHeld&) = delete;
        ~SourceHeld();

      private:
        std::shared_ptr<Sources> sources_;
        std::string source_;
    };
    // Held while its connection is served; released with it.
    struct Slot {
        Permits::Held total;
        std::optional<Permits::Held> stranger;
        std::optional<SourceHeld> source;
    };
    // None when no slot is free for this peer.
    std::optional<Slot> take(bool is_friend, const std::string& source);

  private:
    std::shared_ptr<Permits> total_;
    std::shared_ptr<Permits> strangers_;
    std::shared_ptr<Sources> sources_ = std::make_shared<Sources>();
};

}  // namespace varuno::social
