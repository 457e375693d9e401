// TLS on a connection: our raw Ed25519 key, the session, the checks of the peer's key and ALPN.
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <sodium.h>

#include <cstring>

#include "quic/endpoint_state.hpp"

namespace varuno::quic {

namespace {

// The DER SubjectPublicKeyInfo of an Ed25519 key is this prefix and the 32 key bytes.
constexpr std::array<std::uint8_t, 12> kEd25519SpkiPrefix = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                             0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
constexpr const char* kPriority =
    "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-"
    "GCM:"
    "+CHACHA20-POLY1305:+CTYPE-CLI-RAWPK:+CTYPE-SRV-RAWPK";

// The peer's certificate must be one raw Ed25519 key, and when dialling the key dialled.
int verify_peer(gnutls_session_t session) {
    auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
    auto& c = *static_cast<ConnectionState*>(ref->user_data);
    if (gnutls_certificate_type_get2(session, GNUTLS_CTYPE_PEERS) != GNUTLS_CRT_RAWPK) return -1;
    unsigned count = 0;
    const gnutls_datum_t* certs = gnutls_certificate_get_peers(session, &count);
    if (!certs || count != 1 || certs[0].size != kEd25519SpkiPrefix.size() + 32 ||
        std::memcmp(certs[0].data, kEd25519SpkiPrefix.data(), kEd25519SpkiPrefix.size()) != 0)
        return -1;
    const std::uint8_t* key = certs[0].data + kEd25519SpkiPrefix.size();
    if (crypto_core_ed25519_is_valid_point(key) != 1) return -1;
    PublicKey seen{};
    std::memcpy(seen.data(), key, seen.size());
    if (c.expected && *c.expected != seen) return -1;
    c.remote_key = seen;
    if (c.server && c.endpoint->config.known_peer) c.known = c.endpoint->config.known_peer(seen);
    return 0;
}

}  // namespace

Status EndpointState::load_key() {
    if (gnutls_certificate_allocate_credentials(&credentials) != 0)
        return fail("no TLS credentials");
    gnutls_pubkey_t pub = nullptr;
    gnutls_privkey_t priv = nullptr;
    gnutls_datum_t x{id.data(), static_cast<unsigned>(id.size())};
    gnutls_datum_t k{config.secret_key.data(), static_cast<unsigned>(config.secret_key.size())};
    // The credentials copy this record and own the key it points to from then on.
    gnutls_pcert_st pcert{};
    if (gnutls_pubkey_init(&pub) != 0 ||
        gnutls_pubkey_import_ecc_raw(pub, GNUTLS_ECC_CURVE_ED25519, &x, nullptr) != 0 ||
        gnutls_privkey_init(&priv) != 0 ||
        gnutls_privkey_import_ecc_raw(priv, GNUTLS_ECC_CURVE_ED25519, &x, nullptr, &k) != 0 ||
        gnutls_pcert_import_rawpk(&pcert, pub, 0) != 0 ||
        gnutls_certificate_set_key(credentials, nullptr, 0, &pcert, 1, priv) < 0)
        return fail("the key could not be loaded");
    alpn.data = reinterpret_cast<unsigned char*>(config.alpn.data());
    alpn.size = static_cast<unsigned>(config.alpn.size());
    return {};
}

bool EndpointState::new_session(ConnectionState& c) {
    unsigned flags = (c.server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_ENABLE_RAWPK |
                     GNUTLS_NO_TICKETS | GNUTLS_NO_END_OF_EARLY_DATA;
    if (gnutls_init(&c.session, flags) != 0) return false;
    if (gnutls_priority_set_direct(c.session, kPriority, nullptr) != 0) return false;
    if ((c.server ? ngtcp2_crypto_gnutls_configure_server_session(c.session)
                  : ngtcp2_crypto_gnutls_configure_client_session(c.session)) != 0)
        return false;
    gnutls_session_set_ptr(c.session, &c.conn_ref);
    if (config.present_key || c.server) {
        if (gnutls_credentials_set(c.session, GNUTLS_CRD_CERTIFICATE, credentials) != 0)
            return false;
    } else {
        gnutls_certificate_credentials_t none = nullptr;
        gnutls_certificate_allocate_credentials(&none);
        gnutls_credentials_set(c.session, GNUTLS_CRD_CERTIFICATE, none);
        anonymous_credentials.push_back(none);
    }
    if (c.server) gnutls_certificate_server_set_request(c.session, GNUTLS_CERT_REQUIRE);
    gnutls_session_set_verify_function(c.session, verify_peer);
    if (gnutls_alpn_set_protocols(c.session, &alpn, 1, c.server ? GNUTLS_ALPN_MANDATORY : 0) != 0)
        return false;
    ngtcp2_conn_set_tls_native_handle(c.conn, c.session);
    return true;
}

bool EndpointState::alpn_agreed(ConnectionState& c) {
    gnutls_datum_t chosen{};
    return gnutls_alpn_get_selected_protocol(c.session, &chosen) == 0 && chosen.size == alpn.size &&
           std::memcmp(chosen.data, alpn.data, alpn.size) == 0;
}

}  // namespace varuno::quic
