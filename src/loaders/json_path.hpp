#pragma once
// Reading members of outside JSON documents where any step may be missing or of another type.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace varuno::loaders {

// The member at a path of names; null where a step is missing or not an object.
inline const nlohmann::json& json_at(const nlohmann::json& value, std::initializer_list<const char*> path) {
    static const nlohmann::json null_value = nullptr;
    const nlohmann::json* node = &value;
    for (const char* name : path) {
        if (!node->is_object()) return null_value;
        auto it = node->find(name);
        if (it == node->end()) return null_value;
        node = &*it;
    }
    return *node;
}

// The pieces between every `at`, empty ones kept.
inline std::vector<std::string_view> split_at(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

}  // namespace varuno::loaders
