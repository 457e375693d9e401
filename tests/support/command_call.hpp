#pragma once
// Calling a command the way the page does and waiting for its answer, which a task command
// gives later from a runtime thread.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"

namespace varuno::testing {

inline app::Reply call_command(app::Dispatcher& dispatcher, const std::string& name, nlohmann::json args) {
    auto promise = std::make_shared<std::promise<app::Reply>>();
    auto answer = promise->get_future();
    EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), nullptr,
                                    [promise](app::Reply r) { promise->set_value(std::move(r)); }));
    return answer.get();
}

}  // namespace varuno::testing

namespace varuno::testing {

// The answer of a command that must succeed, parsed; null after a recorded failure.
inline nlohmann::json command_answer(app::Dispatcher& dispatcher, const std::string& name,
                                     nlohmann::json args) {
    auto reply = call_command(dispatcher, name, std::move(args));
    EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
    return reply.ok ? nlohmann::json::parse(reply.json) : nlohmann::json();
}

// The sentence of a command that must fail; empty after a recorded success.
inline std::string command_refusal(app::Dispatcher& dispatcher, const std::string& name,
                                   nlohmann::json args) {
    auto reply = call_command(dispatcher, name, std::move(args));
    EXPECT_FALSE(reply.ok) << name;
    return reply.ok ? "" : nlohmann::json::parse(reply.json).get<std::string>();
}

}  // namespace varuno::testing
