#include "diagnostics/mask_secrets.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/ascii.hpp"

namespace varuno::diagnostics {

namespace {

// Only the labels are matched by the expression, case-insensitively; where each value ends is
// decided by `value_end`, from the shape the label leaves it in. A label's quotes and separators
// may come encoded: URL-encoded, JSON-escaped (plainly or as \u0022), as HTML entities, or as a
// map printed by Java ("{Authorization=[Bearer value]}", "key" => "value"); letters written as
// \u0061 escapes are read as letters before the expression looks (`EscapedLetters`). The game's
// own command line passes "--accessToken" and the value as two words, which a printed argument
// list separates with a comma or a space, each word perhaps quoted, and a log printing one
// argument a line puts after the next line's prefix: the value is the first word that is not a
// time stamp, a level, a bracket group, a lone dash or bar, or a logger's name before a lone
// dash ("[time] [thread/INFO]: value", "time INFO logger - value"; ASCII, so the marker of a
// hidden value is never taken for one). An XBL3.0 authorization value is one wherever it stands.
// A JSON Web Token is a secret wherever it stands, with or without a label, and no label's reach
// steps over one. The groups tell the label kinds apart.
// A token's parts may be empty (an encrypted one's key), its last is not: a full stop after it
// ends a sentence.
#define VARUNO_WEB_TOKEN "((?-i:eyJ)[a-z0-9_-]{7,}(?:\\.[a-z0-9_-]*)+\\.[a-z0-9_-]+)"
#define VARUNO_QUOTE R"((?:\\*["']|%2[27]|\\+u002[27]|&quot;|&apos;|&#34;|&#39;|&#x22;|&#x27;))"
#define VARUNO_OPEN "(?:" VARUNO_QUOTE "|\\[)"
#define VARUNO_SEPARATOR R"((?:=>|[:=]|%3[ad]|\\+u003[ad]))"
#define VARUNO_SPACE R"((?:\s|%20|\+))"
#define VARUNO_LEVEL "(?:trace|debug|info|warning|warn|error|fatal|severe)\\b"
#define VARUNO_TIME "\\d[0-9:.,/+tz-]*"
// One word of a log line's prefix, with the blank after it.
#define VARUNO_PREFIX_WORD                                                             \
    "(?:\\[[\\x20-\\x5c\\x5e-\\x7e]*\\]:?[ \\t]*"                                       \
    "|(?:" VARUNO_TIME "(?:[ \\t]+[\\x21-\\x7e]+){0,4}?[ \\t]+\\[?" VARUNO_LEVEL "\\]?:?" \
    "|" VARUNO_TIME "|\\[?" VARUNO_LEVEL "\\]?:?|[-|]|[a-z_$][a-z0-9_$.]*[ \\t]+-)[ \\t]+)"
constexpr const char* kLabelPattern =
    "(?i:"
    "(authorization" VARUNO_QUOTE "?\\s*" VARUNO_SEPARATOR "\\s*" VARUNO_OPEN "?\\s*bearer"
    VARUNO_SPACE "+)"
    "|(xbl3\\.0" VARUNO_SPACE "+x(?:=|%3d|\\\\+u003d))"
    "|(<(?:auth_access_token|access_token|accesstoken|refresh_token|refreshtoken|client_secret|"
    "clientsecret|id_token|idtoken)>)"
    "|--accesstoken" VARUNO_QUOTE "?(?:[ \\t]*\\r?\\n[ \\t]*" VARUNO_PREFIX_WORD "+"
    "|\\s*,\\s*" VARUNO_QUOTE "?|\\s+" VARUNO_QUOTE "?)"
    "|(?:auth_access_token|access[_-]token|accesstoken|refresh[_-]token|refreshtoken|"
    "client[_-]secret|clientsecret|id[_-]?token|session[_-]?id|rps[_-]?ticket)" VARUNO_QUOTE "?\\s*"
    VARUNO_SEPARATOR "\\s*" VARUNO_OPEN "?"
    // A bare "token" or "session" is a label only as a quoted key or before '='.
    "|(?:token|session)(?:" VARUNO_QUOTE "\\s*" VARUNO_SEPARATOR R"(|\s*(?:=>|=|%3d|\\+u003d)))"
    "\\s*" VARUNO_OPEN "?"
    "|token:"
    // A bare bearer is looked at only when a long enough word follows it.
    "|(\\bbearer" VARUNO_SPACE "+)[\\x21-\\x7e]{16}"
    "|" VARUNO_WEB_TOKEN ")";
constexpr const char* kWebTokenPattern = "(?i:" VARUNO_WEB_TOKEN ")";
#undef VARUNO_QUOTE
#undef VARUNO_OPEN
#undef VARUNO_SEPARATOR
#undef VARUNO_SPACE
#undef VARUNO_LEVEL
#undef VARUNO_TIME
#undef VARUNO_PREFIX_WORD
#undef VARUNO_WEB_TOKEN

constexpr int kBearer = 1, kXbl = 2, kXml = 3, kBareBearer = 4, kWebToken = 5, kGroups = 6;

// A bearer value without the header's name is taken for a token only when it is this long, so
// "bearer of the news" stays.
constexpr std::size_t kBareBearerMin = 16;

// Never destroyed: a thread still writing history at exit may use them.
const RE2& label_pattern() {
    static const RE2& pattern = *new RE2(kLabelPattern);
    return pattern;
}
const RE2& web_token_pattern() {
    static const RE2& pattern = *new RE2(kWebTokenPattern);
    return pattern;
}

bool line_end(char c) { return c == '\n' || c == '\r'; }

// A credential is ASCII; a byte outside printable ASCII ends a value that is not quoted.
bool printable_ascii(char c) { return c > ' ' && c < 0x7f; }

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.size() - std::min(at, text.size()) >= prefix.size() &&
           base::ascii_iequal(text.substr(at, prefix.size()), prefix);
}

// The quotes a label may open a value with, each with the text that closes it.
constexpr std::pair<std::string_view, std::string_view> kQuotes[] = {
    {"&quot;", "&quot;"}, {"&apos;", "&apos;"}, {"&#34;", "&#34;"}, {"&#39;", "&#39;"},
    {"&#x22;", "&#x22;"}, {"&#x27;", "&#x27;"}, {"u0022", "u0022"}, {"u0027", "u0027"},
    {"%22", "%22"},       {"%27", "%27"},       {"\"", "\""},       {"'", "'"},
    {"[", "]"}};

// URL-encoded characters that end a value that is not quoted: quotes, '&', ',', ';', space and
// closing brackets.
constexpr std::string_view kEncodedEnds[] = {"%22", "%27", "%26", "%2c", "%3b",
                                             "%20", "%29", "%5d", "%7d"};

// Where an unquoted value ends: at white space, a quote (plain, escaped or encoded), '&', ',', ';',
// a closing bracket, '<' or the line's end (a query keeps its next pair, a map its brace).
std::size_t unquoted_end(std::string_view text, std::size_t at, int kind) {
    std::size_t end = at;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (kind == kXml) {
            if (c == '<' || line_end(c)) break;
            continue;
        }
        if (!printable_ascii(c) || std::string_view("\"',)]}<").find(c) != std::string_view::npos ||
            c == '&' || (kind != kXbl && c == ';'))
            break;
        // A value hidden already ends where its marker begins, so a second pass reads the same.
        if (c == '[' && text.substr(end).starts_with(kMaskedValue)) break;
        // The closing quote of a JSON string escaped once or more, or a character written as
        // an escape such as \u0022.
        if (c == '\\') {
            const std::size_t after = text.find_first_not_of('\\', end);
            if (after != std::string_view::npos &&
                std::string_view("\"'uU").find(text[after]) != std::string_view::npos)
                break;
        }
        // An XBL3.0 value holds its hash and token joined by ';', perhaps encoded.
        if (c == '%' && std::ranges::any_of(kEncodedEnds, [&](std::string_view e) {
                return starts_with_nocase(text, end, e) &&
                       (kind != kXbl || e != "%3b");
            }))
            break;
    }
    return end;
}

