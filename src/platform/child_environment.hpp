#pragma once
// Variables meant only for the web view's processes (their allocator's and script engine's
// settings). They are set in this process, whose environment WebKit's processes inherit, and
// kept out of every process this program starts itself: the game, servers, Java probes, the
// desktop's handlers and a restart get the environment the program was started with.

#include <span>
#include <string>
#include <vector>

namespace varuno::platform {

struct EnvironmentVariable {
    const char* name;
    const char* value;
};

// Sets each variable that is not set already (the user's own value stays, and our children keep
// getting it). Call once, before any other thread starts.
void set_for_web_view_only(std::span<const EnvironmentVariable> variables);

// The names set by the call above.
std::span<const std::string> web_view_only_names();

// This process's environment without those names: "KEY=value" entries of `environ`, ended by a
// null pointer, valid while nothing changes the environment.
std::vector<char*> own_children_environment();

}  // namespace varuno::platform
