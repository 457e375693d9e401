#include "base/json_text.hpp"

#include <fmt/format.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/ascii.hpp"
#include "base/text.hpp"

namespace varuno::record::detail {

namespace {

// The reader's syntax texts.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Arrays and objects may nest this deep; the 128th level is refused.
constexpr int kNestingLimit = 128;

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

using base::utf8_step;

bool valid_utf8(std::string_view s) { return base::is_valid_utf8(s); }

void push_utf8(std::string& out, char32_t cp) { base::append_utf8(out, cp); }

// Characters the found-text of a string shows as \u{..}: controls, separators and the
// common invisible format characters.
bool shown_escaped(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return true;
    switch (cp) {
        case 0xA0:
        case 0xAD:
        case 0x1680:
        case 0x180E:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            break;
    }
    return (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x206F) || (cp >= 0xE000 && cp <= 0xF8FF) ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

// A string as the found-part of a message shows it: quoted, with escapes, cut after
// kEchoLimit characters.
std::string debug_quote(std::string_view s) {
    std::string out = "\"";
    std::size_t shown = 0;
    for (std::size_t i = 0; i < s.size(); ++shown) {
        if (shown == kEchoLimit) {
            out += "…";
            break;
        }
        auto step = utf8_step(s, i);
        if (!step.valid) {
            out += "\\u{fffd}";
            i += step.length;
            continue;
        }
        char32_t cp = step.cp;
        switch (cp) {
            case 0:
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (shown_escaped(cp)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
                } else {
                    out.append(s.substr(i, step.length));
                }
        }
        i += step.length;
    }
    out += '"';
    return out;
}

// The shortest decimal that reads back to the same value, laid out as plain digits for
// moderate magnitudes and with an exponent beyond them.
std::string shortest_text(double value, bool single) {
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value),
                                    std::chars_format::scientific)
                    : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
    std::string out;
    if (t.front() == '-') {
        out += '-';
        t.remove_prefix(1);
    }
    auto e = t.find('e');
    std::string digits(1, t[0]);
    if (e > 1) digits.append(t.substr(2, e - 2));
    std::string_view exp_text = t.substr(e + 1);
    bool negative_exp = exp_text.front() == '-';
    int exp10 = 0;
    for (char c : exp_text.substr(1)) exp10 = exp10 * 10 + (c - '0');
    if (negative_exp) exp10 = -exp10;

