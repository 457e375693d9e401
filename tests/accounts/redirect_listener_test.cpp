// The loopback listener of the sign-in, driven by raw browser connections and a fake clock.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <vector>

#include "accounts/redirect_listener.hpp"

using namespace varuno;
using accounts::RedirectVerdict;
using namespace std::chrono_literals;

namespace {

constexpr const char* kState = "s7Q2kXvR9pLmN4wZ8tYc3bH6jF1dG5aE0uIoPqWeRtY";

// A socket address of the IPv4 or the IPv6 loopback.
struct Loopback {
    sockaddr_storage storage{};
    socklen_t size = 0;
    Loopback(int family, std::uint16_t port) {
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(port);
            a->sin6_addr = in6addr_loopback;
            size = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&storage);
            a->sin_family = AF_INET;
            a->sin_port = htons(port);
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof *a;
        }
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// One browser connection to the listener.
struct Browser {
    int fd = -1;
    explicit Browser(std::uint16_t port, int family = AF_INET) {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const Loopback address(family, port);
        EXPECT_EQ(::connect(fd, address.get(), address.size), 0) << std::strerror(errno);
    }
    ~Browser() { ::close(fd); }
    // Neither closed nor answered so far.
    bool waiting() const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
    void send(std::string_view text) const { EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), (ssize_t)text.size()); }
    void end_sending() const { ::shutdown(fd, SHUT_WR); }
    // Everything until the listener closes (a safety limit guards a broken test).
    std::string answer() const {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10'000) <= 0) return out + "<no end>";
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return out;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
};

struct Wait {
    base::FakeClock clock;
    std::unique_ptr<accounts::LoginListener> listener = std::move(*accounts::LoginListener::bind_loopback());
    std::future<Result<std::optional<accounts::AcceptedRedirect>>> result;

    void start() {
        result = std::async(std::launch::async, [this, deadline = clock.now() + 300s] {
            return accounts::accept_login_redirect(*listener, kState, clock, deadline);
        });
    }
    bool ended_within(std::chrono::milliseconds limit) { return result.wait_for(limit) == std::future_status::ready; }
    std::uint16_t port() const { return listener->port(); }
};

std::string redirect(std::string_view query) { return "GET /?" + std::string(query) + " HTTP/1.1\r\nHost: localhost\r\n\r\n"; }

}  // namespace

