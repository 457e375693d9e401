// The endpoint's life: its key and two sockets bound, its thread run, everything closed at the end.
#include "quic/endpoint.hpp"

#include <sodium.h>
#include <sys/socket.h>

#include <boost/asio/ip/v6_only.hpp>

#include "quic/endpoint_state.hpp"

namespace varuno::quic {

namespace {

// bind fills a shared state step by step and wraps it in an endpoint only once its thread runs; a
// failure on the way drops the state, whose destructor cleans up whatever was set. An explicit
// close, the endpoint's destructor and the state's destructor all end in shutdown, which closes
// things once under the state mutex and joins the thread under another.
constexpr std::size_t kReceiveBuffer = 65536;

}  // namespace

EndpointState::~EndpointState() {
    shutdown();
    if (credentials) gnutls_certificate_free_credentials(credentials);
    for (auto none : anonymous_credentials) gnutls_certificate_free_credentials(none);
}

void EndpointState::shutdown() {
    {
        std::unique_lock lock(mutex);
        if (!closed) {
            closed = true;
            // A copy, since closing a connection may take it out of the set being walked.
            auto all = connections;
            for (auto& c : all) close_connection(*c, 0, lock);
            incoming.clear();
            // After a bind that failed part way, a socket may be missing here.
            for (auto& s : sockets)
                if (s) {
                    boost::system::error_code ec;
                    s->close(ec);
                }
            work.reset();
            io.stop();
            changed.notify_all();
        }
    }
    // Two closes may race (a stop and the accept task's release): one joins.
    std::lock_guard joining(join_mutex);
    // The state mutex is released by now: a handler still running on the thread may need it to
    // finish, so joining under it would deadlock.
    if (thread.joinable()) {
        // A thread cannot join itself, as when a handler drops the last reference to the state.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

Endpoint::Endpoint(std::shared_ptr<EndpointState> state) : state_(std::move(state)) {}

Endpoint::~Endpoint() {
    close();
}

Result<std::shared_ptr<Endpoint>> Endpoint::bind(const EndpointConfig& config) {
    if (sodium_init() < 0) return fail("libsodium could not start");
    auto e = std::make_shared<EndpointState>();
    e->config = config;
    e->flood.emplace(config.initials_per_second);
    std::array<std::uint8_t, 64> secret{};
    crypto_sign_seed_keypair(e->id.data(), secret.data(), config.secret_key.data());
    sodium_memzero(secret.data(), secret.size());

    VARUNO_CHECK(e->load_key());

    namespace ip = asio::ip;
    boost::system::error_code ec;
    auto open = [&](int index, const ip::udp::endpoint& at) -> Status {
        auto& socket = e->sockets[index].emplace(e->io);
        socket.open(at.protocol(), ec);
        // Must come before the bind: a dual-stack socket would claim the IPv4 port that the first
        // socket already holds.
        if (!ec && index == 1) socket.set_option(ip::v6_only(true), ec);
        if (!ec) socket.bind(at, ec);
        if (!ec) socket.non_blocking(true, ec);
        if (ec) return fail(ec.message());
        // A refused buffer size does not fail the bind: ec is overwritten without being looked at.
        socket.set_option(asio::socket_base::receive_buffer_size(4 << 20), ec);
        socket.set_option(asio::socket_base::send_buffer_size(4 << 20), ec);
        // When each datagram came in, however long it then waits for its turn.
        int stamp = 1;
        (void)::setsockopt(socket.native_handle(), SOL_SOCKET, SO_TIMESTAMPNS, &stamp,
                           sizeof stamp);
        e->bound[index] = socket.local_endpoint(ec);
        e->buffers[index].resize(kReceiveBuffer);
        return {};
    };
    VARUNO_CHECK(open(0, ip::udp::endpoint(config.ipv4_address, config.port)));
    // With config.port 0 the system picks a port for the first socket, say 40000, and the second
    // asks for that same 40000.
    VARUNO_CHECK(open(1, ip::udp::endpoint(ip::address_v6::any(), e->bound[0].port())));
    e->work.emplace(e->io.get_executor());
    e->receive(0);
    e->receive(1);
    // Started last, so the setup above needs no lock. The pointer is raw because a shared one
    // would keep the state alive while the thread runs.
    e->thread = std::thread([raw = e.get()] { raw->io.run(); });
    return std::shared_ptr<Endpoint>(new Endpoint(std::move(e)));
}

std::string source_of(const UdpAddress& address) {
    auto ip = address.address();
    // Without this, mapped IPv4 addresses would all count as one source, since their first 8 bytes
    // are zero.
    if (ip.is_v6() && ip.to_v6().is_v4_mapped())
        ip = asio::ip::make_address_v4(asio::ip::v4_mapped, ip.to_v6());
    if (ip.is_v4()) {
        auto bytes = ip.to_v4().to_bytes();
        return std::string(bytes.begin(), bytes.end());
    }
    auto bytes = ip.to_v6().to_bytes();
    return std::string(bytes.begin(), bytes.begin() + 8);
}

PublicKey Endpoint::id() const {
    return state_->id;
}

std::vector<UdpAddress> Endpoint::local_addresses() const {
    return {state_->bound[0], state_->bound[1]};
}

bool Endpoint::closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

void Endpoint::close() {
    state_->shutdown();
}

}  // namespace varuno::quic
