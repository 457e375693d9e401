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

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_text.hpp"
#include "base/result.hpp"

namespace varuno::record {

// Specialise with `name` and `words`, an array of (value, word) pairs.
template <class E>
struct enum_words {};

// Specialise for a std::variant of records with `name` and `tag` (the tag member's name).
template <class V>
struct tagged_enum {};

// Specialise for a value written as one JSON string: `expected` (what a refusal says was
// wanted), `static std::string to_text(const T&)` and
// `static std::optional<T> from_text(std::string_view)`.
template <class T>
struct text_value {};

enum class Presence {
    required,   // absent: the missing-field failure
    optional,   // std::optional: absent or null reads as none, none is written as null
    omit_none,  // like optional, but none is left out of the document
    defaulted,  // absent: the value a default-constructed record holds
};

template <class C, class M>
struct Field {
    std::string_view name;
    M C::*member;
    Presence presence;
};

template <class C>
struct Rest {
    nlohmann::ordered_json C::*member;
};

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
struct is_string_map : std::false_type {};
template <class V, class C, class A>
struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};
template <class V, class H, class E, class A>
struct is_string_map<std::unordered_map<std::string, V, H, E, A>> : std::true_type {};

template <class T>
struct is_rest : std::false_type {};
template <class C>
struct is_rest<Rest<C>> : std::true_type {};

template <class T>
constexpr bool is_json =
    std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>;

template <class T>
constexpr bool is_record = requires {
    T::record_name;
    T::fields();
};

template <class T>
constexpr bool is_unit_enum = std::is_enum_v<T>&& requires {
    enum_words<T>::words;
};

template <class T>
constexpr bool is_tagged = requires {
    tagged_enum<T>::tag;
};

template <class T>
constexpr bool is_text_value = requires {
    text_value<T>::expected;
};

template <class T>
constexpr bool is_closed = requires {
    requires T::closed;
};

template <class T>
constexpr bool all_defaulted = requires {
    requires T::all_defaulted;
};

template <class T>
using fields_type = decltype(T::fields());

template <class T>
constexpr std::size_t named_count() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return (std::size_t{0} + ... +
                (is_rest<std::tuple_element_t<I, fields_type<T>>>::value ? 0 : 1));
    }
    (std::make_index_sequence<std::tuple_size_v<fields_type<T>>>{});
}

template <class T>
constexpr bool has_rest() {
    return named_count<T>() != std::tuple_size_v<fields_type<T>>;
}

template <class T>
constexpr auto field_names() {
    std::array<std::string_view, named_count<T>()> names{};
    std::size_t i = 0;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if constexpr (!is_rest<std::decay_t<decltype(f)>>::value) names[i++] = f.name;
                }(),
                ...);
        },
        T::fields());
    return names;
}

template <class T>
const std::string& struct_expected() {
    static const std::string text = fmt::format("struct {}", T::record_name);
    return text;
}

template <class E>
constexpr auto enum_word_array() {
    constexpr auto& pairs = enum_words<E>::words;
    std::array<std::string_view, pairs.size()> words{};
    for (std::size_t i = 0; i < pairs.size(); ++i) words[i] = pairs[i].second;
    return words;
}
template <class E>
inline constexpr auto enum_word_list = enum_word_array<E>();

template <class V>
struct variant_words;
template <class... A>
struct variant_words<std::variant<A...>> {
    static constexpr std::array<std::string_view, sizeof...(A)> words{A::word...};
};

template <class I>
constexpr std::string_view integer_name() {
    if constexpr (std::is_signed_v<I>) {
        if constexpr (sizeof(I) == 1)
            return "i8";
        else if constexpr (sizeof(I) == 2)
            return "i16";
        else if constexpr (sizeof(I) == 4)
            return "i32";
        else
            return "i64";
    } else {
        if constexpr (sizeof(I) == 1)
            return "u8";
        else if constexpr (sizeof(I) == 2)
            return "u16";
        else if constexpr (sizeof(I) == 4)
            return "u32";
        else
            return "u64";
    }
}

// ---------------------------------------------------------------------------------------
// Writing

template <class T>
void write_value(std::string& out, const T& v);

template <class T>
void write_members(std::string& out, const T& rec, bool& first) {
    auto key = [&](std::string_view name) {
        if (!first) out += ',';
        first = false;
        append_string(out, name);
        out += ':';
    };
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    using F = std::decay_t<decltype(f)>;
                    if constexpr (is_rest<F>::value) {
                        const auto& extra = rec.*(f.member);
                        if (!extra.is_object()) return;
                        for (auto it = extra.begin(); it != extra.end(); ++it) {
                            key(it.key());
                            append_json(out, it.value());
                        }
                    } else {
                        const auto& value = rec.*(f.member);
                        if constexpr (is_optional<std::decay_t<decltype(value)>>::value) {
                            if (f.presence == Presence::omit_none && !value) return;
                        }
                        key(f.name);
                        write_value(out, value);
                    }
                }(),
                ...);
        },
        T::fields());
}

