#include "accounts/redirect_listener.hpp"

#include <re2/re2.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/write.hpp>
#include <functional>
#include <list>
#include <vector>

#include "accounts/service_reply.hpp"
#include "base/text.hpp"
#include "platform/url.hpp"

namespace varuno::accounts {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Instant = base::Clock::Instant;

namespace {

// How long one turn of the loop runs before the limits are looked at again.
constexpr std::chrono::milliseconds kSlice{50};

std::unexpected<Failure> fail_error(const boost::system::error_code& ec) {
    if (ec.category() == boost::system::system_category()) return fail_os(ec.value());
    return fail(ec.message());
}

// Runs the loop's handlers until `done` or the clock reaches `deadline` (false then). `tick`
// runs between turns.
bool drive(asio::io_context& io, base::Clock& clock, Instant deadline, const std::function<bool()>& done,
           const std::function<void()>& tick = {}) {
    while (!done()) {
        if (clock.now() >= deadline) return false;
        if (tick) tick();
        io.run_for(kSlice);
        if (io.stopped()) io.restart();
    }
    return true;
}

// Runs what is ready, so handlers of closed sockets finish while their owner still exists.
void drain(asio::io_context& io) {
    io.restart();
    io.poll();
    io.restart();
}

bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::string_view error_hint(std::string_view code) {
    if (code == "invalid_scope") return "앱의 로그인 권한 범위를 확인해야 합니다.";
    if (code == "invalid_client" || code == "unauthorized_client")
        return "앱의 계정 유형·공용 클라이언트 등록을 확인해야 합니다.";
    if (code == "access_denied") return "동의가 거절되었거나 서비스 정책으로 제한되었습니다.";
    return "앱의 등록/리디렉션 설정과 서비스 응답을 확인해야 합니다.";
}

}  // namespace

struct LoginConnection::Impl {
    std::shared_ptr<asio::io_context> io;
    tcp::socket socket;
};

LoginConnection::LoginConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoginConnection::~LoginConnection() {
    boost::system::error_code ignored;
    impl_->socket.close(ignored);
    drain(*impl_->io);
}

struct LoginListener::Impl {
    std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>(1);
    tcp::acceptor v4{*io};
    tcp::acceptor v6{*io};  // closed where the machine has no ::1

