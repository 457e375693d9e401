#include "platform/random.hpp"

#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/hashing.hpp"

namespace varuno::platform {

namespace {

void fill_random(unsigned char* out, std::size_t count) {
    while (count > 0) {
        int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
        // Without a working random source no identifier or token can be trusted; there is no
        // safe way to continue.
        if (RAND_bytes(out, chunk) != 1) {
            std::fputs("varuno: the random number generator failed\n", stderr);
            std::abort();
        }
        out += chunk;
        count -= static_cast<std::size_t>(chunk);
    }
}

}  // namespace

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    fill_random(reinterpret_cast<unsigned char*>(bytes.data()), count);
    return bytes;
}

std::string new_uuid_v4() {
    unsigned char b[16];
    fill_random(b, sizeof b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string hex = hex_lower(b);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' +
           hex.substr(16, 4) + '-' + hex.substr(20);
}

}  // namespace varuno::platform
