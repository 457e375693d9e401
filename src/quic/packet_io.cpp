// The endpoint's packets: socket reads and writes, new Initials and the Retry road, timers.
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cstring>
#include <ctime>

#include "quic/endpoint_state.hpp"

namespace varuno::quic {

namespace {

constexpr std::size_t kMaxPacket = 1452;
constexpr int kMaxReadBatch = 64;
// Longer than a datagram can wait in a full socket: a wall clock step, not a wait.
constexpr auto kLongestQueued = std::chrono::seconds(2);
// How long a proven Initial waits for a place: by then its dialler has sent it again (its
// first loss timer is about a second).
constexpr ngtcp2_tstamp kLongestWait = NGTCP2_SECONDS;
// How often the waiting ones look again for a place while nothing comes in.
constexpr auto kWaitingLooks = std::chrono::milliseconds(5);
// Proven Initials that may wait at once, each of a dialler's size at most: room for more
// diallers than there are places.
constexpr std::size_t kWaitingInitials = 4 * kHandshakePlaces;
// Packets written in one go before the rest is left to a posted turn.
constexpr int kMaxBurst = 256;

}  // namespace

void EndpointState::receive(int index) {
    sockets[index]->async_wait(
        asio::socket_base::wait_read, [this, index](const boost::system::error_code& ec) {
            if (ec == asio::error::operation_aborted) return;
            std::unique_lock lock(mutex);
            if (closed) return;
            // Everything already queued is read under one hold of the lock, and each
            // connection it touched writes once after.
            std::vector<std::shared_ptr<ConnectionState>> touched;
            for (int read = 0; read < kMaxReadBatch; ++read) {
                auto length = read_datagram(index);
                if (!length) break;
                handle_packet(index, senders[index], buffers[index].data(), *length, touched);
            }
            admit_waiting(touched);
            for (auto& c : touched) flush(*c, lock);
            // Under the lock: a close on another thread touches the same socket.
            receive(index);
        });
}

std::optional<std::size_t> EndpointState::read_datagram(int index) {
    auto came = receive_message(index, buffers[index], &senders[index], 0);
    if (!came) return std::nullopt;
    arrival = came->second;
    return came->first;
}

std::optional<std::pair<std::size_t, ngtcp2_tstamp>> EndpointState::receive_message(
    int index, std::span<std::uint8_t> into, UdpAddress* from, int flags) {
    iovec part{into.data(), into.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
    msghdr message{};
    if (from) {
        message.msg_name = from->data();
        message.msg_namelen = static_cast<socklen_t>(from->capacity());
    }
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    auto n = ::recvmsg(sockets[index]->native_handle(), &message, flags | MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    if (from) from->resize(message.msg_namelen);
    // The kernel stamps a datagram with the wall clock as it comes in; what it waited since
    // is taken back from the steady clock. A wall clock set back or far on counts no wait.
    auto came = now_ts();
    for (auto* cmsg = CMSG_FIRSTHDR(&message); cmsg; cmsg = CMSG_NXTHDR(&message, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamped{}, wall{};
        std::memcpy(&stamped, CMSG_DATA(cmsg), sizeof stamped);
        clock_gettime(CLOCK_REALTIME, &wall);
        auto waited = std::chrono::seconds(wall.tv_sec - stamped.tv_sec) +
                      std::chrono::nanoseconds(wall.tv_nsec - stamped.tv_nsec);
        if (waited > std::chrono::nanoseconds::zero() && waited < kLongestQueued)
            came -= static_cast<ngtcp2_tstamp>(waited.count());
    }
    return std::pair(static_cast<std::size_t>(n), came);
}

std::array<ngtcp2_tstamp, 2> EndpointState::read_up_to() {
    std::array<ngtcp2_tstamp, 2> up_to{};
    for (int index = 0; index < 2; ++index) {
        std::array<std::uint8_t, 1> none{};
        auto next = receive_message(index, none, nullptr, MSG_PEEK);
        up_to[index] = next ? next->second : now_ts();
    }
    return up_to;
}

void EndpointState::send_packet(ConnectionState& c, const std::uint8_t* data, std::size_t length) {
    auto& socket = sockets[c.socket];
    if (!socket) return;
    if (c.server && !c.waiting_since) c.waiting_since = now_ts();
    UdpAddress to;
    std::memcpy(to.data(), &c.remote, c.remote_length);
    to.resize(c.remote_length);
    boost::system::error_code ec;
    socket->send_to(asio::buffer(data, length), to, 0,
                    ec);  // a full socket drops it: QUIC resends
}

void EndpointState::handle_packet(int index, const UdpAddress& from, const std::uint8_t* data,
                                  std::size_t length,
                                  std::vector<std::shared_ptr<ConnectionState>>& touched) {
    ngtcp2_version_cid vc{};
    if (ngtcp2_pkt_decode_version_cid(&vc, data, length, kCidLength) != 0) return;
    std::shared_ptr<ConnectionState> c;
    if (auto it = by_cid.find(cid_key(vc.dcid, vc.dcidlen)); it != by_cid.end())
        c = it->second.lock();
    if (!c) {
        ngtcp2_pkt_hd hd{};
        if (ngtcp2_accept(&hd, data, length) != 0) return;
        c = admit(index, from, hd, std::span(data, length));
        if (!c) return;
    }
    if (deliver(*c, data, length, from) &&
        std::find(touched.begin(), touched.end(), c) == touched.end())
        touched.push_back(c);
}

std::shared_ptr<ConnectionState> EndpointState::admit(int index, const UdpAddress& from,
                                                      const ngtcp2_pkt_hd& hd,
                                                      std::span<const std::uint8_t> datagram) {
    auto source = source_of(from);
    auto held = unclaimed_by_source.find(source);
    bool at_share = held != unclaimed_by_source.end() && held->second >= kPlacesPerSource;
    bool full = unclaimed >= kHandshakePlaces;
    std::optional<ngtcp2_cid> first_dcid;
    auto ts = now_ts();
    if (RetryTokens::carries_token(hd)) {
        // Forged, made for another address, or expired: no state, no answer.
        first_dcid = retry_tokens.verify(hd, from, ts);
        if (!first_dcid) return nullptr;
        if (auto gone = turned_away.find(admission_key(hd, from));
            gone != turned_away.end() && gone->second > ts)
            return nullptr;
        // A proven address gets a place: at its share one of its own, with every place held
        // one of the source holding the most, the one longest without a packet (a dial given
        // up sends nothing more). So sources that abandon their handshakes, however many,
        // never keep a peer out, and a peer whose handshake goes on keeps its place, however
        // long its answer waits in the socket behind theirs. While no place may go yet, a
        // proven Initial waits its turn behind those that came before it.
        if (at_share && !make_room(&source)) return nullptr;
        if (unclaimed >= kHandshakePlaces && (!waiting.empty() || !make_room(nullptr))) {
            // One each sender: a dialler's newer Initial stands for its older.
            std::erase_if(waiting, [&](const WaitingInitial& w) { return w.from == from; });
            if (waiting.size() < kWaitingInitials && datagram.size() <= kMaxPacket)
                waiting.push_back({index, from, arrival, {datagram.begin(), datagram.end()}});
            return nullptr;
        }
    } else if (auto answer = flood->answer(from, ts, !at_share && !full);
               answer != FloodWindow::Answer::take) {
        if (answer == FloodWindow::Answer::retry) send_retry(index, from, hd, ts);
        return nullptr;
    }
    return new_server(index, from, hd, first_dcid);
}

void EndpointState::admit_waiting(std::vector<std::shared_ptr<ConnectionState>>& touched) {
    const auto now = now_ts();
    while (!waiting.empty()) {
        if (now > waiting.front().arrival + kLongestWait) {
            waiting.pop_front();
            continue;
        }
        if (unclaimed >= kHandshakePlaces && !make_room(nullptr)) break;
        auto next = std::move(waiting.front());
        waiting.pop_front();
        handle_packet(next.index, next.from, next.datagram.data(), next.datagram.size(), touched);
    }
    // A place may come free by time alone, with nothing to read.
    if (waiting.empty()) return;
    waiting_timer.expires_after(kWaitingLooks);
    waiting_timer.async_wait([this](const boost::system::error_code& ec) {
        if (ec) return;
        std::unique_lock lock(mutex);
        if (closed) return;
        std::vector<std::shared_ptr<ConnectionState>> touched;
        admit_waiting(touched);
        for (auto& c : touched) flush(*c, lock);
    });
}

bool EndpointState::deliver(ConnectionState& c, const std::uint8_t* data, std::size_t length,
                            const UdpAddress& from) {
    if (c.closed) return false;
    ngtcp2_path path{};
    path.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&c.local);
    path.local.addrlen = c.local_length;
    path.remote.addr =
        const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(from.data()));
    path.remote.addrlen = static_cast<ngtcp2_socklen>(from.size());
    ngtcp2_pkt_info pi{};
    auto ts = now_ts();
    int rv = ngtcp2_conn_read_pkt(c.conn, &path, &pi, data, length, ts);
    if (rv == 0) return true;
    if (rv == NGTCP2_ERR_DISCARD_PKT) return true;
    if (rv == NGTCP2_ERR_DRAINING) {
        finish_connection(c, "the peer closed the connection");
        return false;
    }
    if (rv == NGTCP2_ERR_DROP_CONN) {
        // Its first Initial did not read: nothing to answer.
        finish_connection(c, "the first packet did not read");
        return false;
    }
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_default(&ccerr);
    if (rv == NGTCP2_ERR_CRYPTO)
        ngtcp2_connection_close_error_set_transport_error_tls_alert(
            &ccerr, ngtcp2_conn_get_tls_alert(c.conn), nullptr, 0);
    else
        ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, rv, nullptr, 0);
    send_close(c, ccerr);
    finish_connection(c,
                      rv == NGTCP2_ERR_CRYPTO ? "the handshake was refused" : ngtcp2_strerror(rv));
    return false;
}

void EndpointState::send_retry(int index, const UdpAddress& to, const ngtcp2_pkt_hd& hd,
                               ngtcp2_tstamp ts) {
    auto packet = retry_tokens.retry_for(hd, to, ts);
    if (packet.empty()) return;
    boost::system::error_code ec;
    sockets[index]->send_to(asio::buffer(packet), to, 0, ec);
}

void EndpointState::flush(ConnectionState& c, std::unique_lock<std::mutex>& lock) {
    if (c.closed) return;
    std::array<std::uint8_t, kMaxPacket> buffer;
    std::set<std::int64_t> blocked;
    auto ts = now_ts();
    // Every turn either writes a packet or moves stream data on; the bound only guards that.
    for (int packets = 0, turns = 0; packets < kMaxBurst && turns < 8 * kMaxBurst; ++turns) {
        StreamState* pick = nullptr;
        for (auto& [id, s] : c.streams) {
            if (blocked.contains(id) || s->stopped_by_peer) continue;
            if (s->sent < s->written || (s->fin_wanted && !s->fin_sent)) {
                pick = s.get();
                break;
            }
        }
        std::array<ngtcp2_vec, 16> vecs{};
        std::size_t count = 0;
        std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
        std::int64_t stream_id = -1;
        if (pick) {
            stream_id = pick->id;
            std::uint64_t at = pick->chunks_start;
            for (auto& chunk : pick->chunks) {
                std::uint64_t end = at + chunk.size();
                if (end > pick->sent && count < vecs.size()) {
                    std::uint64_t skip = pick->sent > at ? pick->sent - at : 0;
                    vecs[count].base = reinterpret_cast<std::uint8_t*>(chunk.data()) + skip;
                    vecs[count].len = chunk.size() - skip;
                    ++count;
                }
                at = end;
            }
            bool all = count == 0 || at == pick->written;
            if (pick->fin_wanted && all) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        }
        ngtcp2_path_storage ps;
        ngtcp2_path_storage_zero(&ps);
        ngtcp2_pkt_info pi{};
        ngtcp2_ssize taken = -1;
        auto n = ngtcp2_conn_writev_stream(c.conn, &ps.path, &pi, buffer.data(), buffer.size(),
                                           &taken, flags, stream_id, vecs.data(), count, ts);
        if (pick && taken >= 0) {
            pick->sent += static_cast<std::uint64_t>(taken);
            if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && pick->sent == pick->written)
                pick->fin_sent = true;
        }
        if (n < 0) {
            if (n == NGTCP2_ERR_WRITE_MORE) continue;
            if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR ||
                n == NGTCP2_ERR_STREAM_NOT_FOUND) {
                blocked.insert(stream_id);
                continue;
            }
            ngtcp2_connection_close_error ccerr;
            ngtcp2_connection_close_error_default(&ccerr);
            ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, static_cast<int>(n),
                                                                     nullptr, 0);
            send_close(c, ccerr);
            finish_connection(c, ngtcp2_strerror(static_cast<int>(n)));
            return;
        }
        if (n == 0) break;
        send_packet(c, buffer.data(), static_cast<std::size_t>(n));
        ++packets;
        if (packets == kMaxBurst) {
            // Let received packets in before the next burst.
            asio::post(io, [this, weak = std::weak_ptr(shared_of(c))] {
                std::unique_lock l(mutex);
                if (auto held = weak.lock()) flush(*held, l);
            });
        }
    }
    (void)lock;
    schedule(c);
}

