#pragma once
// The JSON reader and writer under the record documents. Reading goes through a `Source`:
// one over JSON text, which reports the line and column where reading stopped, and one over
// a generic value, which has no positions. Both give the same messages, so one reader per
// record type serves both.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varuno::record::detail {

// A JSON number as the reader met it: a plain non-negative integer, a negative integer, or
// anything with a fraction, an exponent or too many digits.
struct Number {
    enum class Kind { unsigned_integer, signed_integer, floating } kind = Kind::unsigned_integer;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

// What a reader of one type asks of the document. Every call returns false on failure and
// leaves the message behind; the caller then stops and returns false too.
class Source {
  public:
    enum class Shape { object, array };

    virtual ~Source() = default;

    virtual bool string(std::string& out, std::string_view expected) = 0;
    virtual bool boolean(bool& out) = 0;
    // `single`: the value is wanted as a 32-bit float, so a decimal beyond its range fails.
    virtual bool number(Number& out, std::string_view expected, bool single) = 0;
    // Consumes a null (is_null true) or leaves any other value unread.
    virtual bool null(bool& is_null) = 0;

    // Containers: open, then next_element or next_key (+ colon before each member value),
    // then close(visited) with whether everything in between succeeded.
    virtual bool open_record(std::string_view expected, bool arrays, Shape& shape) = 0;
    virtual bool open_array(std::string_view expected) = 0;
    virtual bool open_object(std::string_view expected) = 0;
    virtual bool next_element(bool& more) = 0;
    virtual bool next_key(std::string& key, bool& more) = 0;
    virtual bool colon() = 0;
    virtual bool close(bool visited) = 0;

    virtual bool skip() = 0;
    virtual bool any(nlohmann::json& out) = 0;
    virtual bool any(nlohmann::ordered_json& out) = 0;

    // A unit enumeration: the word as a string, or an object {word: null}.
    virtual bool unit_variant(std::span<const std::string_view> words, std::size_t& index) = 0;
    // A tagged enumeration: the tag's word (found anywhere) and the rest of the object, or of
    // the array after its first element. `repeated` names members given more than once.
    virtual bool tagged(std::string_view expected, std::string_view tag,
                        std::span<const std::string_view> words, std::size_t& index,
                        nlohmann::ordered_json& content, std::vector<std::string>& repeated) = 0;

    // After the top-level value: only white space may follow.
    virtual bool finish() = 0;

    // A value just read is refused (text: the position is right after it).
    virtual bool here(std::string message);
    // Refused by a record's reader; the enclosing container places it when it closes.
    bool custom(std::string message);

    // The failure text: the message, and for text " at line L column C".
    std::string message() const;

  protected:
    struct Error {
        std::string text;
        bool placed = false;
        std::size_t line = 0;
        std::size_t column = 0;
    };
    std::optional<Error> error_;
};

std::unique_ptr<Source> text_source(std::string_view text);
std::unique_ptr<Source> value_source(const nlohmann::json& value);
std::unique_ptr<Source> value_source(const nlohmann::ordered_json& value);

// Message pieces shared with the record readers.
std::string float_text(double value);                            // `1.5`, `100.0`, `1e20`
std::string word_list(std::span<const std::string_view> words);  // `a`, `a` or `b`, one of ...
std::string number_found(const Number& n);  // integer `5`, floating point `1.5`

// A message shows at most this many characters of a value it names from the document, so a
// huge value never comes back whole.
inline constexpr std::size_t kEchoLimit = 40;
// The first kEchoLimit characters of a word from the document, then "…" when it was longer.
std::string echo_word(std::string_view word);

// Writing: compact JSON, UTF-8 as is (invalid bytes become U+FFFD).
void append_string(std::string& out, std::string_view text);
void append_f64(std::string& out, double value);  // non-finite: null
void append_f32(std::string& out, float value);
void append_json(std::string& out, const nlohmann::json& value);
void append_json(std::string& out, const nlohmann::ordered_json& value);

}  // namespace varuno::record::detail
