#include "platform/hashing.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <new>
#include <utility>

#include "base/ascii.hpp"
#include "platform/files.hpp"

namespace varuno::platform {

namespace {

const EVP_MD* legacy_algorithm(HashKind kind) {
    switch (kind) {
        case HashKind::sha1:
            return EVP_sha1();
        case HashKind::sha256:
            return EVP_sha256();
        case HashKind::sha512:
            return EVP_sha512();
        case HashKind::md5:
            return EVP_md5();
    }
    return EVP_sha256();
}

// Fetched once: handed the built-in constants, every context set-up would look the
// implementation up again in the library's shared store, under its lock, which costs more than
// hashing a small file and makes parallel hashing threads wait for each other.
const EVP_MD* algorithm(HashKind kind) {
    static const std::array<const EVP_MD*, 4> fetched = [] {
        std::array<const EVP_MD*, 4> out{};
        for (HashKind k : {HashKind::sha1, HashKind::sha256, HashKind::sha512, HashKind::md5}) {
            const EVP_MD* md = EVP_MD_fetch(nullptr, EVP_MD_get0_name(legacy_algorithm(k)), nullptr);
            out[static_cast<std::size_t>(k)] = md ? md : legacy_algorithm(k);
        }
        return out;
    }();
    const auto index = static_cast<std::size_t>(kind);
    return index < fetched.size() ? fetched[index] : legacy_algorithm(kind);
}

}  // namespace

std::string hex_lower(std::span<const unsigned char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::size_t digest_size(HashKind kind) {
    // Fixed by the algorithms; asked for every file checked, so not looked up in the library.
    switch (kind) {
        case HashKind::sha1:
            return 20;
        case HashKind::sha256:
            return 32;
        case HashKind::sha512:
            return 64;
        case HashKind::md5:
            return 16;
    }
    return static_cast<std::size_t>(EVP_MD_get_size(algorithm(kind)));
}

bool is_digest_hex(HashKind kind, std::string_view text) {
    return base::is_ascii_hex(text, digest_size(kind) * 2);
}

// With the built-in algorithms, setting up a context fails only when memory runs out.
Hasher::Hasher(HashKind kind) : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_, algorithm(kind), nullptr) != 1) {
        EVP_MD_CTX_free(ctx_);
        throw std::bad_alloc();
    }
}

Hasher::~Hasher() {
    EVP_MD_CTX_free(ctx_);
}

Hasher::Hasher(Hasher&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

Hasher& Hasher::operator=(Hasher&& other) noexcept {
    if (this != &other) {
        EVP_MD_CTX_free(ctx_);
        ctx_ = std::exchange(other.ctx_, nullptr);
    }
    return *this;
}

void Hasher::update(std::span<const unsigned char> bytes) {
    EVP_DigestUpdate(ctx_, bytes.data(), bytes.size());
}

void Hasher::update(std::string_view bytes) {
    EVP_DigestUpdate(ctx_, bytes.data(), bytes.size());
}

std::vector<unsigned char> Hasher::finish() {
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_, out.data(), &len);
    out.resize(len);
    return out;
}

std::string digest_hex(HashKind kind, std::string_view bytes) {
    Hasher h(kind);
    h.update(bytes);
    return h.finish_hex();
}

}  // namespace varuno::platform