    const int length = static_cast<int>(digits.size());
    const int kk = exp10 + 1;  // 10^(kk-1) <= value < 10^kk
    const int k = kk - length;
    const int limit = single ? 13 : 16;
    const int low = single ? -6 : -5;
    if (0 <= k && kk <= limit) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (0 < kk && kk <= limit) {
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out += '.';
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (low < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

std::string unknown_variant(std::string_view word, std::span<const std::string_view> words) {
    if (words.empty()) return fmt::format("unknown variant `{}`, there are no variants", echo_word(word));
    return fmt::format("unknown variant `{}`, expected {}", echo_word(word), word_list(words));
}

std::string missing_field(std::string_view name) {
    return fmt::format("missing field `{}`", name);
}

double parse_double(const std::string& lexeme) {
    // The C locale, whatever the process has set: the decimal point is always '.'.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(lexeme.c_str(), nullptr, c_locale);
}

// ---------------------------------------------------------------------------------------
// Reading JSON text.

class TextSource final : public Source {
  public:
    explicit TextSource(std::string_view text) : s_(text) {}

    bool string(std::string& out, std::string_view expected) override {
        int c = ws();
        if (c < 0) return peek_error(kEofValue);
        if (c == '"') {
            ++i_;
            return parse_str(out);
        }
        return invalid_type(expected);
    }

    bool boolean(bool& out) override {
        int c = ws();
        if (c < 0) return peek_error(kEofValue);
        if (c == 't') {
            ++i_;
            out = true;
            return ident("rue");
        }
        if (c == 'f') {
            ++i_;
            out = false;
            return ident("alse");
        }
        return invalid_type("a boolean");
    }

    bool number(Number& out, std::string_view expected, bool single) override {
        int c = ws();
        if (c < 0) return peek_error(kEofValue);
        if (c == '-') {
            std::size_t start = i_++;
            return lex_number(false, start, &out, single, false);
        }
        if (is_digit(c)) return lex_number(true, i_, &out, single, false);
        return invalid_type(expected);
    }

    bool null(bool& is_null) override {
        is_null = ws() == 'n';
        if (!is_null) return true;
        ++i_;
        return ident("ull");
    }

    bool open_record(std::string_view expected, bool arrays, Shape& shape) override {
        int c = ws();
        if (c < 0) return peek_error(kEofValue);
        if (c == '{' || (c == '[' && arrays)) {
            shape = c == '{' ? Shape::object : Shape::array;
            return enter(c == '[');
        }
        return invalid_type(expected);
    }

    bool open_array(std::string_view expected) override { return open('[', expected); }
    bool open_object(std::string_view expected) override { return open('{', expected); }

    bool next_element(bool& more) override {
        Frame& frame = frames_.back();
        int c = ws();
        more = false;
        if (c == ']') return true;
        if (c == ',' && !frame.first) {
            ++i_;
            c = ws();
        } else if (c >= 0) {
            if (!frame.first) return peek_error(kExpectedListCommaOrEnd);
            frame.first = false;
        } else {
            return peek_error(kEofList);
        }
        if (c == ']') return peek_error(kTrailingComma);
        if (c < 0) return peek_error(kEofValue);
        more = true;
        return true;
    }

    bool next_key(std::string& key, bool& more) override {
        Frame& frame = frames_.back();
        int c = ws();
        more = false;
        if (c == '}') return true;
        if (c == ',' && !frame.first) {
            ++i_;
            c = ws();
        } else if (c >= 0) {
            if (!frame.first) return peek_error(kExpectedObjectCommaOrEnd);
            frame.first = false;
        } else {
            return peek_error(kEofObject);
        }
        if (c == '"') {
            ++i_;
            more = true;
            return parse_str(key);
        }
        if (c == '}') return peek_error(kTrailingComma);
        if (c < 0) return peek_error(kEofValue);
        return peek_error(kKeyMustBeString);
    }

    bool colon() override {
        int c = ws();
        if (c == ':') {
            ++i_;
            return true;
        }
        return peek_error(c >= 0 ? kExpectedColon : kEofObject);
    }

    bool close(bool visited) override {
        Frame frame = frames_.back();
        frames_.pop_back();
        ++remaining_;
        // The closing bracket is looked for even after a failure: a record's own failure is
        // placed after it.
        auto end = frame.array ? end_array() : end_object();
        if (!visited) {
            place();
            return false;
        }
        if (end) {
            error_ = std::move(end);
            return false;
        }
        return true;
    }

    bool skip() override;

    bool any(nlohmann::json& out) override { return any_value(out); }
    bool any(nlohmann::ordered_json& out) override { return any_value(out); }

    bool unit_variant(std::span<const std::string_view> words, std::size_t& index) override {
        int c = ws();
        if (c == '"') return identifier(words, index);
        if (c < 0) return peek_error(kEofValue);
        if (c != '{') return peek_error(kExpectedValue);
        if (--remaining_ == 0) return peek_error(kRecursionLimit);
        ++i_;
        if (!identifier(words, index) || !colon()) return false;
        c = ws();
        if (c < 0) return peek_error(kEofValue);
        if (c != 'n') return invalid_type("unit");
        ++i_;
        if (!ident("ull")) return false;
        ++remaining_;
        c = ws();
        if (c == '}') {
            ++i_;
            return true;
        }
        return fail_at(i_, c >= 0 ? kExpectedValue : kEofObject);
    }

    bool tagged(std::string_view expected, std::string_view tag,
                std::span<const std::string_view> words, std::size_t& index,
                nlohmann::ordered_json& content, std::vector<std::string>& repeated) override {
        int c = ws();
        if (c < 0) return peek_error(kEofValue);
        if (c != '{' && c != '[') {
            if (c == 'n' || c == 't' || c == 'f' || c == '-' || c == '"' || is_digit(c)) {
                return invalid_type(expected);
            }
            return peek_error(kExpectedValue);
        }
        bool array = c == '[';
        if (!enter(array)) return false;
        bool ok = true;
        if (array) {
            content = nlohmann::ordered_json::array();
            bool more = false;
            ok = next_element(more);
            if (ok && !more) ok = custom(missing_field(tag));
            if (ok) ok = identifier(words, index);
            while (ok) {
                if (!(ok = next_element(more)) || !more) break;
                nlohmann::ordered_json value;
                if ((ok = any_value(value))) content.push_back(std::move(value));
            }
        } else {
            content = nlohmann::ordered_json::object();
            bool seen = false;
            std::string key;
            while (ok) {
                bool more = false;
                if (!(ok = next_key(key, more)) || !more) break;
                if (key == tag) {
                    if (seen) {
                        ok = custom(fmt::format("duplicate field `{}`", tag));
                    } else {
                        seen = true;
                        ok = colon() && identifier(words, index);
                    }
                    continue;
                }
                nlohmann::ordered_json value;
                if (!(ok = colon() && any_value(value))) break;
                if (content.contains(key)) repeated.push_back(key);
                content[key] = std::move(value);
            }
            if (ok && !seen) ok = custom(missing_field(tag));
        }
        return close(ok);
    }

    bool finish() override {
        if (ws() >= 0) return peek_error(kTrailingCharacters);
        return true;
    }

    bool here(std::string message) override { return fail_at(i_, message); }

  private:
    struct Frame {
        bool array;
        bool first;
    };

    int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
    int peek_or_null() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : 0; }

    int ws() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++i_;
        }
        return peek();
    }