    void close() {
        boost::system::error_code ignored;
        v4.close(ignored);
        v6.close(ignored);
    }
};

LoginListener::LoginListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoginListener::~LoginListener() {
    impl_->close();
    drain(*impl_->io);
}

namespace {

void listen_on(tcp::acceptor& acceptor, const tcp::endpoint& endpoint,
               boost::system::error_code& ec) {
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && endpoint.protocol() == tcp::v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
}

}  // namespace

Result<std::unique_ptr<LoginListener>> LoginListener::bind_loopback() {
    // The redirect names localhost, which may resolve to either address: the port is taken on
    // both, so no other program can answer for the sign-in on ::1.
    for (int attempt = 0;; ++attempt) {
        auto impl = std::make_unique<Impl>();
        boost::system::error_code ec;
        listen_on(impl->v4, tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
        if (ec) return fail_error(ec);
        const std::uint16_t port = impl->v4.local_endpoint(ec).port();
        if (ec) return fail_error(ec);
        listen_on(impl->v6, tcp::endpoint(asio::ip::address_v6::loopback(), port), ec);
        using boost::system::errc::errc_t;
        if (ec == errc_t::address_family_not_supported || ec == errc_t::address_not_available) {
            boost::system::error_code ignored;
            impl->v6.close(ignored);
        } else if (ec == errc_t::address_in_use && attempt < kListenerRetries) {
            continue;  // both closed with `impl`; another port next time
        } else if (ec) {
            return fail_error(ec);
        }
        return std::unique_ptr<LoginListener>(new LoginListener(std::move(impl)));
    }
}

std::uint16_t LoginListener::port() const {
    boost::system::error_code ec;
    return impl_->v4.local_endpoint(ec).port();
}

std::optional<std::string_view> request_target(std::string_view rest) {
    std::size_t i = 0, begin = std::string_view::npos;
    while (i < rest.size()) {
        const auto step = base::utf8_step(rest, i);
        const bool space = step.valid && is_unicode_space(step.cp);
        if (begin == std::string_view::npos) {
            if (!space) begin = i;
        } else if (space) {
            break;
        }
        i += step.length;
    }
    if (begin == std::string_view::npos) return std::nullopt;
    return rest.substr(begin, i - begin);
}

RedirectVerdict oauth_error_hint(std::string_view target, std::string_view expected_state) {
    using Kind = RedirectVerdict::Kind;
    if (!target.starts_with("/")) return {Kind::not_ours, {}};
    auto parsed = platform::parse_url("http://localhost" + std::string(target));
    if (!parsed) return {Kind::failure, parsed.error().message};
    if (parsed->path != "/") return {Kind::not_ours, {}};
    const auto pairs = form_decode(parsed->query.value_or(""));

    const std::string* state = nullptr;
    std::size_t states = 0;
    const std::string *error = nullptr, *description = nullptr;
    std::vector<const std::string*> codes;
    for (const auto& [name, value] : pairs) {
        if (name == "state") {
            ++states;
            state = &value;
        } else if (name == "error" && !error) {
            error = &value;
        } else if (name == "error_description" && !description) {
            description = &value;
        } else if (name == "code") {
            codes.push_back(&value);
        }
    }
    if (states != 1 || *state != expected_state) return {Kind::not_ours, {}};
    if (error) {
        std::string code = *error;
        if (code != "invalid_scope" && code != "invalid_client" && code != "unauthorized_client" &&
            code != "access_denied")
            code = "oauth_error";
        static const RE2 number("(AADSTS[0-9]{4,10})");
        std::string found;
        if (description) RE2::PartialMatch(*description, number, &found);
        return {Kind::failure, "Microsoft 인증 오류 (" + code + " " + found + "). " + std::string(error_hint(code))};
    }
    if (codes.size() != 1 || codes.front()->empty()) return {Kind::failure, std::string(kNoUsableCode)};
    return {Kind::code, *codes.front()};
}

namespace {

// One wait for the redirect: a small state machine on the listener's loop. Connections are
// read side by side, each judged as soon as its request is complete.
struct RedirectWait {
    LoginListener::Impl& listener;
    std::string expected_state;
    base::Clock& clock;

    // One browser connection, from its accept to its close.
    struct Connection {
        explicit Connection(tcp::socket s, Instant deadline)
            : socket(std::move(s)), read_deadline(deadline) {}
        tcp::socket socket;
        Instant read_deadline;
        bool reading = true;
        std::string request;
        std::array<char, kRequestReadPiece> piece{};
        std::string answer;  // kept alive while it is written
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    std::optional<Result<std::optional<AcceptedRedirect>>> outcome;
    bool ending = false;  // a failure page is on its way: nothing else is looked at
    std::list<ConnectionPtr> connections;  // oldest first

    bool over() const { return outcome || ending; }

    void accept_on(tcp::acceptor& acceptor) {
        if (!acceptor.is_open()) return;
        acceptor.async_accept(
            [this, &acceptor](const boost::system::error_code& ec, tcp::socket socket) {
                if (over()) return;
                if (ec) {
                    outcome = fail_error(ec);
                    return;
                }
                admit(std::move(socket));
                accept_on(acceptor);
            });
    }

    void admit(tcp::socket socket) {
        std::size_t reading = 0;
        for (const auto& c : connections) reading += c->reading ? 1 : 0;
        if (reading >= kMaxRequestsRead) {
            for (const auto& c : connections)
                if (c->reading) {
                    drop(c);  // the oldest one still unread makes room
                    break;
                }
        }
        auto c = std::make_shared<Connection>(std::move(socket), clock.now() + kRequestReadLimit);
        connections.push_back(c);
        read_more(c);
    }

    void read_more(const ConnectionPtr& c) {
        c->socket.async_read_some(
            asio::buffer(c->piece),
            [this, c](const boost::system::error_code& ec, std::size_t n) { on_read(c, ec, n); });
    }

    void on_read(const ConnectionPtr& c, const boost::system::error_code& ec, std::size_t n) {
        if (over() || !c->reading) return;
        if (ec == asio::error::eof) return judge(c);
        if (ec) return drop(c);
        c->request.append(c->piece.data(), n);
        if (c->request.size() > kMaxRequestBytes)
            return drop(c);  // kRequestTooLarge: the wait goes on
        if (c->request.find("\r\n\r\n") != std::string::npos) return judge(c);
        read_more(c);
    }

    // The connection ends without an answer (or after one).
    void drop(ConnectionPtr c) {
        c->reading = false;
        boost::system::error_code ignored;
        c->socket.close(ignored);
        connections.remove(c);
    }

    void tick() {
        if (over()) return;
        const auto now = clock.now();
        std::vector<ConnectionPtr> late;
        for (const auto& c : connections)
            if (c->reading && now >= c->read_deadline) late.push_back(c);
        for (const auto& c : late) drop(c);
    }

    void close_all() {
        for (const auto& c : connections) {
            boost::system::error_code ignored;
            c->socket.close(ignored);
        }
        connections.clear();
    }

    void judge(const ConnectionPtr& c) {
        c->reading = false;
        const std::string text = base::decode_output_line(c->request);
        const auto line_end = text.find('\n');
        if (text.empty()) return drop(c);
        std::string_view line(text.data(), line_end == std::string::npos ? text.size() : line_end);
        if (line_end != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!line.starts_with("GET ")) return drop(c);
        auto target = request_target(line.substr(4));
        if (!target) return drop(c);
        auto verdict = oauth_error_hint(*target, expected_state);
        switch (verdict.kind) {
            case RedirectVerdict::Kind::not_ours:
                return write_then(c, std::string(kNotOursAnswer), [this, c] {
                    if (!over()) drop(c);
                });
            case RedirectVerdict::Kind::failure:
                ending = true;
                return write_then(c, login_response(false),
                                  [this, c, sentence = std::move(verdict.text)] {
                                      if (outcome) return;
                                      drop(c);
                                      outcome = fail(sentence);
                                  });
            case RedirectVerdict::Kind::code: {
                auto impl = std::make_unique<LoginConnection::Impl>(
                    LoginConnection::Impl{listener.io, std::move(c->socket)});
                connections.remove(c);
                AcceptedRedirect accepted{std::move(verdict.text), std::make_unique<LoginConnection>(std::move(impl))};
                outcome = std::optional<AcceptedRedirect>(std::move(accepted));
                return;
            }
        }
    }

    // A write failure is ignored.
    void write_then(const ConnectionPtr& c, std::string bytes, std::function<void()> next) {
        c->answer = std::move(bytes);
        asio::async_write(
            c->socket, asio::buffer(c->answer),
            [c, next = std::move(next)](const boost::system::error_code&, std::size_t) { next(); });
    }
};

}  // namespace

Result<std::optional<AcceptedRedirect>> accept_login_redirect(LoginListener& listener,
                                                              std::string_view expected_state,
                                                              base::Clock& clock, Instant deadline) {
    auto& impl = listener.impl();
    RedirectWait wait{impl, std::string(expected_state), clock};
    wait.accept_on(impl.v4);
    wait.accept_on(impl.v6);
    const bool in_time = drive(*impl.io, clock, deadline, [&] { return wait.outcome.has_value(); },
                               [&] { wait.tick(); });
    impl.close();
    wait.close_all();
    if (!in_time) wait.outcome = std::optional<AcceptedRedirect>();
    drain(*impl.io);
    return std::move(*wait.outcome);
}

Status write_login_response(LoginConnection& connection, bool success, base::Clock& clock,
                            base::Clock::Duration limit) {
    auto& impl = connection.impl();
    const std::string bytes = login_response(success);
    std::optional<boost::system::error_code> result;
    asio::async_write(impl.socket, asio::buffer(bytes),
                      [&](const boost::system::error_code& ec, std::size_t) { result = ec; });
    const bool in_time = drive(*impl.io, clock, clock.now() + limit, [&] { return result.has_value(); });
    boost::system::error_code ec = result.value_or(boost::system::error_code());
    if (!in_time) {
        boost::system::error_code ignored;
        impl.socket.close(ignored);
        drain(*impl.io);
        return fail_os(ETIMEDOUT);
    }
    if (!ec) impl.socket.shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return fail_error(ec);
    return {};
}

}  // namespace varuno::accounts
