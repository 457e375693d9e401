/*
 * Remembers which variables were added to this process's environment, so that the list made for
 * child processes can leave them out. set_for_web_view_only fills the shared name list, and
 * own_children_environment filters `environ` against it at each call.
 */
#include "platform/child_environment.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace varuno::platform {

namespace {

// Written once at start, before other threads; only read afterwards.
std::vector<std::string>& added_names() {
    static std::vector<std::string> names;
    return names;
}

bool is_added(std::string_view entry) {
    // The "=" must come right after the name: an added "FOO" matches "FOO=1" but not "FOOBAR=1".
    for (const std::string& name : added_names())
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return true;
    return false;
}

}  // namespace

void set_for_web_view_only(std::span<const EnvironmentVariable> variables) {
    for (const EnvironmentVariable& variable : variables) {
        if (std::getenv(variable.name)) continue;
        // Recorded only once setenv worked, so the list names just what this call added.
        if (::setenv(variable.name, variable.value, 0) == 0) added_names().emplace_back(variable.name);
    }
}

std::span<const std::string> web_view_only_names() { return added_names(); }

std::vector<char*> own_children_environment() {
    std::vector<char*> entries;
    for (char** at = environ; at && *at; ++at)
        if (!is_added(*at)) entries.push_back(*at);
    entries.push_back(nullptr);
    return entries;
}

}  // namespace varuno::platform
