#pragma once
// The loopback listener that the browser comes back to at the end of a Microsoft sign-in: it
// reads one request from each connection, many side by side, judges each as soon as it is
// complete, and ends at the redirect that carries this sign-in's state. It also writes the
// result page the browser shows.
//
// Every wait runs the listener's own event loop on the calling thread in short slices and
// measures its limits with the given clock, so tests can move time on.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/result.hpp"

namespace varuno::accounts {

inline constexpr std::chrono::seconds kRequestReadLimit{5};
inline constexpr std::size_t kMaxRequestBytes = 8192;
inline constexpr std::size_t kRequestReadPiece = 1024;
// Connections read at once; the oldest still unread one is closed to make room for another.
inline constexpr std::size_t kMaxRequestsRead = 64;
// New ports tried when another program holds the chosen one on ::1.
inline constexpr int kListenerRetries = 5;

inline constexpr std::string_view kNoUsableCode = "유효한 인증 코드가 없습니다.";
inline constexpr std::string_view kRequestTooLarge = "인증 응답 크기 초과";
inline constexpr std::string_view kNotOursAnswer =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

struct ListenerLoop;

// The browser connection that carried the code; the browser waits on it for its page.
class LoginConnection {
  public:
    struct Impl;
    explicit LoginConnection(std::unique_ptr<Impl> impl);
    ~LoginConnection();
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

class LoginListener {
  public:
    // Bound to 127.0.0.1 on a port the system chooses, and to [::1] on the same port where the
    // machine has that address; a failure is the system's text.
    static Result<std::unique_ptr<LoginListener>> bind_loopback();
    ~LoginListener();
    std::uint16_t port() const;

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    explicit LoginListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct AcceptedRedirect {
    std::string code;
    std::unique_ptr<LoginConnection> connection;
};

// Waits for this sign-in's redirect until the clock reaches `deadline`: none then (the listener
// and any connection being read are closed, nothing is written). An error redirect or one
// without a usable code has had the failure page written and ends with its sentence.
Result<std::optional<AcceptedRedirect>> accept_login_redirect(LoginListener& listener,
                                                              std::string_view expected_state,
                                                              base::Clock& clock,
                                                              base::Clock::Instant deadline);

struct RedirectVerdict {
    enum class Kind { not_ours, failure, code } kind = Kind::not_ours;
    std::string text;  // the failure sentence or the code
};

// The request target: the first run of characters that are not white space.
std::optional<std::string_view> request_target(std::string_view rest);
RedirectVerdict oauth_error_hint(std::string_view target, std::string_view expected_state);

std::string render_login_page(bool success);
// The whole response: status line, headers, blank line, page.
std::string login_response(bool success);
// Writes the response and shuts the writing side down, within `limit`.
Status write_login_response(LoginConnection& connection, bool success, base::Clock& clock,
                            base::Clock::Duration limit);

}  // namespace varuno::accounts
