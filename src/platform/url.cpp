#include "platform/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "base/ascii.hpp"

namespace varuno::platform {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Schemes curl has no handler for still parse, so that the caller can refuse them by name.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

std::unexpected<Failure> parser_failure(CURLUcode rc) {
    return fail(curl_url_strerror(rc));
}

// A part that may be absent: nullopt for "no such part", the text otherwise.
Result<std::optional<std::string>> get_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* out = nullptr;
    CURLUcode rc = curl_url_get(u, part, &out, flags);
    switch (rc) {
        case CURLUE_OK: {
            std::string text(out);
            curl_free(out);
            return std::optional<std::string>(std::move(text));
        }
        case CURLUE_NO_SCHEME:
        case CURLUE_NO_USER:
        case CURLUE_NO_PASSWORD:
        case CURLUE_NO_OPTIONS:
        case CURLUE_NO_HOST:
        case CURLUE_NO_PORT:
        case CURLUE_NO_QUERY:
        case CURLUE_NO_FRAGMENT:
            return std::optional<std::string>();
        default:
            return parser_failure(rc);
    }
}

using base::ascii_lower;

Result<ParsedUrl> parse_with(std::string_view text, unsigned flags) {
    UrlHandle u(curl_url());
    if (!u) return fail(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
    const std::string input(text);
    if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, input.c_str(), flags); rc != CURLUE_OK)
        return parser_failure(rc);

    ParsedUrl url;
    VARUNO_TRY(scheme, get_part(u.get(), CURLUPART_SCHEME));
    url.scheme = ascii_lower(scheme.value_or(""));
    VARUNO_TRY(host, get_part(u.get(), CURLUPART_HOST));
    if (host) {
        url.host = ascii_lower(*host);
        if (url.host != *host) {
            if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_HOST, url.host.c_str(), 0);
                rc != CURLUE_OK)
                return parser_failure(rc);
        }
    }
    VARUNO_TRY(user, get_part(u.get(), CURLUPART_USER));
    url.user = user.value_or("");
    VARUNO_TRY(password, get_part(u.get(), CURLUPART_PASSWORD));
    url.password = password.value_or("");
    VARUNO_TRY(port, get_part(u.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT));
    if (port) {
        std::uint16_t value = 0;
        auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
        if (ec != std::errc() || end != port->data() + port->size())
            return parser_failure(CURLUE_BAD_PORT_NUMBER);
        url.port = value;
    }
    VARUNO_TRY(path, get_part(u.get(), CURLUPART_PATH));
    url.path = path.value_or("/");
    VARUNO_TRY(query, get_part(u.get(), CURLUPART_QUERY));
    url.query = std::move(query);
    VARUNO_TRY(fragment, get_part(u.get(), CURLUPART_FRAGMENT));
    url.fragment = std::move(fragment);
    VARUNO_TRY(whole, get_part(u.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT));
    url.text = whole.value_or(input);
    return url;
}

// The schemes whose addresses the WHATWG rules read with an authority and a hierarchical path.
bool is_web_scheme(std::string_view scheme) {
    return base::ascii_iequal(scheme, "http") || base::ascii_iequal(scheme, "https");
}

bool is_c0_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// What the WHATWG parser does to the input before it looks at it, and its reading of slashes
// in a web address, which curl refuses or reads otherwise.
std::string prepare_web_input(std::string_view text) {
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    std::string input;
    input.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);

    const std::size_t colon = input.find(':');
    if (colon == std::string::npos || !is_web_scheme(std::string_view(input).substr(0, colon)))
        return input;
    std::size_t after = colon + 1;
    while (after < input.size() && (input[after] == '/' || input[after] == '\\')) ++after;
    std::string out = input.substr(0, colon) + "://";
    const std::size_t rest_end = std::min(input.find_first_of("?#", after), input.size());
    for (std::size_t i = after; i < input.size(); ++i)
        out.push_back(i < rest_end && input[i] == '\\' ? '/' : input[i]);
    return out;
}