void EndpointState::schedule(ConnectionState& c) {
    auto expiry = ngtcp2_conn_get_expiry(c.conn);
    if (expiry == UINT64_MAX) {
        c.timer->cancel();
        return;
    }
    c.timer->expires_at(Clock::time_point(std::chrono::nanoseconds(expiry)));
    c.timer->async_wait(
        [this, weak = std::weak_ptr(shared_of(c))](const boost::system::error_code& ec) {
            if (ec) return;
            std::unique_lock lock(mutex);
            auto held = weak.lock();
            if (!held || held->closed) return;
            int rv = ngtcp2_conn_handle_expiry(held->conn, now_ts());
            if (rv != 0) {
                finish_connection(*held, rv == NGTCP2_ERR_IDLE_CLOSE ? "the connection went idle"
                                                                     : "the handshake timed out");
                return;
            }
            flush(*held, lock);
        });
}

void EndpointState::send_close(ConnectionState& c, const ngtcp2_connection_close_error& ccerr) {
    if (c.closed || ngtcp2_conn_is_in_closing_period(c.conn) ||
        ngtcp2_conn_is_in_draining_period(c.conn))
        return;
    std::array<std::uint8_t, kMaxPacket> buffer;
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    auto n = ngtcp2_conn_write_connection_close(c.conn, &ps.path, &pi, buffer.data(), buffer.size(),
                                                &ccerr, now_ts());
    if (n > 0) send_packet(c, buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace varuno::quic
