#include "platform/text_case.hpp"

#include <glib.h>

#include "base/text.hpp"

namespace varuno::platform {

std::string lower_case(std::string_view text) {
    const std::string valid =
        base::is_valid_utf8(text) ? std::string(text) : base::decode_output_line(text);
    // GLib's result ends at a NUL, so a NUL byte of the input is carried over between pieces.
    std::string out;
    out.reserve(valid.size());
    bool first = true;
    for (std::string_view piece : base::split_at(valid, '\0')) {
        if (!first) out += '\0';
        first = false;
        gchar* lowered = g_utf8_strdown(piece.data(), static_cast<gssize>(piece.size()));
        out += lowered;
        g_free(lowered);
    }
    return out;
}

}  // namespace varuno::platform