    Error at(std::size_t index, std::string_view text) const {
        std::string_view before = s_.substr(0, index);
        auto last_newline = before.rfind('\n');
        std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
        Error e;
        e.text = std::string(text);
        e.placed = true;
        e.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        e.column = index - line_start;
        return e;
    }
    bool fail_at(std::size_t index, std::string_view text) {
        error_ = at(index, text);
        return false;
    }
    // A byte already taken is at fault.
    bool error_here(std::string_view text) { return fail_at(i_, text); }
    // The byte looked at next is at fault; it counts as read.
    bool peek_error(std::string_view text) { return fail_at(std::min(s_.size(), i_ + 1), text); }
    void place() {
        if (error_ && !error_->placed) error_ = at(i_, error_->text);
    }

    bool enter(bool array) {
        if (--remaining_ == 0) return peek_error(kRecursionLimit);
        ++i_;
        frames_.push_back({array, true});
        return true;
    }

    bool open(char bracket, std::string_view expected) {
        int c = ws();
        if (c < 0) return peek_error(kEofValue);
        if (c == bracket) return enter(bracket == '[');
        return invalid_type(expected);
    }

    std::optional<Error> end_array() {
        int c = ws();
        if (c == ']') {
            ++i_;
            return std::nullopt;
        }
        if (c == ',') {
            ++i_;
            c = ws();
            return at(std::min(s_.size(), i_ + 1), c == ']' ? kTrailingComma : kTrailingCharacters);
        }
        return at(std::min(s_.size(), i_ + 1), c >= 0 ? kTrailingCharacters : kEofList);
    }

    std::optional<Error> end_object() {
        int c = ws();
        if (c == '}') {
            ++i_;
            return std::nullopt;
        }
        std::string_view text = c == ',' ? kTrailingComma
                                : c >= 0 ? kTrailingCharacters
                                         : kEofObject;
        return at(std::min(s_.size(), i_ + 1), text);
    }

    bool ident(std::string_view rest) {
        for (char expected : rest) {
            if (i_ == s_.size()) return error_here(kEofValue);
            if (s_[i_++] != expected) return error_here(kExpectedIdent);
        }
        return true;
    }

