// Writing compact JSON text: strings with their escapes, shortest numbers, generic values.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/json_messages.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"

namespace varuno::record::detail {

namespace {

using base::utf8_step;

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

// Eight bytes at once: true when one of them may need more than a copy (a control, a quote, a
// backslash or a byte of a longer UTF-8 sequence); a false alarm only costs the slow path.
bool may_need_escape(const char* at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    return ((w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) | has_zero(w ^ (kOnes * '"')) |
            has_zero(w ^ (kOnes * '\\'))) != 0;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t size = text.size();
    const char* data = text.data();
    std::size_t i = 0;
    // Most text (keys, ids, numbers as words) goes out unchanged, so the plain start is one copy.
    while (i + 8 <= size && !may_need_escape(data + i)) i += 8;
    while (i < size) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80 || c < 0x20 || c == '"' || c == '\\') break;
        ++i;
    }
    out.reserve(out.size() + size + 2);
    out += '"';
    out.append(data, i);
    if (i == size) {
        out += '"';
        return;
    }
    std::size_t run = i;  // start of the bytes that go out unchanged
    auto flush = [&](std::size_t end) { out.append(data + run, end - run); };
    while (i < size) {
        auto c = static_cast<unsigned char>(data[i]);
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
    flush(size);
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
