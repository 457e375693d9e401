// What ngtcp2 reports to a connection: new ids, the handshake's end, its streams' events.
#include <ngtcp2/ngtcp2_crypto.h>

#include "quic/endpoint_state.hpp"

namespace varuno::quic {

ngtcp2_callbacks EndpointState::callbacks(bool server) {
    ngtcp2_callbacks cb{};
    if (server)
        cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    else
        cb.client_initial = ngtcp2_crypto_client_initial_cb;
    // Handshake data under the keys the two sides agreed on shows a peer really at work.
    cb.recv_crypto_data = [](ngtcp2_conn* conn, ngtcp2_crypto_level level, std::uint64_t offset,
                             const std::uint8_t* data, std::size_t length, void* user) {
        auto& c = *static_cast<ConnectionState*>(user);
        if (level != NGTCP2_CRYPTO_LEVEL_INITIAL) c.waiting_since = c.endpoint->arrival;
        return ngtcp2_crypto_recv_crypto_data_cb(conn, level, offset, data, length, user);
    };
    cb.encrypt = ngtcp2_crypto_encrypt_cb;
    cb.decrypt = ngtcp2_crypto_decrypt_cb;
    cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
    cb.update_key = ngtcp2_crypto_update_key_cb;
    cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    cb.rand = [](std::uint8_t* dest, std::size_t length, const ngtcp2_rand_ctx*) {
        random_fill(dest, length);
    };
    cb.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token,
                                  std::size_t length, void* user) {
        auto& c = *static_cast<ConnectionState*>(user);
        random_fill(cid->data, length);
        cid->datalen = length;
        random_fill(token, NGTCP2_STATELESS_RESET_TOKENLEN);
        c.endpoint->register_cid(c, cid_key(cid->data, cid->datalen));
        return 0;
    };
    cb.remove_connection_id = [](ngtcp2_conn*, const ngtcp2_cid* cid, void* user) {
        auto& c = *static_cast<ConnectionState*>(user);
        auto key = cid_key(cid->data, cid->datalen);
        c.cids.erase(key);
        c.endpoint->by_cid.erase(key);
        return 0;
    };
    cb.handshake_completed = [](ngtcp2_conn*, void* user) {
        auto& c = *static_cast<ConnectionState*>(user);
        if (!c.remote_key || !c.endpoint->alpn_agreed(c)) return NGTCP2_ERR_CALLBACK_FAILURE;
        if (c.server) {
            c.established = true;
            if (auto held = c.endpoint->shared_of(c)) c.endpoint->incoming.push_back(held);
        }
        c.endpoint->changed.notify_all();
        return 0;
    };
    cb.handshake_confirmed = [](ngtcp2_conn*, void* user) {
        auto& c = *static_cast<ConnectionState*>(user);
        if (!c.server) c.established = true;
        c.endpoint->changed.notify_all();
        return 0;
    };
    cb.stream_open = [](ngtcp2_conn* conn, std::int64_t id, void* user) {
        auto& c = *static_cast<ConnectionState*>(user);
        if (!ngtcp2_is_bidi_stream(id)) return 0;
        auto s = std::make_shared<StreamState>();
        s->id = id;
        c.streams[id] = s;
        ngtcp2_conn_set_stream_user_data(conn, id, s.get());
        c.accepted.push_back(s);
        c.endpoint->changed.notify_all();
        return 0;
    };
    cb.recv_stream_data = [](ngtcp2_conn*, std::uint32_t flags, std::int64_t, std::uint64_t,
                             const std::uint8_t* data, std::size_t length, void* user,
                             void* stream) {
        if (!stream) return 0;
        auto& s = *static_cast<StreamState*>(stream);
        if (s.read_at > 0 && s.read_at == s.received.size()) {
            s.received.clear();
            s.read_at = 0;
        }
        s.received.append(reinterpret_cast<const char*>(data), length);
        if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) s.fin_received = true;
        static_cast<ConnectionState*>(user)->endpoint->changed.notify_all();
        return 0;
    };
    cb.acked_stream_data_offset = [](ngtcp2_conn*, std::int64_t, std::uint64_t offset,
                                     std::uint64_t length, void* user, void* stream) {
        if (!stream) return 0;
        auto& s = *static_cast<StreamState*>(stream);
        s.acked = std::max(s.acked, offset + length);
        while (!s.chunks.empty() && s.chunks_start + s.chunks.front().size() <= s.acked) {
            s.chunks_start += s.chunks.front().size();
            s.chunks.pop_front();
        }
        static_cast<ConnectionState*>(user)->endpoint->changed.notify_all();
        return 0;
    };
    cb.stream_reset = [](ngtcp2_conn*, std::int64_t, std::uint64_t, std::uint64_t, void* user,
                         void* stream) {
        if (stream) static_cast<StreamState*>(stream)->reset_by_peer = true;
        static_cast<ConnectionState*>(user)->endpoint->changed.notify_all();
        return 0;
    };
    cb.stream_stop_sending = [](ngtcp2_conn*, std::int64_t, std::uint64_t, void* user,
                                void* stream) {
        if (stream) static_cast<StreamState*>(stream)->stopped_by_peer = true;
        static_cast<ConnectionState*>(user)->endpoint->changed.notify_all();
        return 0;
    };
    cb.stream_close = [](ngtcp2_conn*, std::uint32_t, std::int64_t id, std::uint64_t, void* user,
                         void* stream) {
        auto& c = *static_cast<ConnectionState*>(user);
        if (stream) static_cast<StreamState*>(stream)->closed = true;
        c.streams.erase(id);
        c.endpoint->changed.notify_all();
        return 0;
    };
    return cb;
}

}  // namespace varuno::quic