template <class E>
std::string_view word_of(E value) {
    for (const auto& [v, word] : enum_words<E>::words) {
        if (v == value) return word;
    }
    return {};
}

template <class T>
void write_value(std::string& out, const T& v) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        append_string(out, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(v);
    } else if constexpr (std::is_same_v<T, double>) {
        append_f64(out, v);
    } else if constexpr (std::is_same_v<T, float>) {
        append_f32(out, v);
    } else if constexpr (is_optional<T>::value) {
        if (v) {
            write_value(out, *v);
        } else {
            out += "null";
        }
    } else if constexpr (is_vector<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& element : v) {
            if (!first) out += ',';
            first = false;
            write_value(out, element);
        }
        out += ']';
    } else if constexpr (is_string_map<T>::value) {
        out += '{';
        bool first = true;
        for (const auto& [k, element] : v) {
            if (!first) out += ',';
            first = false;
            append_string(out, k);
            out += ':';
            write_value(out, element);
        }
        out += '}';
    } else if constexpr (is_json<T>) {
        append_json(out, v);
    } else if constexpr (is_text_value<T>) {
        append_string(out, text_value<T>::to_text(v));
    } else if constexpr (is_unit_enum<T>) {
        auto word = word_of(v);
        if (word.empty()) {
            out += "null";
        } else {
            append_string(out, word);
        }
    } else if constexpr (is_tagged<T>) {
        std::visit(
            [&](const auto& alternative) {
                using A = std::decay_t<decltype(alternative)>;
                out += '{';
                append_string(out, tagged_enum<T>::tag);
                out += ':';
                append_string(out, A::word);
                bool first = false;
                write_members(out, alternative, first);
                out += '}';
            },
            v);
    } else if constexpr (is_record<T>) {
        out += '{';
        bool first = true;
        write_members(out, v, first);
        out += '}';
    } else {
        static_assert(sizeof(T) == 0, "not a record value type");
    }
}

// ---------------------------------------------------------------------------------------
// The generic value

template <class T>
nlohmann::json value_of(const T& v);

template <class T>
void members_value(nlohmann::json& obj, const T& rec) {
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    using F = std::decay_t<decltype(f)>;
                    if constexpr (is_rest<F>::value) {
                        const auto& extra = rec.*(f.member);
                        if (!extra.is_object()) return;
                        for (auto it = extra.begin(); it != extra.end(); ++it) {
                            obj[it.key()] = nlohmann::json(it.value());
                        }
                    } else {
                        const auto& value = rec.*(f.member);
                        if constexpr (is_optional<std::decay_t<decltype(value)>>::value) {
                            if (f.presence == Presence::omit_none && !value) return;
                        }
                        obj[std::string(f.name)] = value_of(value);
                    }
                }(),
                ...);
        },
        T::fields());
}

template <class T>
nlohmann::json value_of(const T& v) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                  std::is_same_v<T, bool>) {
        return nlohmann::json(v);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>) {
            if (v < 0) return nlohmann::json(static_cast<std::int64_t>(v));
        }
        return nlohmann::json(static_cast<std::uint64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return nlohmann::json(nullptr);
        return nlohmann::json(static_cast<double>(v));
    } else if constexpr (is_optional<T>::value) {
        return v ? value_of(*v) : nlohmann::json(nullptr);
    } else if constexpr (is_vector<T>::value) {
        auto array = nlohmann::json::array();
        for (const auto& element : v) array.push_back(value_of(element));
        return array;
    } else if constexpr (is_string_map<T>::value) {
        auto obj = nlohmann::json::object();
        for (const auto& [k, element] : v) obj[k] = value_of(element);
        return obj;
    } else if constexpr (is_json<T>) {
        return nlohmann::json(v);
    } else if constexpr (is_text_value<T>) {
        return nlohmann::json(text_value<T>::to_text(v));
    } else if constexpr (is_unit_enum<T>) {
        auto word = word_of(v);
        return word.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(word));
    } else if constexpr (is_tagged<T>) {
        return std::visit(
            [](const auto& alternative) {
                using A = std::decay_t<decltype(alternative)>;
                auto obj = nlohmann::json::object();
                obj[std::string(tagged_enum<T>::tag)] = std::string(A::word);
                members_value(obj, alternative);
                return obj;
            },
            v);
    } else if constexpr (is_record<T>) {
        auto obj = nlohmann::json::object();
        members_value(obj, v);
        return obj;
    } else {
        static_assert(sizeof(T) == 0, "not a record value type");
    }
}

