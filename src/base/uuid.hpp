#pragma once
// Reading UUIDs that arrive as text (record ids, command arguments).

#include <array>
#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace varuno::base {

using Uuid = std::array<std::uint8_t, 16>;

// The UUID in one of its usual text forms: 32 hexadecimal digits, the hyphenated 8-4-4-4-12 form,
// that form in braces, or that form after "urn:uuid:" (the plain digits take neither); digits in
// either case. Anything else fails
// with the parser's English text saying what is wrong.
Result<Uuid> parse_uuid(std::string_view text);

// Whether `name` is `prefix`, a UUID, then `suffix`: the shape of a temporary name made from a
// fresh id, which a start-up sweep may remove.
bool is_uuid_between(std::string_view name, std::string_view prefix, std::string_view suffix);

}  // namespace varuno::base