    // A number after its optional minus sign (already taken when !positive). `ignoring`
    // follows the skipping reader, which calls a number cut short by the end "invalid".
    bool lex_number(bool positive, std::size_t start, Number* out, bool single, bool ignoring) {
        if (i_ == s_.size()) return error_here(ignoring ? kInvalidNumber : kEofValue);
        char c = s_[i_++];
        std::uint64_t significand = 0;
        bool overflow = false;
        bool integer = true;
        if (c == '0') {
            if (is_digit(peek_or_null())) return peek_error(kInvalidNumber);
        } else if (c >= '1' && c <= '9') {
            significand = static_cast<std::uint64_t>(c - '0');
            while (is_digit(peek_or_null())) {
                auto digit = static_cast<std::uint64_t>(s_[i_] - '0');
                if (overflow ||
                    significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                    overflow = true;
                } else {
                    significand = significand * 10 + digit;
                }
                ++i_;
            }
        } else {
            return error_here(kInvalidNumber);
        }
        if (peek_or_null() == '.') {
            ++i_;
            integer = false;
            bool digits = false;
            while (is_digit(peek_or_null())) {
                ++i_;
                digits = true;
            }
            if (!digits) {
                return peek_error(ignoring || i_ < s_.size() ? kInvalidNumber : kEofValue);
            }
        }
        if (peek_or_null() == 'e' || peek_or_null() == 'E') {
            ++i_;
            integer = false;
            if (peek_or_null() == '+' || peek_or_null() == '-') ++i_;
            if (i_ == s_.size()) return error_here(ignoring ? kInvalidNumber : kEofValue);
            if (!is_digit(s_[i_++])) return error_here(kInvalidNumber);
            while (is_digit(peek_or_null())) ++i_;
        }
        if (!out) return true;
        if (integer && !overflow) {
            constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
            if (positive) {
                out->kind = Number::Kind::unsigned_integer;
                out->u = significand;
            } else if (significand == 0 || significand > kMinMagnitude) {
                // -0 and integers below the signed range are read as floating point.
                out->kind = Number::Kind::floating;
                out->f = -static_cast<double>(significand);
            } else {
                out->kind = Number::Kind::signed_integer;
                out->i = significand == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                      : -static_cast<std::int64_t>(significand);
            }
            return true;
        }
        double value = parse_double(std::string(s_.substr(start, i_ - start)));
        if (std::isinf(value) || (single && std::isinf(static_cast<float>(value)))) {
            return error_here(kNumberOutOfRange);
        }
        out->kind = Number::Kind::floating;
        out->f = value;
        return true;
    }

    bool decode_hex(std::uint16_t& value) {
        if (s_.size() - i_ < 4) {
            i_ = s_.size();
            return error_here(kEofString);
        }
        std::string_view hex = s_.substr(i_, 4);
        i_ += 4;
        value = 0;
        for (char c : hex) {
            const int digit = base::ascii_hex_value(c);
            if (digit < 0) return error_here(kInvalidEscape);
            value = static_cast<std::uint16_t>(value * 16 + digit);
        }
        return true;
    }

