#include "accounts/redirect_listener.hpp"

#include <re2/re2.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <functional>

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
    tcp::acceptor acceptor{*io};
};

LoginListener::LoginListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoginListener::~LoginListener() {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    drain(*impl_->io);
}

Result<std::unique_ptr<LoginListener>> LoginListener::bind_loopback() {
    auto impl = std::make_unique<Impl>();
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail_error(ec);
    return std::unique_ptr<LoginListener>(new LoginListener(std::move(impl)));
}

std::uint16_t LoginListener::port() const {
    boost::system::error_code ec;
    return impl_->acceptor.local_endpoint(ec).port();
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

// One wait for the redirect: a small state machine on the listener's loop.
struct RedirectWait {
    LoginListener::Impl& listener;
    std::string expected_state;
    base::Clock& clock;

    std::optional<Result<std::optional<AcceptedRedirect>>> outcome;
    std::optional<tcp::socket> connection;
    unsigned generation = 0;  // of the current connection; handlers of earlier ones do nothing
    bool reading = false;
    Instant read_deadline{};
    std::string request;
    std::array<char, kRequestReadPiece> piece{};
    std::string answer;  // kept alive while it is written

    void accept_next() {
        connection.reset();
        request.clear();
        reading = false;
        const unsigned mine = ++generation;
        listener.acceptor.async_accept([this, mine](const boost::system::error_code& ec, tcp::socket socket) {
            if (outcome || mine != generation) return;
            if (ec) {
                outcome = fail_error(ec);
                return;
            }
            connection.emplace(std::move(socket));
            reading = true;
            read_deadline = clock.now() + kRequestReadLimit;
            read_more();
        });
    }

    void read_more() {
        connection->async_read_some(asio::buffer(piece), [this, mine = generation](const boost::system::error_code& ec,
                                                                                   std::size_t n) {
            if (outcome || !reading || mine != generation) return;
            if (ec == asio::error::eof) return judge();
            if (ec) return drop();
            request.append(piece.data(), n);
            if (request.size() > kMaxRequestBytes) return drop();  // kRequestTooLarge: the wait goes on
            if (request.find("\r\n\r\n") != std::string::npos) return judge();
            read_more();
        });
    }

    // The connection ends without an answer.
    void drop() {
        reading = false;
        boost::system::error_code ignored;
        if (connection) connection->close(ignored);
        accept_next();
    }

    void tick() {
        if (reading && clock.now() >= read_deadline) {
            drop();
        }
    }

    void judge() {
        reading = false;
        const std::string text = base::decode_output_line(request);
        const auto line_end = text.find('\n');
        if (text.empty()) return drop();
        std::string_view line(text.data(), line_end == std::string::npos ? text.size() : line_end);
        if (line_end != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!line.starts_with("GET ")) return drop();
        auto target = request_target(line.substr(4));
        if (!target) return drop();
        auto verdict = oauth_error_hint(*target, expected_state);
        switch (verdict.kind) {
            case RedirectVerdict::Kind::not_ours:
                return write_then(std::string(kNotOursAnswer), [this] { drop(); });
            case RedirectVerdict::Kind::failure:
                return write_then(login_response(false), [this, sentence = std::move(verdict.text)] {
                    boost::system::error_code ignored;
                    connection->close(ignored);
                    outcome = fail(sentence);
                });
            case RedirectVerdict::Kind::code: {
                auto impl = std::make_unique<LoginConnection::Impl>(
                    LoginConnection::Impl{listener.io, std::move(*connection)});
                connection.reset();
                AcceptedRedirect accepted{std::move(verdict.text), std::make_unique<LoginConnection>(std::move(impl))};
                outcome = std::optional<AcceptedRedirect>(std::move(accepted));
                return;
            }
        }
    }

    // A write failure is ignored.
    void write_then(std::string bytes, std::function<void()> next) {
        answer = std::move(bytes);
        asio::async_write(*connection, asio::buffer(answer),
                          [this, mine = generation, next = std::move(next)](const boost::system::error_code&,
                                                                            std::size_t) {
                              if (!outcome && mine == generation) next();
                          });
    }
};

}  // namespace

Result<std::optional<AcceptedRedirect>> accept_login_redirect(LoginListener& listener,
                                                              std::string_view expected_state,
                                                              base::Clock& clock, Instant deadline) {
    auto& impl = listener.impl();
    RedirectWait wait{impl, std::string(expected_state), clock};
    wait.accept_next();
    const bool in_time = drive(*impl.io, clock, deadline, [&] { return wait.outcome.has_value(); },
                               [&] { wait.tick(); });
    boost::system::error_code ignored;
    impl.acceptor.close(ignored);
    if (wait.connection) wait.connection->close(ignored);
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
