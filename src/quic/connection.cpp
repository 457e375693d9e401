// A connection handed to its owner: the peer's key and address, its streams, its close.
#include <cstring>

#include "quic/endpoint_state.hpp"

namespace varuno::quic {

Connection::Connection(std::shared_ptr<EndpointState> endpoint,
                       std::shared_ptr<ConnectionState> state)
    : endpoint_(std::move(endpoint)), state_(std::move(state)) {}

Connection::~Connection() {
    close(0);
}

void Connection::close(std::uint64_t code) {
    std::unique_lock lock(endpoint_->mutex);
    endpoint_->close_connection(*state_, code, lock);
}

PublicKey Connection::remote_id() const {
    std::lock_guard lock(endpoint_->mutex);
    return state_->remote_key.value_or(PublicKey{});
}

UdpAddress Connection::remote_address() const {
    std::lock_guard lock(endpoint_->mutex);
    UdpAddress out;
    std::memcpy(out.data(), &state_->remote, state_->remote_length);
    out.resize(state_->remote_length);
    return out;
}

bool Connection::closed() const {
    std::lock_guard lock(endpoint_->mutex);
    return state_->closed;
}

Result<std::shared_ptr<Stream>> Connection::open_stream(Deadline) {
    std::unique_lock lock(endpoint_->mutex);
    auto& c = *state_;
    if (c.closed) return fail("the connection closed: " + c.error);
    auto s = std::make_shared<StreamState>();
    if (ngtcp2_conn_open_bidi_stream(c.conn, &s->id, s.get()) != 0)
        return fail("no stream can be opened");
    c.streams[s->id] = s;
    return std::shared_ptr<Stream>(new Stream(shared_from_this(), s));
}

Result<std::shared_ptr<Stream>> Connection::accept_stream(Deadline deadline) {
    std::unique_lock lock(endpoint_->mutex);
    auto& c = *state_;
    for (;;) {
        if (!c.accepted.empty()) {
            auto s = c.accepted.front();
            c.accepted.pop_front();
            return std::shared_ptr<Stream>(new Stream(shared_from_this(), s));
        }
        if (c.closed) return fail("the connection closed: " + c.error);
        if (endpoint_->changed.wait_until(lock, deadline) == std::cv_status::timeout)
            return fail("timed out");
    }
}

}  // namespace varuno::quic