    bool parse_escape(std::string& out) {
        if (i_ == s_.size()) return error_here(kEofString);
        char c = s_[i_++];
        switch (c) {
            case '"':
                out += '"';
                return true;
            case '\\':
                out += '\\';
                return true;
            case '/':
                out += '/';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return error_here(kInvalidEscape);
        }
        std::uint16_t n = 0;
        if (!decode_hex(n)) return false;
        if (n >= 0xDC00 && n <= 0xDFFF) return error_here(kLoneSurrogate);
        if (n < 0xD800 || n > 0xDBFF) {
            push_utf8(out, n);
            return true;
        }
        for (char expected : {'\\', 'u'}) {
            if (i_ == s_.size()) return error_here(kEofString);
            if (s_[i_++] != expected) return error_here(kEndOfHexEscape);
        }
        std::uint16_t n2 = 0;
        if (!decode_hex(n2)) return false;
        if (n2 < 0xDC00 || n2 > 0xDFFF) return error_here(kLoneSurrogate);
        push_utf8(out, ((static_cast<char32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
        return true;
    }

    // Whether a byte beyond ASCII was passed.
    bool skip_to_escape() {
        unsigned char passed = 0;
        while (i_ < s_.size()) {
            auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            passed |= c;
            ++i_;
        }
        return passed >= 0x80;
    }

    // After the opening quote.
    bool parse_str(std::string& out) {
        out.clear();
        std::size_t start = i_;
        bool check = false;  // plain ASCII is always valid UTF-8
        for (;;) {
            check |= skip_to_escape();
            if (i_ == s_.size()) return error_here(kEofString);
            char c = s_[i_];
            if (c == '"') {
                out.append(s_.substr(start, i_ - start));
                ++i_;
                if (check && !valid_utf8(out)) return error_here(kInvalidCodePoint);
                return true;
            }
            if (c == '\\') {
                out.append(s_.substr(start, i_ - start));
                ++i_;
                if (!parse_escape(out)) return false;
                check = true;
                start = i_;
                continue;
            }
            ++i_;
            return error_here(kControlCharacter);
        }
    }

    bool ignore_str() {
        for (;;) {
            skip_to_escape();
            if (i_ == s_.size()) return error_here(kEofString);
            char c = s_[i_];
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c != '\\') return error_here(kControlCharacter);
            ++i_;
            if (i_ == s_.size()) return error_here(kEofString);
            switch (s_[i_++]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    break;
                case 'u': {
                    std::uint16_t ignored = 0;
                    if (!decode_hex(ignored)) return false;
                    break;
                }
                default:
                    return error_here(kInvalidEscape);
            }
        }
    }

    // A value of the wrong kind: read it to name it in the message.
    bool invalid_type(std::string_view expected) {
        std::string found;
        switch (peek_or_null()) {
            case 'n':
                ++i_;
                if (!ident("ull")) return false;
                found = "null";
                break;
            case 't':
                ++i_;
                if (!ident("rue")) return false;
                found = "boolean `true`";
                break;
            case 'f':
                ++i_;
                if (!ident("alse")) return false;
                found = "boolean `false`";
                break;
            case '"': {
                ++i_;
                std::string text;
                if (!parse_str(text)) return false;
                found = "string " + debug_quote(text);
                break;
            }
            case '[':
                found = "sequence";
                break;
            case '{':
                found = "map";
                break;
            default: {
                int c = peek_or_null();
                if (c != '-' && !is_digit(c)) return peek_error(kExpectedValue);
                std::size_t start = i_;
                if (c == '-') ++i_;
                Number n;
                if (!lex_number(c != '-', start, &n, false, false)) return false;
                found = number_found(n);
            }
        }
        return here(fmt::format("invalid type: {}, expected {}", found, expected));
    }

    // A variant's word, as a string.
    bool identifier(std::span<const std::string_view> words, std::size_t& index) {
        int c = ws();
        if (c < 0) return peek_error(kEofValue);
        if (c != '"') return invalid_type("variant identifier");
        ++i_;
        std::string word;
        if (!parse_str(word)) return false;
        auto it = std::find(words.begin(), words.end(), word);
        if (it == words.end()) return here(unknown_variant(word, words));
        index = static_cast<std::size_t>(it - words.begin());
        return true;
    }

    template <class J>
    bool any_value(J& out) {
        int c = ws();
        if (c < 0) return peek_error(kEofValue);
        switch (c) {
            case 'n':
                ++i_;
                out = nullptr;
                return ident("ull");
            case 't':
                ++i_;
                out = true;
                return ident("rue");
            case 'f':
                ++i_;
                out = false;
                return ident("alse");
            case '"': {
                ++i_;
                std::string text;
                if (!parse_str(text)) return false;
                out = std::move(text);
                return true;
            }
            case '[': {
                if (!enter(true)) return false;
                out = J::array();
                bool ok = true;
                for (;;) {
                    bool more = false;
                    if (!(ok = next_element(more)) || !more) break;
                    J element;
                    if (!(ok = any_value(element))) break;
                    out.push_back(std::move(element));
                }
                return close(ok);
            }
            case '{': {
                if (!enter(false)) return false;
                out = J::object();
                bool ok = true;
                std::string key;
                for (;;) {
                    bool more = false;
                    if (!(ok = next_key(key, more)) || !more) break;
                    J value;
                    if (!(ok = colon() && any_value(value))) break;
                    out[key] = std::move(value);
                }
                return close(ok);
            }
            default: {
                if (c != '-' && !is_digit(c)) return peek_error(kExpectedValue);
                std::size_t start = i_;
                if (c == '-') ++i_;
                Number n;
                if (!lex_number(c != '-', start, &n, false, false)) return false;
                switch (n.kind) {
                    case Number::Kind::unsigned_integer:
                        out = n.u;
                        break;
                    case Number::Kind::signed_integer:
                        out = n.i;
                        break;
                    case Number::Kind::floating:
                        out = n.f;
                        break;
                }
                return true;
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int remaining_ = kNestingLimit;
    std::vector<Frame> frames_;
};

// Skipping a value checks its syntax but neither its depth nor its strings' contents.
bool TextSource::skip() {
    std::vector<char> stack;
    std::optional<char> enclosing;
    for (;;) {
        int c = ws();
        if (c < 0) return peek_error(kEofValue);
        std::optional<char> frame;
        switch (c) {
            case 'n':
                ++i_;
                if (!ident("ull")) return false;
                break;
            case 't':
                ++i_;
                if (!ident("rue")) return false;
                break;
            case 'f':
                ++i_;
                if (!ident("alse")) return false;
                break;
            case '"':
                ++i_;
                if (!ignore_str()) return false;
                break;
            case '[':
            case '{':
                if (enclosing) stack.push_back(*enclosing);
                enclosing.reset();
                ++i_;
                frame = static_cast<char>(c);
                break;
            default: {
                if (c != '-' && !is_digit(c)) return peek_error(kExpectedValue);
                std::size_t start = i_;
                if (c == '-') ++i_;
                if (!lex_number(c != '-', start, nullptr, false, true)) return false;
            }
        }

        bool accept_comma = false;
        char current = 0;
        if (frame) {
            current = *frame;
        } else if (enclosing) {
            accept_comma = true;
            current = *enclosing;
            enclosing.reset();
        } else if (!stack.empty()) {
            accept_comma = true;
            current = stack.back();
            stack.pop_back();
        } else {
            return true;
        }

        for (;;) {
            int p = ws();
            if (p == ',' && accept_comma) {
                ++i_;
                break;
            }
            bool closes = (p == ']' && current == '[') || (p == '}' && current == '{');
            if (!closes) {
                if (p < 0) return peek_error(current == '[' ? kEofList : kEofObject);
                if (accept_comma) {
                    return peek_error(current == '[' ? kExpectedListCommaOrEnd
                                                     : kExpectedObjectCommaOrEnd);
                }
                break;
            }
            ++i_;
            if (stack.empty()) return true;
            current = stack.back();
            stack.pop_back();
            accept_comma = true;
        }

        if (current == '{') {
            int p = ws();
            if (p != '"') return peek_error(p >= 0 ? kKeyMustBeString : kEofObject);
            ++i_;
            if (!ignore_str()) return false;
            p = ws();
            if (p != ':') return peek_error(p >= 0 ? kExpectedColon : kEofObject);
            ++i_;
        }
        enclosing = current;
    }
}

// ---------------------------------------------------------------------------------------
// Reading a generic value: the same answers, without positions.

template <class J>
std::string found_text(const J& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::boolean:
            return v.template get<bool>() ? "boolean `true`" : "boolean `false`";
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.template get<std::uint64_t>());
        case nlohmann::json::value_t::number_integer:
            return fmt::format("integer `{}`", v.template get<std::int64_t>());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", float_text(v.template get<double>()));
        case nlohmann::json::value_t::string:
            return "string " + debug_quote(v.template get_ref<const std::string&>());
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        case nlohmann::json::value_t::binary:
            return "byte array";
        default:
            return "null";
    }
}

template <class J>
class ValueSource final : public Source {
  public:
    explicit ValueSource(const J& root) : cur_(&root) {}

    bool string(std::string& out, std::string_view expected) override {
        if (!cur_->is_string()) return wrong(expected);
        out = cur_->template get_ref<const std::string&>();
        return true;
    }

    bool boolean(bool& out) override {
        if (!cur_->is_boolean()) return wrong("a boolean");
        out = cur_->template get<bool>();
        return true;
    }

    bool number(Number& out, std::string_view expected, bool) override {
        switch (cur_->type()) {
            case nlohmann::json::value_t::number_unsigned:
                out.kind = Number::Kind::unsigned_integer;
                out.u = cur_->template get<std::uint64_t>();
                return true;
            case nlohmann::json::value_t::number_integer: {
                auto i = cur_->template get<std::int64_t>();
                if (i >= 0) {
                    out.kind = Number::Kind::unsigned_integer;
                    out.u = static_cast<std::uint64_t>(i);
                } else {
                    out.kind = Number::Kind::signed_integer;
                    out.i = i;
                }
                return true;
            }
            case nlohmann::json::value_t::number_float:
                out.kind = Number::Kind::floating;
                out.f = cur_->template get<double>();
                return true;
            default:
                return wrong(expected);
        }
    }

    bool null(bool& is_null) override {
        is_null = cur_->is_null();
        return true;
    }

    bool open_record(std::string_view expected, bool arrays, Shape& shape) override {
        if (cur_->is_object() || (arrays && cur_->is_array())) {
            shape = cur_->is_object() ? Shape::object : Shape::array;
            push();
            return true;
        }
        return wrong(expected);
    }

    bool open_array(std::string_view expected) override {
        if (!cur_->is_array()) return wrong(expected);
        push();
        return true;
    }

    bool open_object(std::string_view expected) override {
        if (!cur_->is_object()) return wrong(expected);
        push();
        return true;
    }

    bool next_element(bool& more) override {
        Frame& frame = frames_.back();
        more = frame.it != frame.end;
        if (more) {
            cur_ = &*frame.it;
            ++frame.it;
            ++frame.taken;
        }
        return true;
    }

    bool next_key(std::string& key, bool& more) override {
        Frame& frame = frames_.back();
        more = frame.it != frame.end;
        if (more) {
            key = frame.it.key();
            cur_ = &frame.it.value();
            ++frame.it;
            ++frame.taken;
        }
        return true;
    }

    bool colon() override { return true; }

    bool close(bool visited) override {
        Frame frame = frames_.back();
        frames_.pop_back();
        if (!visited) return false;
        if (frame.taken < frame.node->size()) {
            return custom(fmt::format("invalid length {}, expected fewer elements in {}",
                                      frame.node->size(),
                                      frame.node->is_array() ? "array" : "map"));
        }
        return true;
    }

    bool skip() override { return true; }

    bool any(nlohmann::json& out) override {
        out = nlohmann::json(*cur_);
        return true;
    }
    bool any(nlohmann::ordered_json& out) override {
        out = nlohmann::ordered_json(*cur_);
        return true;
    }

    bool unit_variant(std::span<const std::string_view> words, std::size_t& index) override {
        if (cur_->is_string()) return identifier(*cur_, words, index);
        if (!cur_->is_object()) return wrong("string or map");
        if (cur_->size() != 1) return custom("invalid value: map, expected map with a single key");
        auto it = cur_->begin();
        if (!match(it.key(), words, index)) return false;
        if (!it.value().is_null()) {
            return custom(fmt::format("invalid type: {}, expected unit", found_text(it.value())));
        }
        return true;
    }

    bool tagged(std::string_view expected, std::string_view tag,
                std::span<const std::string_view> words, std::size_t& index,
                nlohmann::ordered_json& content, std::vector<std::string>&) override {
        if (cur_->is_array()) {
            if (cur_->empty()) return custom(missing_field(tag));
            if (!identifier(cur_->front(), words, index)) return false;
            content = nlohmann::ordered_json::array();
            for (auto it = std::next(cur_->begin()); it != cur_->end(); ++it) {
                content.push_back(nlohmann::ordered_json(*it));
            }
            return true;
        }
        if (!cur_->is_object()) return wrong(expected);
        content = nlohmann::ordered_json::object();
        bool seen = false;
        for (auto it = cur_->begin(); it != cur_->end(); ++it) {
            if (it.key() == tag) {
                if (!identifier(it.value(), words, index)) return false;
                seen = true;
            } else {
                content[it.key()] = nlohmann::ordered_json(it.value());
            }
        }
        return seen || custom(missing_field(tag));
    }

    bool finish() override { return true; }

  private:
    struct Frame {
        const J* node;
        typename J::const_iterator it;
        typename J::const_iterator end;
        std::size_t taken;
    };

    void push() { frames_.push_back({cur_, cur_->cbegin(), cur_->cend(), 0}); }

    bool wrong(std::string_view expected) {
        return custom(fmt::format("invalid type: {}, expected {}", found_text(*cur_), expected));
    }

    bool match(std::string_view word, std::span<const std::string_view> words, std::size_t& index) {
        auto it = std::find(words.begin(), words.end(), word);
        if (it == words.end()) return custom(unknown_variant(word, words));
        index = static_cast<std::size_t>(it - words.begin());
        return true;
    }

    bool identifier(const J& v, std::span<const std::string_view> words, std::size_t& index) {
        if (!v.is_string()) {
            return custom(
                fmt::format("invalid type: {}, expected variant identifier", found_text(v)));
        }
        return match(v.template get_ref<const std::string&>(), words, index);
    }

    const J* cur_;
    std::vector<Frame> frames_;
};

template <class J>
void append_json_value(std::string& out, const J& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::boolean:
            out += v.template get<bool>() ? "true" : "false";
            return;
        case nlohmann::json::value_t::number_unsigned:
            out += std::to_string(v.template get<std::uint64_t>());
            return;
        case nlohmann::json::value_t::number_integer:
            out += std::to_string(v.template get<std::int64_t>());
            return;
        case nlohmann::json::value_t::number_float:
            append_f64(out, v.template get<double>());
            return;
        case nlohmann::json::value_t::string:
            append_string(out, v.template get_ref<const std::string&>());
            return;
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : v) {
                if (!first) out += ',';
                first = false;
                append_json_value(out, element);
            }
            out += ']';
            return;
        }
        case nlohmann::json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                append_string(out, it.key());
                out += ':';
                append_json_value(out, it.value());
            }
            out += '}';
            return;
        }
        case nlohmann::json::value_t::binary: {
            out += '[';
            bool first = true;
            for (auto byte : v.get_binary()) {
                if (!first) out += ',';
                first = false;
                out += std::to_string(static_cast<unsigned>(byte));
            }
            out += ']';
            return;
        }
        default:
            out += "null";
    }
}

}  // namespace

