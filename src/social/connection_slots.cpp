#include "social/connection_slots.hpp"

namespace varuno::social {

ConnectionSlots::ConnectionSlots(std::size_t total, std::size_t for_strangers)
    : total_(Permits::create(total)), strangers_(Permits::create(for_strangers)) {}

ConnectionSlots::SourceHeld::~SourceHeld() {
    if (!sources_) return;  // moved from
    std::lock_guard lock(sources_->mutex);
    auto it = sources_->held.find(source_);
    if (it != sources_->held.end() && it->second.serial == serial_) sources_->held.erase(it);
}

std::optional<ConnectionSlots::Slot> ConnectionSlots::take(bool is_friend,
                                                           const std::string& source,
                                                           std::function<bool()> ended) {
    if (is_friend) {
        auto total = total_->try_take();
        if (!total) return std::nullopt;
        return Slot{std::move(*total), std::nullopt, std::nullopt};
    }
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(sources_->mutex);
        auto [it, fresh] = sources_->held.try_emplace(source);
        if (!fresh && !(it->second.ended && it->second.ended())) return std::nullopt;
        it->second = Holder{serial = ++sources_->taken, std::move(ended)};
    }
    // From here on, a refusal gives the address back with `held`.
    SourceHeld held(sources_, source, serial);
    auto stranger = strangers_->try_take();
    if (!stranger) return std::nullopt;
    auto total = total_->try_take();
    if (!total) return std::nullopt;  // the stranger's share goes back with `stranger`
    return Slot{std::move(*total), std::move(stranger), std::move(held)};
}

}  // namespace varuno::social
