#pragma once
// Record documents: a record type declares its name and its members once, and writing,
// reading (from JSON text or from a generic value) and the generic value follow from it.
//
//   struct Job {
//       std::string id;
//       std::optional<FailureHint> failure_hint;
//       static constexpr std::string_view record_name = "Job";
//       static constexpr auto fields() {
//           return std::make_tuple(record::field("id", &Job::id),
//                                  record::omit_none("failure_hint", &Job::failure_hint));
//       }
//   };
//
// Optional extras inside the record: `static constexpr bool all_defaulted = true;` (every
// absent member keeps the value of a default-constructed record) and
// `static constexpr bool closed = true;` (unknown members are refused instead of ignored).
//
// Unit enumerations specialise `enum_words`; tagged enumerations are a std::variant of
// records, each naming its `word`, with `tagged_enum` specialised for the variant:
//
//   template <> struct record::enum_words<FailureHint> {
//       static constexpr std::string_view name = "FailureHint";
//       static constexpr std::array<std::pair<FailureHint, std::string_view>, 1> words{
//           {{FailureHint::select_account, "select_account"}}};
//   };
//   using Action = std::variant<Start, Stop>;   // Start::word == "start", ...
//   template <> struct record::tagged_enum<Action> {
//       static constexpr std::string_view name = "Action";
//       static constexpr std::string_view tag = "kind";
//   };
//
// A record is read from an object or from an array holding the member values in declared
// order; a record with a `rest` member reads only from an object.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_text.hpp"
#include "base/record_read.hpp"
#include "base/record_traits.hpp"
#include "base/record_write.hpp"
#include "base/result.hpp"

namespace varuno::record {

// ---------------------------------------------------------------------------------------
// Declaring members

// Required; when M is std::optional, optional (none written as null, absent or null read as none).
template <class C, class M>
constexpr auto field(std::string_view name, M C::*member) {
    return Field<C, M>{name, member,
                       detail::is_optional<M>::value ? Presence::optional : Presence::required};
}

// Optional, and left out of the document when none.
template <class C, class M>
constexpr auto omit_none(std::string_view name, std::optional<M> C::*member) {
    return Field<C, std::optional<M>>{name, member, Presence::omit_none};
}

// Absent: the value a default-constructed record holds.
template <class C, class M>
constexpr auto defaulted(std::string_view name, M C::*member) {
    return Field<C, M>{name, member, Presence::defaulted};
}

// Collects the members no field names, in document order, and writes them back after the
// declared ones, so a record known only in part keeps everything.
template <class C>
constexpr auto rest(nlohmann::ordered_json C::*member) {
    return Rest<C>{member};
}

// ---------------------------------------------------------------------------------------
// Writing and reading

// Appends the compact JSON text: members in declared order, no white space.
template <class T>
void write(const T& value, std::string& out) {
    detail::write_value(out, value);
}

template <class T>
std::string write(const T& value) {
    std::string out;
    out.reserve(128);
    detail::write_value(out, value);
    return out;
}

// The generic value; its objects keep their keys in ascending byte order.
template <class T>
nlohmann::json to_value(const T& value) {
    return detail::value_of(value);
}

// A text this program has just written itself (a record's `write`, a value's dump) as a value
// whose objects keep the text's member order. Outside text never comes here: it goes through
// `read` and its nesting limit.
nlohmann::ordered_json ordered_value_of_own_text(std::string_view text);

// Failure messages end with " at line L column C".
template <class T>
Result<T> read(std::string_view text) {
    auto src = detail::text_source(text);
    return detail::read_from<T>(*src);
}

// The same rules and messages as reading text, without positions.
template <class T>
Result<T> read_value(const nlohmann::json& value) {
    auto src = detail::value_source(value);
    return detail::read_from<T>(*src);
}

template <class T, class J>
requires std::is_same_v<J, nlohmann::ordered_json> Result<T> read_value(const J& value) {
    auto src = detail::value_source(value);
    return detail::read_from<T>(*src);
}

// Points in time the launcher stamps: RFC 3339 in UTC, "2025-03-01T09:15:00.250+00:00"; the
// fraction only when not zero, in 3, 6 or 9 digits, the fewest that are exact.
std::string format_time(std::chrono::system_clock::time_point time);

// Reads RFC 3339 text with any offset ("Z" or "+HH:MM"); none when it is not such text.
std::optional<std::chrono::system_clock::time_point> parse_time(std::string_view text);

}  // namespace varuno::record