bool Source::here(std::string message) {
    return custom(std::move(message));
}

bool Source::custom(std::string message) {
    error_ = Error{std::move(message), false, 0, 0};
    return false;
}

std::string Source::message() const {
    if (!error_) return {};
    if (!error_->placed) return error_->text;
    return fmt::format("{} at line {} column {}", error_->text, error_->line, error_->column);
}

std::unique_ptr<Source> text_source(std::string_view text) {
    return std::make_unique<TextSource>(text);
}
std::unique_ptr<Source> value_source(const nlohmann::json& value) {
    return std::make_unique<ValueSource<nlohmann::json>>(value);
}
std::unique_ptr<Source> value_source(const nlohmann::ordered_json& value) {
    return std::make_unique<ValueSource<nlohmann::ordered_json>>(value);
}

std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return shortest_text(value, false);
}

std::string echo_word(std::string_view word) {
    std::size_t i = 0;
    for (std::size_t shown = 0; i < word.size() && shown < kEchoLimit; ++shown) i += utf8_step(word, i).length;
    if (i >= word.size()) return std::string(word);
    return std::string(word.substr(0, i)) + "…";
}

std::string word_list(std::span<const std::string_view> words) {
    if (words.size() == 1) return fmt::format("`{}`", words[0]);
    if (words.size() == 2) return fmt::format("`{}` or `{}`", words[0], words[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", words[i]);
    }
    return out;
}

std::string number_found(const Number& n) {
    switch (n.kind) {
        case Number::Kind::unsigned_integer:
            return fmt::format("integer `{}`", n.u);
        case Number::Kind::signed_integer:
            return fmt::format("integer `{}`", n.i);
        case Number::Kind::floating:
            break;
    }
    return fmt::format("floating point `{}`", float_text(n.f));
}

void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the bytes that go out unchanged
    auto flush = [&](std::size_t end) { out.append(text.substr(run, end - run)); };
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            auto step = utf8_step(text, i);
            if (!step.valid) {
                flush(i);
                out += "\xEF\xBF\xBD";
                run = i + step.length;
            }
            i += step.length;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        flush(i);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
        run = ++i;
    }
    flush(text.size());
    out += '"';
}

void append_f64(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    out += shortest_text(value, false);
}

void append_f32(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    out += shortest_text(value, true);
}

void append_json(std::string& out, const nlohmann::json& value) {
    append_json_value(out, value);
}
void append_json(std::string& out, const nlohmann::ordered_json& value) {
    append_json_value(out, value);
}

}  // namespace varuno::record::detail