// Where a value that follows `label` ends, from `at` on. After an opening quote, in any of its
// encodings, the value runs to the matching closing quote whatever it holds.
std::size_t value_end(std::string_view text, std::size_t at, std::string_view label, int kind) {
    for (const auto& [open, close] : kQuotes) {
        if (label.size() < open.size() ||
            !base::ascii_iequal(label.substr(label.size() - open.size()), open))
            continue;
        const bool plain = open.size() == 1 && open != "[";
        const bool escaped = open.starts_with('u') ||
                             (plain && label.size() >= 2 && label[label.size() - 2] == '\\');
        std::size_t end = at;
        while (end < text.size() && !line_end(text[end])) {
            if (plain && !escaped && text[end] == '\\' && end + 1 < text.size() &&
                text[end + 1] == close[0]) {
                end += 2;  // an escaped quote inside a plainly quoted value
                continue;
            }
            if (starts_with_nocase(text, end, close)) {
                if (escaped)
                    while (end > at && text[end - 1] == '\\') --end;
                return end;
            }
            ++end;
        }
        return end;
    }
    return unquoted_end(text, at, kind);
}

struct Secret {
    std::size_t label = 0, value = 0, end = 0;
};

// A token glued to a letter or digit before it is a piece of some other word ("keyJson.a.b"),
// unless that letter or digit ends an escape ("%22", "\u0022").
bool glued_to_word(std::string_view text, std::size_t at) {
    if (at == 0 || !base::is_ascii_alnum(text[at - 1])) return false;
    const auto escape_ends_at = [&](std::string_view lead, std::size_t digits) {
        const std::size_t size = lead.size() + digits;
        return at >= size && text.substr(at - size, lead.size()) == lead &&
               base::is_ascii_hex(text.substr(at - digits, digits));
    };
    return !escape_ends_at("%", 2) && !escape_ends_at("\\u", 4);
}

