#pragma once
// Hiding credentials in texts that are kept or shown (job messages, logs).

#include <cstddef>
#include <string>
#include <string_view>

namespace varuno::diagnostics {

inline constexpr std::string_view kMaskedValue = "[가림]";

// A copy of `text` where every credential-looking value after a known label (a bearer
// authorization, access_token or accessToken, refresh_token, client_secret, id_token, RpsTicket,
// each also camel-cased, as an XML element or a header such as X-Access-Token, auth_access_token,
// a session id, token: and a quoted "token" or token=, the "--accessToken <value>" argument, also
// as a printed list, its words perhaps quoted, or on the next log line as the first word past its
// time stamps, levels, bracket groups and logger name) is replaced, whole, by "[가림]", the label
// staying readable; so is every XBL3.0 "x=<hash>;<token>" value and every JSON Web Token, label
// or not, and no label's reach steps over a token. A label's quotes and separators are read in
// any of their encodings (%22, \u0022, &quot;, a map's =[ ]), and letters written as \u0061
// escapes as letters. A quoted value is hidden up to its closing quote; an unquoted one up to
// white space, a quote, '&', ',', ';', a closing bracket or the line's end. A value without a
// letter or digit, or that names nothing (null, none, undefined), stays. Labels match in any
// letter case. Masking what was masked changes nothing. Never fails.
std::string mask_secrets(std::string_view text);

// How far before a cut `secret_free_start` looks for a credential's label: a reader cutting a
// text keeps this much before the cut for it.
inline constexpr std::size_t kSecretLookBehind = 4096;

// Where a text cut at `from` may start so that no bit of a credential is left there without its
// label: `from`, or past the value of a credential whose label or value the cut splits. The bytes
// before `from` are only looked at, up to `kSecretLookBehind` of them.
std::size_t secret_free_start(std::string_view text, std::size_t from);

}  // namespace varuno::diagnostics