// ---------------------------------------------------------------------------------------
// Reading

template <class T>
bool read_into(Source& src, T& out);

template <class T>
bool read_members(Source& src, T& out) {
    constexpr std::size_t count = named_count<T>();
    // Built once, not again for every member read.
    static constexpr auto fields = T::fields();
    static constexpr auto names = field_names<T>();
    std::array<bool, count> seen{};
    std::string key;
    std::size_t next = 0;  // documents mostly hold their members in the declared order
    for (;;) {
        bool more = false;
        if (!src.next_key(key, more)) return false;
        if (!more) break;
        std::size_t named = count;  // none
        if (next < count && names[next] == key) {
            named = next;
        } else {
            for (std::size_t n = 0; n < count && named == count; ++n)
                if (names[n] == key) named = n;
        }
        next = named + 1;
        int state = 0;  // 0: no member of that name, 1: read, -1: failed
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        if constexpr (!is_rest<std::decay_t<decltype(f)>>::value) {
                            std::size_t mine = index++;
                            if (mine != named) return;
                            if (seen[mine]) {
                                src.custom(fmt::format("duplicate field `{}`", f.name));
                                state = -1;
                                return;
                            }
                            seen[mine] = true;
                            state = src.colon() && read_into(src, out.*(f.member)) ? 1 : -1;
                        }
                    }(),
                    ...);
            },
            fields);
        if (state < 0) return false;
        if (state > 0) continue;
        if constexpr (has_rest<T>()) {
            nlohmann::ordered_json value;
            if (!src.colon() || !src.any(value)) return false;
            std::apply(
                [&](const auto&... f) {
                    (
                        [&] {
                            if constexpr (is_rest<std::decay_t<decltype(f)>>::value) {
                                (out.*(f.member))[key] = value;
                            }
                        }(),
                        ...);
                },
                fields);
        } else if constexpr (is_closed<T>) {
            constexpr auto names = field_names<T>();
            if (names.empty())
                return src.custom(fmt::format("unknown field `{}`, there are no fields", echo_word(key)));
            return src.custom(
                fmt::format("unknown field `{}`, expected {}", echo_word(key), word_list(names)));
        } else {
            if (!src.colon() || !src.skip()) return false;
        }
    }

    // Absent members, in declared order: the first missing required member is named.
    bool ok = true;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if constexpr (!is_rest<std::decay_t<decltype(f)>>::value) {
                        std::size_t mine = index++;
                        if (!ok || seen[mine] || all_defaulted<T>) return;
                        auto& member = out.*(f.member);
                        if (f.presence == Presence::required) {
                            ok = src.custom(fmt::format("missing field `{}`", f.name));
                        } else if constexpr (is_optional<std::decay_t<decltype(member)>>::value) {
                            if (f.presence != Presence::defaulted) member.reset();
                        }
                    }
                }(),
                ...);
        },
        fields);
    return ok;
}

template <class T>
bool read_elements(Source& src, T& out) {
    constexpr std::size_t count = named_count<T>();
    bool ok = true;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if constexpr (!is_rest<std::decay_t<decltype(f)>>::value) {
                        std::size_t mine = index++;
                        if (!ok) return;
                        bool more = false;
                        if (!src.next_element(more)) {
                            ok = false;
                            return;
                        }
                        if (more) {
                            ok = read_into(src, out.*(f.member));
                        } else if (!all_defaulted<T> && f.presence != Presence::defaulted) {
                            ok = src.custom(fmt::format(
                                "invalid length {}, expected struct {} with {} element{}", mine,
                                T::record_name, count, count == 1 ? "" : "s"));
                        }
                    }
                }(),
                ...);
        },
        T::fields());
    return ok;
}

template <class T>
bool read_record(Source& src, T& out) {
    Source::Shape shape = Source::Shape::object;
    if (!src.open_record(struct_expected<T>(), !has_rest<T>(), shape)) return false;
    bool ok = shape == Source::Shape::object ? read_members(src, out) : read_elements(src, out);
    return src.close(ok);
}

template <class A, class V>
bool read_alternative(Source& src, const nlohmann::ordered_json& content,
                      const std::vector<std::string>& repeated, V& out) {
    constexpr auto names = field_names<A>();
    for (const auto& key : repeated) {
        for (auto name : names) {
            if (name == key) return src.custom(fmt::format("duplicate field `{}`", key));
        }
    }
    // The members were collected first; a failure inside them has no position of its own.
    auto inner = value_source(content);
    A value{};
    if (!read_record(*inner, value)) return src.custom(inner->message());
    out = std::move(value);
    return true;
}

