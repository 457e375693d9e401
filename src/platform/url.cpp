#include "platform/url.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>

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

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
    UrlHandle u(curl_url());
    if (!u) return fail(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
    const std::string input(text);
    if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, input.c_str(), kParseFlags);
        rc != CURLUE_OK)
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
