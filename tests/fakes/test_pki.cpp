/*
 * Makes a small certificate chain with OpenSSL, a self-signed P-256 authority and one server
 * certificate that it signs for the fakes' host names, and writes it as three PEM files.
 * test_pki() holds the result in a function-local static whose constructor runs make() and whose
 * destructor deletes the folder at exit. Before creating its own folder, make() clears those whose
 * owning process is gone, which it learns from the pid in the folder name. The authority's private
 * key stays in memory and is freed when make() returns, so nothing more can be signed for this
 * authority afterwards.
 */
#include "fakes/test_pki.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "downloads/hosts.hpp"

namespace varuno::fakes {

namespace {

// Names outside the allow-list, for tests that must show such a host is never contacted. Later
// fakes of other services add their hosts here.
constexpr std::string_view kExtraHosts[] = {
    "outside.example.net",
    // the catalog's API and web site (its file host is on the allow-list)
    "api.modrinth.com",
    "modrinth.com",
    // the release feed, the release pages and their asset hosts
    "api.github.com",
    "github.com",
    "objects.githubusercontent.com",
    "release-assets.githubusercontent.com",
    // the AI helper's model repository and its content network
    "huggingface.co",
    "cdn-lfs.hf.co",
    "cas-bridge.xethub.hf.co",
};

// Aborting runs no destructors, so a folder already made stays behind until a later process finds
// this pid gone and removes it.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "test certificates: %s failed\n", what);
    std::abort();
}

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key new_key() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) die("EVP_EC_gen");
    return key;
}

// Takes `value` in OpenSSL's configuration syntax. The context supplies both certificates because
// some values are computed: "hash" from the subject's key, "keyid" from the issuer's subject key
// identifier. X509_add_ext stores a copy, so the extension is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext || !X509_add_ext(cert, ext, -1)) die("X509_add_ext");
    X509_EXTENSION_free(ext);
}

// Returns an unfinished certificate: the caller sets the issuer, adds the extensions and signs
// last, because the signature covers everything before it.
Cert new_cert(EVP_PKEY* key, const std::string& common_name) {
    Cert cert(X509_new());
    if (!cert) die("X509_new");
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the DER integer needs no leading zero octet: a first byte of 0xFF
    // becomes 0x7F and the serial fits in 16 bytes.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    return cert;
}

// Writes the certificate if one is given, otherwise the key, unencrypted because no cipher is
// passed.
void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) die("fopen");
    const bool ok = cert ? PEM_write_X509(f, cert)
                         : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Buffered data may reach the disk only in fclose, so its result counts as part of the write.
    if (!ok || std::fclose(f) != 0) die("PEM_write");
}

constexpr std::string_view kPkiPrefix = "varuno-pki-";

// A test process that was killed (a time-out, a crash) leaves its folder behind; the folder's
// name carries the owner's pid, so the next process removes the folders of owners that are gone.
void remove_orphaned_folders(const std::filesystem::path& temp) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kPkiPrefix)) continue;
        const std::string rest = name.substr(kPkiPrefix.size());
        const auto dash = rest.find('-');
        if (dash == std::string::npos || dash == 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        // For "varuno-pki-1234-Ab12Cd" the rest is "1234-Ab12Cd", the dash is at 4 and strtol must
        // stop exactly there. "12x-..." stops at 2 and is skipped. Zero must not reach kill, where
        // it means the caller's own process group.
        if (end != rest.c_str() + dash || pid <= 0) continue;
        // Signal 0 only asks whether the process exists. A refusal such as EPERM still means it is
        // alive, so only ESRCH lets the folder be removed.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

void make(TestPki& pki) {
    const auto temp = std::filesystem::temp_directory_path();
    remove_orphaned_folders(temp);
    std::string dir =
        (temp / (std::string(kPkiPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so `dir` holds the real folder name only after this call.
    if (!mkdtemp(dir.data())) die("mkdtemp");
    pki.ca_file = std::filesystem::path(dir) / "ca.pem";
    pki.cert_file = std::filesystem::path(dir) / "leaf.pem";
    pki.key_file = std::filesystem::path(dir) / "leaf-key.pem";
    pki.hosts = fake_host_names();

    Key ca_key = new_key();
    Cert ca = new_cert(ca_key.get(), "Varuno Test Authority");
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    if (!X509_sign(ca.get(), ca_key.get(), EVP_sha256())) die("X509_sign");

    Key leaf_key = new_key();
    Cert leaf = new_cert(leaf_key.get(), pki.hosts.front());
    X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
    std::string san;
    for (const auto& host : pki.hosts) san += (san.empty() ? "DNS:" : ",DNS:") + host;
    add_extension(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    add_extension(leaf.get(), ca.get(), NID_subject_alt_name, san);
    // Copies the key identifier added to the authority above, so that extension has to exist
    // before this one is built.
    add_extension(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    if (!X509_sign(leaf.get(), ca_key.get(), EVP_sha256())) die("X509_sign");

    write_pem(pki.ca_file, ca.get(), nullptr);
    write_pem(pki.cert_file, leaf.get(), nullptr);
    write_pem(pki.key_file, nullptr, leaf_key.get());
}

// The files live as long as the process.
struct Owned {
    TestPki pki;
    Owned() { make(pki); }
    ~Owned() {
        std::error_code ec;
        std::filesystem::remove_all(pki.ca_file.parent_path(), ec);
    }
};

}  // namespace

// The allow-list comes first, so its first host becomes the leaf's common name. Names that occur
// in two lists are not merged.
std::vector<std::string> fake_host_names() {
    std::vector<std::string> hosts;
    for (std::string_view h : downloads::download_hosts()) hosts.emplace_back(h);
    const auto& sign_in = downloads::kSignInHosts;
    for (std::string_view h : {sign_in.identity, sign_in.xbox_user, sign_in.xsts,
                               sign_in.game_services, sign_in.textures, sign_in.session})
        hosts.emplace_back(h);
    for (std::string_view h : kExtraHosts) hosts.emplace_back(h);
    return hosts;
}

const TestPki& test_pki() {
    static Owned owned;
    return owned.pki;
}

}  // namespace varuno::fakes
