#pragma once
// Digests through OpenSSL's EVP interface and their lower-case hexadecimal text.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace varuno::platform {

enum class HashKind { sha1, sha256, sha512, md5 };

// Two characters per byte from "0123456789abcdef", high half first; never upper case.
std::string hex_lower(std::span<const unsigned char> bytes);

// Length in bytes of a digest of this kind.
std::size_t digest_size(HashKind kind);

// Exactly the hexadecimal digits of a digest of this kind, in either case (as sources publish it).
bool is_digest_hex(HashKind kind, std::string_view text);

// A streaming digest: feed it with update(), then take the result once with finish().
class Hasher {
  public:
    explicit Hasher(HashKind kind);
    ~Hasher();
    Hasher(Hasher&& other) noexcept;
    Hasher& operator=(Hasher&& other) noexcept;
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(std::span<const unsigned char> bytes);
    void update(std::string_view bytes);
    std::vector<unsigned char> finish();
    std::string finish_hex() { return hex_lower(finish()); }

  private:
    EVP_MD_CTX* ctx_ = nullptr;
};

std::string digest_hex(HashKind kind, std::string_view bytes);

}  // namespace varuno::platform