// The first JSON Web Token that starts in [from, before); only that stretch is searched.
std::optional<Secret> web_token_in(std::string_view text, std::size_t from, std::size_t before) {
    constexpr std::string_view kLead = "eyJ";
    const std::string_view stretch = text.substr(0, std::min(text.size(), before + kLead.size() - 1));
    re2::StringPiece token;
    for (std::size_t at = stretch.find(kLead, from); at != std::string_view::npos;
         at = stretch.find(kLead, at + 1)) {
        if (web_token_pattern().Match(text, at, text.size(), RE2::ANCHOR_START, &token, 1) &&
            !glued_to_word(text, at))
            return Secret{at, at, at + token.size()};
    }
    return std::nullopt;
}

// A value that names nothing: JSON's null and its kin as other programs print them.
bool names_nothing(std::string_view value) {
    return base::ascii_iequal(value, "null") || base::ascii_iequal(value, "none") ||
           base::ascii_iequal(value, "undefined");
}

// The next credential whose label starts in [at, limit), the label's reach (a log line's prefix
// between the argument and its value), a token and its value looked for up to the text's end.
std::optional<Secret> next_secret(std::string_view text, std::size_t at, std::size_t limit) {
    re2::StringPiece groups[kGroups];
    while (at < limit &&
           label_pattern().Match(text, at, text.size(), RE2::UNANCHORED, groups, kGroups)) {
        const auto first = static_cast<std::size_t>(groups[0].data() - text.data());
        if (first >= limit) break;
        int kind = 0;
        for (int g = kBearer; g < kGroups; ++g)
            if (groups[g].data() != nullptr) kind = g;
        if (kind == kWebToken) {
            if (!glued_to_word(text, first)) return Secret{first, first, first + groups[0].size()};
            at = first + 1;
            continue;
        }
        // XBL3.0 after an escape ("%20", "\u0022") stands on its own; after a letter it is a
        // piece of another word.
        if (kind == kXbl && glued_to_word(text, first)) {
            at = first + 1;
            continue;
        }
        // A bare bearer's whole match holds the look at the word after it: its label is "bearer ".
        const std::string_view label = groups[kind == kBareBearer ? kind : 0];
        const std::size_t value = first + label.size();
        // A token inside a label's reach (taken there for a logger's name, say) is the secret.
        if (auto token = web_token_in(text, first, value)) return token;
        const std::string_view rest = text.substr(value);
        // A placeholder of a version document is not a credential; a value hidden already is
        // passed over whole, so a second pass finds nothing a first pass left (the marker's own
        // '[' may have been read as a map's opening bracket, or a map's bracket may open it).
        if (rest.starts_with(kMaskedValue)) {
            at = value + kMaskedValue.size();
            continue;
        }
        if (text[value - 1] == '[' && text.substr(value - 1).starts_with(kMaskedValue)) {
            at = value - 1 + kMaskedValue.size();
            continue;
        }
        std::size_t end = rest.starts_with("${") ? value : value_end(text, value, label, kind);
        // A value never ends inside a token.
        if (auto token = web_token_in(text, value, end)) end = std::max(end, token->end);
        const std::string_view found = text.substr(value, end - value);
        // A value another program hid already ("????????"), or any without a letter or digit (a
        // bracket before a marker), is left as it is.
        const bool hidden = std::ranges::none_of(found, base::is_ascii_alnum);
        const bool short_bare = kind == kBareBearer && end - value < kBareBearerMin;
        if (end > value && !hidden && !short_bare && !names_nothing(found))
            return Secret{first, value, end};
        at = first + 1;
    }
    return std::nullopt;
}