// The WHATWG percent-encode sets: each adds characters to the controls and non-ASCII bytes.
constexpr std::string_view kFragmentSet = " \"<>`";
constexpr std::string_view kQuerySet = " \"#<>'";
constexpr std::string_view kPathSet = " \"#<>?^`{}";
constexpr std::string_view kUserinfoSet = " \"#<>?^`{}/:;=@[\\]|";

std::string percent_encode(std::string_view text, std::string_view set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || set.find(c) != std::string_view::npos) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool is_single_dot(std::string_view segment) {
    return segment == "." || base::ascii_iequal(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
    return segment == ".." || base::ascii_iequal(segment, ".%2e") ||
           base::ascii_iequal(segment, "%2e.") || base::ascii_iequal(segment, "%2e%2e");
}

// The path with its dot segments resolved as the WHATWG parser does: a ".." takes the segment
// before it away, and a dot segment at the end leaves the path ending in "/".
std::string resolve_dot_segments(std::string_view path) {
    std::vector<std::string_view> kept;
    std::string_view rest = path.starts_with('/') ? path.substr(1) : path;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (is_double_dot(segment)) {
            if (!kept.empty()) kept.pop_back();
            if (last) kept.push_back({});
        } else if (is_single_dot(segment)) {
            if (last) kept.push_back({});
        } else {
            kept.push_back(segment);
        }
        if (last) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::string_view segment : kept) {
        out.push_back('/');
        out.append(segment);
    }
    return out.empty() ? "/" : out;
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
    return parse_with(text, kParseFlags);
}

Result<ParsedUrl> parse_web_url(std::string_view text) {
    const std::string input = prepare_web_input(text);
    const std::size_t colon = input.find(':');
    if (colon == std::string::npos || !is_web_scheme(std::string_view(input).substr(0, colon)))
        return parse_url(input);
    // curl keeps spaces and dot segments as written; the rules below deal with both.
    VARUNO_TRY(url, parse_with(input, kParseFlags | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS));
    url.user = percent_encode(url.user, kUserinfoSet);
    url.password = percent_encode(url.password, kUserinfoSet);
    url.path = percent_encode(resolve_dot_segments(url.path), kPathSet);
    if (url.query) url.query = percent_encode(*url.query, kQuerySet);
    if (url.fragment) url.fragment = percent_encode(*url.fragment, kFragmentSet);

    std::string written = url.scheme + "://";
    if (!url.user.empty() || !url.password.empty()) {
        written += url.user;
        if (!url.password.empty()) written += ":" + url.password;
        written += "@";
    }
    written += url.host;
    if (url.port) written += ":" + std::to_string(*url.port);
    written += url.path;
    if (url.query) written += "?" + *url.query;
    if (url.fragment) written += "#" + *url.fragment;
    url.text = std::move(written);
    return url;
}

Result<std::string> resolve_url(std::string_view base, std::string_view reference) {
    UrlHandle u(curl_url());
    if (!u) return fail(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
    const std::string base_text(base), reference_text(reference);
    if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, base_text.c_str(), kParseFlags);
        rc != CURLUE_OK)
        return parser_failure(rc);
    // With an address already set, curl reads a relative reference against it.
    if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, reference_text.c_str(), kParseFlags);
        rc != CURLUE_OK)
        return parser_failure(rc);
    VARUNO_TRY(whole, get_part(u.get(), CURLUPART_URL));
    if (!whole) return parser_failure(CURLUE_MALFORMED_INPUT);
    return std::move(*whole);
}

std::string form_urlencode(
    const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    auto append = [&](std::string_view text) {
        for (unsigned char c : text) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '*' || c == '-' || c == '.' || c == '_') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            }
        }
    };
    for (const auto& [name, value] : pairs) {
        if (&name != &pairs.front().first) out += '&';
        append(name);
        out += '=';
        append(value);
    }
    return out;
}

}  // namespace varuno::platform
