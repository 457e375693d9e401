/*
 * Assembles what the shell starts with and draws the app icon in code. build_shell_context makes a
 * fresh bridge token, builds the injected scripts, one of them from that token, and then hashes
 * the finished scripts into the content security policy. That order matters, because the script
 * needs the token and the policy needs the final script text. The icon comes from two distance
 * functions whose results become pixel coverage.
 */
#include "shell/shell_context.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

#include "app/startup.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "shell/font_families.hpp"
#include "shell/ipc_script.hpp"

namespace varuno::shell {

namespace {

constexpr std::size_t kBridgeTokenBytes = 32;

// The span borrows the string's memory, so the string must outlive its use.
std::span<const unsigned char> as_bytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

std::string sha256_source(std::string_view script) {
    platform::Hasher hasher(platform::HashKind::sha256);
    hasher.update(script);
    auto digest = hasher.finish();
    // Base64 writes 4 characters for each started group of 3 bytes, so a 32-byte digest gives 4 *
    // (34 / 3) = 44. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
    // terminator.
    std::string b64(4 * ((digest.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest.data(), static_cast<int>(digest.size()));
    return "'sha256-" + b64 + "'";
}

// Distance from p to the segment a-b.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    // Clamping t makes points past an end measure to that end, which rounds the stroke's ends. The
    // two ends must differ, or this divides by zero.
    double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    double cx = ax + t * dx - px, cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

// Signed distance to a rounded square covering [0, size] with corner radius r.
double rounded_square_distance(double px, double py, double size, double r) {
    double h = size / 2;
    double qx = std::abs(px - h) - (h - r), qy = std::abs(py - h) - (h - r);
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    // Negative inside, zero on the edge. With size 512 and r 112 the centre has qx = qy = -144,
    // giving -144 - 112 = -256.
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

}  // namespace

std::vector<std::uint8_t> render_brand_icon(int size) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    const double s = size, radius = s * 14.0 / 64.0, stroke = s * 0.085;
    // The glyph: a V drawn with round ends.
    const double top = s * 0.27, bottom = s * 0.74, left = s * 0.28, right = s * 0.72, mid = s * 0.5;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double px = x + 0.5, py = y + 0.5;
            // Turns distance into coverage over a one-pixel ramp, which smooths the edge: -0.5
            // gives 1, 0 gives 0.5 and 0.5 gives 0.
            double shape = std::clamp(0.5 - rounded_square_distance(px, py, s, radius), 0.0, 1.0);
            double glyph_d = std::min(segment_distance(px, py, left, top, mid, bottom),
                                      segment_distance(px, py, right, top, mid, bottom));
            double glyph = std::clamp(stroke / 2 + 0.5 - glyph_d, 0.0, 1.0);
            auto* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            auto mix = [&](double green, double white) {
                return static_cast<std::uint8_t>(std::lround(green * (1 - glyph) + white * glyph));
            };
            p[0] = mix(0x00, 0xff);
            p[1] = mix(0x5f, 0xff);
            p[2] = mix(0x10, 0xff);
            p[3] = static_cast<std::uint8_t>(std::lround(shape * 255));
        }
    }
    return pixels;
}

ShellContext build_shell_context() {
    ShellContext context;
    context.application_id = app::kApplicationId;
    context.bridge_token = platform::hex_lower(as_bytes(platform::random_bytes(kBridgeTokenBytes)));
    context.injected_scripts = {app::kLinuxFlagScript, ipc_script(context.bridge_token)};
    // Without the list the page measures its fonts itself.
    if (auto families = installed_font_families(); !families.empty())
        context.injected_scripts.push_back(font_families_script(families));
    std::vector<std::string> hashes;
    // Each hash covers the exact script text, so a script edited or added after this loop would
    // not match the policy.
    for (const auto& script : context.injected_scripts) hashes.push_back(sha256_source(script));
    context.content_security_policy = content_security_policy(hashes);
    context.assets = embedded_assets();
    context.icon_rgba = render_brand_icon(kIconSize);
    return context;
}

}  // namespace varuno::shell