template <class V, std::size_t... I>
bool read_alternative_at(Source& src, std::size_t index, const nlohmann::ordered_json& content,
                         const std::vector<std::string>& repeated, V& out,
                         std::index_sequence<I...>) {
    bool ok = false;
    ((I == index &&
      (ok = read_alternative<std::variant_alternative_t<I, V>>(src, content, repeated, out),
       true)) ||
     ...);
    return ok;
}

template <class T>
bool read_integer(Source& src, T& out, const Number& n, std::string_view name) {
    using L = std::numeric_limits<T>;
    switch (n.kind) {
        case Number::Kind::unsigned_integer:
            if (n.u > static_cast<std::uint64_t>(L::max())) break;
            out = static_cast<T>(n.u);
            return true;
        case Number::Kind::signed_integer:
            if constexpr (std::is_signed_v<T>) {
                if (n.i < static_cast<std::int64_t>(L::min()) ||
                    n.i > static_cast<std::int64_t>(L::max()))
                    break;
                out = static_cast<T>(n.i);
                return true;
            }
            break;
        case Number::Kind::floating:
            return src.here(fmt::format("invalid type: floating point `{}`, expected {}",
                                        float_text(n.f), name));
    }
    return src.here(fmt::format("invalid value: {}, expected {}", number_found(n), name));
}

template <class T>
bool read_into(Source& src, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        return src.string(out, "a string");
    } else if constexpr (std::is_same_v<T, bool>) {
        return src.boolean(out);
    } else if constexpr (std::is_integral_v<T>) {
        constexpr auto name = integer_name<T>();
        Number n;
        return src.number(n, name, false) && read_integer(src, out, n, name);
    } else if constexpr (std::is_floating_point_v<T>) {
        constexpr bool single = std::is_same_v<T, float>;
        Number n;
        if (!src.number(n, single ? "f32" : "f64", single)) return false;
        double value = n.kind == Number::Kind::unsigned_integer ? static_cast<double>(n.u)
                       : n.kind == Number::Kind::signed_integer ? static_cast<double>(n.i)
                                                                : n.f;
        out = static_cast<T>(value);
        return true;
    } else if constexpr (is_optional<T>::value) {
        bool is_null = false;
        if (!src.null(is_null)) return false;
        if (is_null) {
            out.reset();
            return true;
        }
        typename T::value_type value{};
        if (!read_into(src, value)) return false;
        out = std::move(value);
        return true;
    } else if constexpr (is_vector<T>::value) {
        if (!src.open_array("a sequence")) return false;
        T result;
        bool ok = true;
        for (;;) {
            bool more = false;
            if (!(ok = src.next_element(more)) || !more) break;
            typename T::value_type element{};
            if (!(ok = read_into(src, element))) break;
            result.push_back(std::move(element));
        }
        if (!src.close(ok)) return false;
        out = std::move(result);
        return true;
    } else if constexpr (is_string_map<T>::value) {
        if (!src.open_object("a map")) return false;
        T result;
        bool ok = true;
        std::string key;
        for (;;) {
            bool more = false;
            if (!(ok = src.next_key(key, more)) || !more) break;
            typename T::mapped_type element{};
            if (!(ok = src.colon() && read_into(src, element))) break;
            result.insert_or_assign(key, std::move(element));
        }
        if (!src.close(ok)) return false;
        out = std::move(result);
        return true;
    } else if constexpr (is_json<T>) {
        return src.any(out);
    } else if constexpr (is_text_value<T>) {
        std::string text;
        if (!src.string(text, text_value<T>::expected)) return false;
        auto value = text_value<T>::from_text(text);
        if (!value)
            return src.here(fmt::format("invalid value: string \"{}\", expected {}", echo_word(text),
                                        text_value<T>::expected));
        out = std::move(*value);
        return true;
    } else if constexpr (is_unit_enum<T>) {
        std::size_t index = 0;
        if (!src.unit_variant(enum_word_list<T>, index)) return false;
        out = enum_words<T>::words[index].first;
        return true;
    } else if constexpr (is_tagged<T>) {
        static const std::string expected =
            fmt::format("internally tagged enum {}", tagged_enum<T>::name);
        std::size_t index = 0;
        nlohmann::ordered_json content;
        std::vector<std::string> repeated;
        if (!src.tagged(expected, tagged_enum<T>::tag, variant_words<T>::words, index, content,
                        repeated)) {
            return false;
        }
        return read_alternative_at(src, index, content, repeated, out,
                                   std::make_index_sequence<std::variant_size_v<T>>{});
    } else if constexpr (is_record<T>) {
        return read_record(src, out);
    } else {
        static_assert(sizeof(T) == 0, "not a record value type");
    }
}

template <class T>
Result<T> read_from(Source& src) {
    T out{};
    if (!read_into(src, out) || !src.finish()) return fail(src.message());
    return out;
}

}  // namespace detail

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
