#include "base/record.hpp"

#include <fmt/format.h>

namespace varuno::record {

nlohmann::ordered_json ordered_value_of_own_text(std::string_view text) {
    return nlohmann::ordered_json::parse(text);
}

std::string format_time(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    auto ns = time_point_cast<nanoseconds>(time);
    auto day = floor<days>(ns);
    year_month_day date{day};
    hh_mm_ss clock{ns - day};
    std::string out =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    auto fraction = clock.subseconds().count();
    if (fraction != 0) {
        if (fraction % 1'000'000 == 0) {
            out += fmt::format(".{:03}", fraction / 1'000'000);
        } else if (fraction % 1'000 == 0) {
            out += fmt::format(".{:06}", fraction / 1'000);
        } else {
            out += fmt::format(".{:09}", fraction);
        }
    }
    out += "+00:00";
    return out;
}

namespace {

// Reads exactly `width` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    if (text.size() - pos < width) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, std::string_view any_of) {
    if (pos >= text.size() || any_of.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_time(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!digits(text, pos, 4, y) || !expect(text, pos, "-") || !digits(text, pos, 2, mo) ||
        !expect(text, pos, "-") || !digits(text, pos, 2, d) || !expect(text, pos, "Tt ") ||
        !digits(text, pos, 2, h) || !expect(text, pos, ":") || !digits(text, pos, 2, mi) ||
        !expect(text, pos, ":") || !digits(text, pos, 2, s)) {
        return std::nullopt;
    }
    year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;

    std::int64_t fraction_ns = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        std::int64_t scale = 100'000'000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (count < 9) {
                fraction_ns += (text[pos] - '0') * scale;
                scale /= 10;
            }
            ++count;
            ++pos;
        }
        if (count == 0) return std::nullopt;
    }

    minutes offset{0};
    if (expect(text, pos, "Zz")) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        bool negative = text[pos] == '-';
        ++pos;
        int oh = 0, om = 0;
        if (!digits(text, pos, 2, oh) || !expect(text, pos, ":") || !digits(text, pos, 2, om) ||
            oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset = hours{oh} + minutes{om};
        if (negative) offset = -offset;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    auto local = sys_days{date} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{fraction_ns};
    return time_point_cast<system_clock::duration>(local - offset);
}

}  // namespace varuno::record
