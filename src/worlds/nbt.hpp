#pragma once
// A reader of the game's NBT format (big-endian, names and strings in Java's modified UTF-8) that
// walks a document once and builds nothing the caller does not ask for. Documents come from
// downloads and friends: every length is checked against the bytes left before anything is
// allocated, sequences and nesting are capped, and nothing recurses deeper than the cap.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::worlds::nbt {

inline constexpr std::string_view kUnreadableMessage = "NBT 데이터를 읽을 수 없습니다.";

enum class Tag : std::uint8_t {
    end = 0,
    byte_ = 1,
    short_ = 2,
    int_ = 3,
    long_ = 4,
    float_ = 5,
    double_ = 6,
    byte_array = 7,
    string = 8,
    list = 9,
    compound = 10,
    int_array = 11,
    long_array = 12,
};

// Byte, short, int or long: the kinds read_integer takes.
constexpr bool is_integer(Tag kind) {
    return kind == Tag::byte_ || kind == Tag::short_ || kind == Tag::int_ || kind == Tag::long_;
}

struct Limits {
    std::size_t max_sequence = 262'144;  // elements of one list or array, bytes of none
    std::size_t max_depth = 512;         // compounds and lists inside one another
};

class Reader;
// Called for each entry of a compound with its kind and raw name. Returns true when it read the
// payload itself (through the reader), false to have it skipped.
using EntryFn = std::function<Result<bool>(Reader&, Tag, std::string_view name)>;

class Reader {
public:
    Reader(std::string_view bytes, Limits limits) : bytes_(bytes), limits_(limits) {}

    // The document: one named compound. Bytes after it are not looked at.
    Status read_root(const EntryFn& each);
    // The payload of a compound entry.
    Status read_compound(const EntryFn& each);
    // The payload of a byte, short, int or long as a signed number; other kinds fail.
    Result<std::int64_t> read_integer(Tag kind);
    // The payload of a string, turned into UTF-8.
    Result<std::string> read_string();
    // Passes over the payload of any kind without keeping it.
    Status skip(Tag kind);

private:
    Result<Tag> read_kind();
    Result<std::uint64_t> read_unsigned(std::size_t width);
    Result<std::string_view> take(std::size_t count);
    Status pass(std::size_t count);
    Result<std::string_view> read_raw_string();
    Status compound_body(const EntryFn& each);
    Status skip_at(Tag kind);
    Status enter();

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    Limits limits_;
};

// Java's modified UTF-8 (NUL as C0 80, characters beyond the BMP as two encoded surrogates) as
// UTF-8; a lone surrogate becomes U+FFFD. Malformed bytes fail.
Result<std::string> modified_utf8_to_utf8(std::string_view bytes);

}  // namespace varuno::worlds::nbt
