#pragma once
// Reading members of outside JSON documents, where any step may be missing or of another type.
// One lookup serves the generic and the ordered values.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace varuno::base {

// The member `name` of an object; nullptr when the value is no object or lacks it.
template <class Json>
const Json* json_member(const Json& value, std::string_view name) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
}

// The member at a path of names; a null value where a step is missing or not an object.
template <class Json>
const Json& json_at(const Json& value, std::initializer_list<std::string_view> path) {
    static const Json null_value;
    const Json* node = &value;
    for (std::string_view name : path)
        if (!(node = json_member(*node, name))) return null_value;
    return *node;
}

// The member as text; nullptr when it is absent or no string.
template <class Json>
const std::string* json_text_member(const Json& value, std::string_view name) {
    const Json* found = json_member(value, name);
    return found && found->is_string() ? &found->template get_ref<const std::string&>() : nullptr;
}

// Whether the value is a text equal to `text`.
template <class Json>
bool json_text_equals(const Json& value, std::string_view text) {
    return value.is_string() && value.template get_ref<const std::string&>() == text;
}

}  // namespace varuno::base
