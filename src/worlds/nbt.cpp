/*
 * Walks binary NBT strictly forward. All input passes through one bounds-checked step that
 * advances the position, so truncated data turns into a failure there. Compounds are offered entry
 * by entry to a callback, and what it leaves is skipped; skipping and compound reading call each
 * other, so the shared depth counter is what bounds recursion on nested input.
 */
#include "worlds/nbt.hpp"

#include "base/text.hpp"

namespace varuno::worlds::nbt {

namespace {

constexpr std::uint8_t kLastKind = static_cast<std::uint8_t>(Tag::long_array);

auto unreadable() { return fail(std::string(kUnreadableMessage)); }

// The fewest bytes one element of a list of this kind takes, so a declared count can be
// weighed against the bytes left before anything is read.
std::size_t least_size(Tag kind) {
    // A list takes 5 bytes for its element kind and count, an array 4 for its count, a string 2
    // for its length, and an empty compound 1 for its end tag.
    switch (kind) {
        case Tag::end: return 0;
        case Tag::byte_: return 1;
        case Tag::short_: return 2;
        case Tag::int_: case Tag::float_: return 4;
        case Tag::long_: case Tag::double_: return 8;
        case Tag::byte_array: case Tag::int_array: case Tag::long_array: return 4;
        case Tag::string: return 2;
        case Tag::list: return 5;
        case Tag::compound: return 1;
    }
    return 1;
}

// Zero marks a kind whose size has to be read from the data.
std::size_t fixed_size(Tag kind) {
    switch (kind) {
        case Tag::byte_: return 1;
        case Tag::short_: return 2;
        case Tag::int_: case Tag::float_: return 4;
        case Tag::long_: case Tag::double_: return 8;
        default: return 0;
    }
}

// One UTF-16 unit of modified UTF-8 starting at `i`; none for malformed bytes.
bool next_unit(std::string_view s, std::size_t& i, std::uint32_t& unit) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    // A raw zero byte is malformed here: modified UTF-8 writes it as C0 80, which the two-byte
    // branch decodes to 0. Four-byte UTF-8 forms match no branch and fail.
    if (b0 != 0 && b0 < 0x80) {
        unit = b0;
        i += 1;
    } else if ((b0 & 0xE0) == 0xC0 && cont(1)) {
        unit = ((b0 & 0x1Fu) << 6) | at(1);
        i += 2;
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        // EA B0 80 gives 0xA000 + 0xC00 + 0 = 0xAC00.
        unit = ((b0 & 0x0Fu) << 12) | (at(1) << 6) | at(2);
        i += 3;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Characters above U+FFFF arrive as two surrogates of three bytes each and are joined into one
// code point; a surrogate without its partner becomes U+FFFD.
Result<std::string> modified_utf8_to_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::uint32_t unit = 0;
        if (!next_unit(s, i, unit)) return unreadable();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Looks ahead on a copy of the position, so a unit that is no low surrogate is read
            // again in the next round.
            std::size_t j = i;
            std::uint32_t low = 0;
            if (j < s.size() && next_unit(s, j, low) && low >= 0xDC00 && low <= 0xDFFF) {
                // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                base::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i = j;
                continue;
            }
            unit = 0xFFFD;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            unit = 0xFFFD;
        }
        base::append_utf8(out, unit);
    }
    return out;
}

Result<std::string_view> Reader::take(std::size_t count) {
    // Compared with the bytes left, as pos_ + count could overflow; pos_ does not pass the end, so
    // the subtraction cannot wrap.
    if (count > bytes_.size() - pos_) return unreadable();
    auto out = bytes_.substr(pos_, count);
    pos_ += count;
    return out;
}

Status Reader::pass(std::size_t count) {
    VARUNO_CHECK(take(count));
    return {};
}

