#pragma once
// Text from bytes that came from outside (child-process output, file names).

#include <string>
#include <string_view>
#include <vector>

namespace varuno::base {

// One step through UTF-8 text at byte i: a whole valid sequence and its code point, or the
// maximal ill-formed subpart there (at least one byte).
struct Utf8Step {
    std::size_t length;
    bool valid;
    char32_t cp;
};
Utf8Step utf8_step(std::string_view s, std::size_t i);

bool is_valid_utf8(std::string_view bytes);
// How many characters (Unicode scalar values) the text holds; each ill-formed subpart counts one.
std::size_t scalar_count(std::string_view text);
// How many bytes at the end begin a character that the bytes do not finish (0 to 3): the part
// to carry over when text is cut into pieces that are decoded one by one.
std::size_t utf8_partial_tail(std::string_view bytes);
// The first `count` characters (Unicode scalar values) of UTF-8 text, or all of it when shorter.
std::string truncate_chars(std::string_view text, std::size_t count);
// The first `max_chars` characters of UTF-8 text (whole characters, not bytes).
std::string cut_chars(std::string_view text, std::size_t max_chars);
// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t cp);

// The bytes as UTF-8: valid input comes back unchanged, every invalid sequence becomes one
// U+FFFD (a maximal ill-formed subpart each). Nothing is trimmed, so a line end stays.
std::string decode_output_line(std::string_view bytes);

// Whether the text holds a control character (U+0000 to U+001F, U+007F to U+009F) as a whole
// UTF-8 sequence; invalid bytes are not one.
bool has_control_character(std::string_view text);
// Whether the code point has the Unicode White_Space property (line ends included).
bool is_white_space(char32_t cp);
// The text without Unicode white space at either end; invalid bytes are not white space.
std::string_view trim_white_space(std::string_view text);
// The text without trailing ASCII white space (its line end included): a console line as it is
// kept and shown.
std::string_view trim_line_end(std::string_view text);
// The pieces between runs of Unicode white space, none empty.
std::vector<std::string> split_white_space(std::string_view text);
// The pieces between every `at`, empty ones kept.
std::vector<std::string_view> split_at(std::string_view text, char at);
// The first `count` characters of UTF-8 text (whole characters, not bytes), or all of it.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace varuno::base