TEST(RedirectListener, OthersGet400AndTheRedirectGivesTheCodeAndItsConnection) {
    Wait w;
    w.start();
    {
        Browser icon(w.port());
        icon.send("GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n");
        EXPECT_EQ(icon.answer(), accounts::kNotOursAnswer);
        EXPECT_EQ(std::string(accounts::kNotOursAnswer).size(), 66u);
    }
    Browser twice(w.port());
    twice.send(redirect(std::string("state=") + kState + "&state=" + kState + "&code=abc"));
    EXPECT_EQ(twice.answer(), accounts::kNotOursAnswer);
    Browser wrong(w.port());
    wrong.send(redirect("state=other&error=access_denied"));
    EXPECT_EQ(wrong.answer(), accounts::kNotOursAnswer);

    Browser browser(w.port());
    // The request line may come in pieces.
    const std::string request = redirect(std::string("state=") + kState + "&code=abc");
    browser.send(request.substr(0, 7));
    std::this_thread::sleep_for(50ms);
    browser.send(request.substr(7));
    auto accepted = w.result.get();
    ASSERT_TRUE(accepted && *accepted) << (accepted ? "time limit" : accepted.error().message);
    EXPECT_EQ((*accepted)->code, "abc");

    ASSERT_TRUE(accounts::write_login_response(*(*accepted)->connection, true, w.clock, 2s));
    const std::string page = browser.answer();
    const std::string body = accounts::render_login_page(true);
    EXPECT_EQ(page,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
              "Referrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n"
              "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; "
              "frame-ancestors 'none'; form-action 'none'\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

TEST(RedirectListener, BrokenRequestsCloseWithoutAnAnswerAndTheWaitGoesOn) {
    Wait w;
    w.start();
    for (std::string bad : {std::string("POST /?state=") + kState + "&code=abc HTTP/1.1\r\n\r\n",
                            std::string("get /?state=") + kState + "&code=abc HTTP/1.1\r\n\r\n",
                            std::string("GET \r\n\r\n"), std::string("\r\n\r\n"), std::string(8193, 'G')}) {
        Browser b(w.port());
        b.send(bad);
        EXPECT_EQ(b.answer(), "") << bad.substr(0, 20);
    }
    EXPECT_FALSE(w.ended_within(10ms));
    // Lines ending in a line feed alone count once the browser ends its side.
    Browser lf(w.port());
    lf.send(std::string("GET /?state=") + kState + "&code=xyz HTTP/1.1\n");
    lf.end_sending();
    auto accepted = w.result.get();
    ASSERT_TRUE(accepted && *accepted);
    EXPECT_EQ((*accepted)->code, "xyz");
}

TEST(RedirectListener, EachSilentConnectionIsClosedAfterItsOwnFiveSeconds) {
    Wait w;
    w.start();
    // A complete request is judged at once while an earlier connection says nothing.
    Browser first(w.port());
    {
        Browser icon(w.port());
        icon.send("GET /favicon.ico HTTP/1.1\r\n\r\n");
        EXPECT_EQ(icon.answer(), accounts::kNotOursAnswer);
    }
    EXPECT_TRUE(first.waiting());
    w.clock.advance(3s);
    Browser second(w.port());
    {
        // Answered only once the connection before it was taken in, at the clock's new time.
        Browser icon(w.port());
        icon.send("GET /favicon.ico HTTP/1.1\r\n\r\n");
        EXPECT_EQ(icon.answer(), accounts::kNotOursAnswer);
    }
    w.clock.advance(2s);
    EXPECT_EQ(first.answer(), "");
    EXPECT_TRUE(second.waiting());
    w.clock.advance(3s);
    EXPECT_EQ(second.answer(), "");

    Browser next(w.port());
    next.send(redirect(std::string("state=") + kState + "&code=after"));
    if (!w.ended_within(10s)) w.clock.advance(300s);  // a broken listener: end the wait
    auto accepted = w.result.get();
    ASSERT_TRUE(accepted && *accepted);
    EXPECT_EQ((*accepted)->code, "after");
}

TEST(RedirectListener, IdleConnectionsNeverHoldUpTheRedirect) {
    Wait w;
    w.start();
    // More idle connections than are read at once: the oldest unread one makes room each time.
    std::vector<std::unique_ptr<Browser>> idle;
    for (std::size_t i = 0; i <= accounts::kMaxRequestsRead; ++i)
        idle.push_back(std::make_unique<Browser>(w.port()));
    EXPECT_EQ(idle.front()->answer(), "");
    EXPECT_TRUE(idle[1]->waiting());
    for (int i = 0; i < 10; ++i) idle.push_back(std::make_unique<Browser>(w.port()));

    // The clock stands: nothing has run out its five seconds.
    Browser browser(w.port());
    browser.send(redirect(std::string("state=") + kState + "&code=abc"));
    if (!w.ended_within(10s)) w.clock.advance(300s);  // a broken listener: end the wait
    auto accepted = w.result.get();
    ASSERT_TRUE(accepted && *accepted) << (accepted ? "time limit" : accepted.error().message);
    EXPECT_EQ((*accepted)->code, "abc");
}

TEST(RedirectListener, TheListenerHoldsItsPortOnTheIpv6LoopbackToo) {
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const Loopback any_port(AF_INET6, 0);
    const bool has_ipv6 = probe >= 0 && ::bind(probe, any_port.get(), any_port.size) == 0;
    const int why = errno;
    if (probe >= 0) ::close(probe);
    if (!has_ipv6) GTEST_SKIP() << "no ::1 on this machine: " << std::strerror(why);

    Wait w;
    w.start();
    // No other program can take the redirect's port on ::1.
    const int other = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const Loopback same_port(AF_INET6, w.port());
    const int bound = ::bind(other, same_port.get(), same_port.size);
    const int err = errno;
    EXPECT_NE(bound, 0);
    EXPECT_EQ(err, EADDRINUSE);
    ::close(other);

    Browser browser(w.port(), AF_INET6);
    browser.send(redirect(std::string("state=") + kState + "&code=v6"));
    if (!w.ended_within(10s)) w.clock.advance(300s);  // not heard on ::1: end the wait
    auto accepted = w.result.get();
    ASSERT_TRUE(accepted && *accepted);
    EXPECT_EQ((*accepted)->code, "v6");
}

TEST(RedirectListener, TheWaitEndsAtItsLimitWithNothingWritten) {
    Wait w;
    w.start();
    Browser reading(w.port());
    reading.send("GET /?state=");
    EXPECT_FALSE(w.ended_within(100ms));
    w.clock.advance(4s);
    EXPECT_FALSE(w.ended_within(100ms));
    w.clock.advance(296s);
    auto outcome = w.result.get();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(reading.answer(), "");
}

TEST(RedirectListener, AnErrorRedirectShowsTheFailurePageAndEndsWithItsSentence) {
    Wait w;
    w.start();
    Browser b(w.port());
    b.send(redirect(std::string("state=") + kState + "&error=access_denied&error_description=AADSTS65004%3A+declined"));
    const std::string page = b.answer();
    EXPECT_NE(page.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
    EXPECT_NE(page.find("로그인을 완료하지 못했습니다"), std::string::npos);
    EXPECT_EQ(page.find("declined"), std::string::npos);  // the description stays out of the page
    auto outcome = w.result.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message,
              "Microsoft 인증 오류 (access_denied AADSTS65004). 동의가 거절되었거나 서비스 정책으로 제한되었습니다.");
}

TEST(OauthErrorHint, JudgesOneRequestTarget) {
    using K = RedirectVerdict::Kind;
    const std::string s = std::string("state=") + kState;
    const std::string generic = "앱의 등록/리디렉션 설정과 서비스 응답을 확인해야 합니다.";
    struct Case {
        std::string target;
        K kind;
        std::string text;
    } cases[] = {
        {"/?" + s + "&code=abc", K::code, "abc"},
        {"/?code=a%2Bb+c&" + s, K::code, "a+b c"},
        {"/favicon.ico", K::not_ours, ""},
        {"?" + s + "&code=abc", K::not_ours, ""},
        {"/?code=abc", K::not_ours, ""},
        {"/?" + s + "x&code=abc", K::not_ours, ""},
        {"/?" + s + "&" + s + "&code=abc", K::not_ours, ""},
        {"/?" + s + "&error=server_error", K::failure, "Microsoft 인증 오류 (oauth_error ). " + generic},
        {"/?" + s + "&error=access_denied", K::failure,
         "Microsoft 인증 오류 (access_denied ). 동의가 거절되었거나 서비스 정책으로 제한되었습니다."},
        {"/?" + s + "&error=invalid_scope&error_description=AADSTS123456789012", K::failure,
         "Microsoft 인증 오류 (invalid_scope AADSTS1234567890). 앱의 로그인 권한 범위를 확인해야 합니다."},
        {"/?" + s + "&error=unauthorized_client&error_description=AADSTS123", K::failure,
         "Microsoft 인증 오류 (unauthorized_client ). 앱의 계정 유형·공용 클라이언트 등록을 확인해야 합니다."},
        {"/?" + s + "&code=abc&error=invalid_client", K::failure,
         "Microsoft 인증 오류 (invalid_client ). 앱의 계정 유형·공용 클라이언트 등록을 확인해야 합니다."},
        {"/?" + s + "&code=", K::failure, "유효한 인증 코드가 없습니다."},
        {"/?" + s + "&code=a&code=b", K::failure, "유효한 인증 코드가 없습니다."},
        {"/?" + s, K::failure, "유효한 인증 코드가 없습니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto verdict = accounts::oauth_error_hint(c.target, kState);
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.text, c.text);
    }
    EXPECT_EQ(accounts::request_target("  /a b"), std::optional<std::string_view>("/a"));
    EXPECT_EQ(accounts::request_target("/a\xC2\xA0rest"), std::optional<std::string_view>("/a"));
    EXPECT_FALSE(accounts::request_target(" \t"));
}

TEST(LoginPage, CarriesTheStateButNoErrorText) {
    const std::string ok = accounts::render_login_page(true), failed = accounts::render_login_page(false);
    EXPECT_NE(ok.find(R"(<main data-state="success">)"), std::string::npos);
    EXPECT_NE(ok.find("<title>로그인이 완료되었습니다 · Varuno</title>"), std::string::npos);
    EXPECT_NE(ok.find("m5 12 4 4L19 6"), std::string::npos);
    EXPECT_NE(failed.find(R"(<main data-state="error">)"), std::string::npos);
    EXPECT_NE(failed.find("Varuno에서 오류 안내를 확인하고 다시 로그인해 주세요."), std::string::npos);
    EXPECT_NE(failed.find("m6 6 12 12M18 6 6 18"), std::string::npos);
    for (const auto& page : {ok, failed}) {
        EXPECT_EQ(page.find("{{"), std::string::npos);
        EXPECT_EQ(page.find("<script"), std::string::npos);
    }
}
