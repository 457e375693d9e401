#include "servers/registry.hpp"

#include <array>
#include <string_view>

namespace varuno::servers {

namespace {
constexpr std::array<std::string_view, 5> kActiveStates = {"queued", "installing", "starting", "running",
                                                            "stopping"};
}

void ServerRegistry::set_state(const std::string& server_id, std::string state) {
    std::lock_guard lock(states_mutex_);
    states_[server_id] = std::move(state);
}

std::map<std::string, std::string> ServerRegistry::states() const {
    std::lock_guard lock(states_mutex_);
    return states_;
}

bool ServerRegistry::any_server_active() const {
    std::lock_guard lock(states_mutex_);
    for (const auto& [id, state] : states_)
        for (auto active : kActiveStates)
            if (state == active) return true;
    return false;
}

}  // namespace varuno::servers