// Whether `code` is a character of labels and tokens: a letter, a digit, '_', '-' or '.'.
bool word_character(unsigned code) {
    return code < 0x80 && (base::is_ascii_alnum(static_cast<char>(code)) || code == '_' ||
                           code == '-' || code == '.');
}

// The text with every escape "\uXXXX" (after one backslash or more) of a character of labels
// and tokens read as that character, so a label or a token spelt in escapes is found; and where
// each of its characters begins in the text. Quotes and separators stay as written: the label
// rules read them escaped.
class EscapedLetters {
  public:
    explicit EscapedLetters(std::string_view text) : text_(text) {
        std::size_t at = text.find('\\');
        if (at == std::string_view::npos) return;
        for (; at < text.size(); ++at) {
            const std::size_t size = escape_size(at);
            if (size == 0) {
                if (!origin_.empty()) append(text[at], at);
                continue;
            }
            if (origin_.empty()) {
                decoded_.reserve(text.size());
                origin_.reserve(text.size() + 1);
                for (std::size_t i = 0; i < at; ++i) append(text[i], i);
            }
            append(static_cast<char>(code_at(at + size - 4)), at);
            at += size - 1;
        }
        if (!origin_.empty()) origin_.push_back(text.size());
    }

    std::string_view text() const { return origin_.empty() ? text_ : std::string_view(decoded_); }
    // Where the character at `at` of text() begins in the text (`at` may be its end).
    std::size_t origin(std::size_t at) const { return origin_.empty() ? at : origin_[at]; }
    // The first character of text() that begins at `at` of the text or after it.
    std::size_t from_origin(std::size_t at) const {
        if (origin_.empty()) return at;
        return static_cast<std::size_t>(std::ranges::lower_bound(origin_, at) - origin_.begin());
    }

  private:
    void append(char c, std::size_t from) {
        decoded_.push_back(c);
        origin_.push_back(from);
    }
    unsigned code_at(std::size_t at) const {
        unsigned code = 0;
        for (char c : text_.substr(at, 4))
            code = code * 16 + static_cast<unsigned>(base::ascii_hex_value(c));
        return code;
    }
    // The length of a decodable escape at `at`, 0 when none starts there.
    std::size_t escape_size(std::size_t at) const {
        if (text_[at] != '\\') return 0;
        const std::size_t u = text_.find_first_not_of('\\', at);
        if (u == std::string_view::npos || text_[u] != 'u' || u + 5 > text_.size() ||
            !base::is_ascii_hex(text_.substr(u + 1, 4)) || !word_character(code_at(u + 1)))
            return 0;
        return u + 5 - at;
    }

    std::string_view text_;
    std::string decoded_;
    std::vector<std::size_t> origin_;  // empty: nothing was decoded
};

}  // namespace

std::size_t secret_free_start(std::string_view text, std::size_t from) {
    if (from == 0 || from >= text.size()) return std::min(from, text.size());
    const EscapedLetters view(text);
    const std::string_view scan = view.text();
    const std::size_t limit = view.from_origin(from);
    std::size_t at = view.from_origin(from > kSecretLookBehind ? from - kSecretLookBehind : 0);
    while (const auto secret = next_secret(scan, at, limit)) {
        if (view.origin(secret->end) > from) return view.origin(secret->end);
        at = std::max(secret->end, secret->label + 1);
    }
    return from;
}

std::string mask_secrets(std::string_view text) {
    const EscapedLetters view(text);
    const std::string_view scan = view.text();
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0, scanned = 0;
    while (const auto secret = next_secret(scan, scanned, scan.size())) {
        const std::size_t value = view.origin(secret->value);
        out.append(text.substr(copied, value - copied));
        out.append(kMaskedValue);
        copied = view.origin(secret->end);
        scanned = secret->end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace varuno::diagnostics