// NBT numbers are big-endian: 01 02 gives 258.
Result<std::uint64_t> Reader::read_unsigned(std::size_t width) {
    VARUNO_TRY(raw, take(width));
    std::uint64_t value = 0;
    for (char c : raw) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

Result<Tag> Reader::read_kind() {
    VARUNO_TRY(raw, read_unsigned(1));
    // Checked before the cast, so a Tag from here names a known kind.
    if (raw > kLastKind) return unreadable();
    return static_cast<Tag>(raw);
}

Result<std::string_view> Reader::read_raw_string() {
    VARUNO_TRY(length, read_unsigned(2));
    return take(static_cast<std::size_t>(length));
}

// After a success the caller must lower depth_ again; a refusal leaves it unchanged.
Status Reader::enter() {
    if (depth_ >= limits_.max_depth) return unreadable();
    ++depth_;
    return {};
}

Status Reader::read_root(const EntryFn& each) {
    VARUNO_TRY(kind, read_kind());
    if (kind != Tag::compound) return unreadable();
    // The root's name is read to move past it and then dropped.
    VARUNO_CHECK(read_raw_string());
    return read_compound(each);
}

Status Reader::read_compound(const EntryFn& each) {
    VARUNO_CHECK(enter());
    // The body is a separate method so that its early returns still pass the decrement below.
    auto done = compound_body(each);
    --depth_;
    return done;
}

// The callback must consume the whole payload and return true, or consume nothing and return
// false; anything else puts the reader out of step. Names reach it as raw, undecoded bytes.
Status Reader::compound_body(const EntryFn& each) {
    for (;;) {
        VARUNO_TRY(kind, read_kind());
        if (kind == Tag::end) return {};
        VARUNO_TRY(name, read_raw_string());
        bool consumed = false;
        // Without a callback every entry is skipped.
        if (each) {
            VARUNO_TRY(used, each(*this, kind, name));
            consumed = used;
        }
        if (!consumed) VARUNO_CHECK(skip_at(kind));
    }
}

Result<std::int64_t> Reader::read_integer(Tag kind) {
    const std::size_t width = fixed_size(kind);
    if (!is_integer(kind)) return unreadable();
    VARUNO_TRY(raw, read_unsigned(width));
    // Sign-extend from the kind's width.
    const unsigned shift = static_cast<unsigned>(64 - 8 * width);
    // The byte FF is shifted up by 56 bits and back down, which copies its sign bit and gives -1.
    return static_cast<std::int64_t>(raw << shift) >> shift;
}

Result<std::string> Reader::read_string() {
    VARUNO_TRY(raw, read_raw_string());
    return modified_utf8_to_utf8(raw);
}

Status Reader::skip(Tag kind) { return skip_at(kind); }

Status Reader::skip_at(Tag kind) {
    switch (kind) {
        case Tag::end:
            return unreadable();
        case Tag::byte_: case Tag::short_: case Tag::int_: case Tag::long_: case Tag::float_: case Tag::double_:
            return pass(fixed_size(kind));
        case Tag::string:
            {
            // Skipped text is not decoded, so malformed characters in an unwanted string go
            // unnoticed.
            VARUNO_TRY(length, read_unsigned(2));
            return pass(static_cast<std::size_t>(length));
        }
        case Tag::byte_array: case Tag::int_array: case Tag::long_array: {
            VARUNO_TRY(raw, read_unsigned(4));
            const std::size_t element = kind == Tag::byte_array ? 1 : kind == Tag::int_array ? 4 : 8;
            // Capping the count first keeps the multiplication by at most 8 below from
            // overflowing.
            if (raw > 0x7FFFFFFF || raw > limits_.max_sequence) return unreadable();
            return pass(static_cast<std::size_t>(raw) * element);
        }
        case Tag::compound:
            return read_compound(nullptr);
        case Tag::list: {
            VARUNO_TRY(element, read_kind());
            VARUNO_TRY(raw, read_unsigned(4));
            if (raw > 0x7FFFFFFF || raw > limits_.max_sequence) return unreadable();
            const auto count = static_cast<std::size_t>(raw);
            // An empty list may name the end kind. This must come before the division, as
            // least_size is 0 for that kind.
            if (element == Tag::end) return count == 0 ? Status{} : unreadable();
            // Refuses a count the remaining bytes cannot hold before looping; dividing avoids an
            // overflowing product.
            if (count > (bytes_.size() - pos_) / least_size(element)) return unreadable();
            if (const std::size_t width = fixed_size(element); width != 0)
                return pass(count * width);
            // Lists of variable-size elements count as a nesting level, like compounds.
            VARUNO_CHECK(enter());
            Status each{};
            // Stops at the first failure but still reaches the decrement.
            for (std::size_t i = 0; i < count && each; ++i) each = skip_at(element);
            --depth_;
            return each;
        }
    }
    return unreadable();
}

}  // namespace varuno::worlds::nbt
