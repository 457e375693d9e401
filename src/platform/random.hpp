#pragma once
// Cryptographically strong random values from OpenSSL's generator.

#include <cstddef>
#include <string>

namespace varuno::platform {

// A random version-4 UUID, lower-case and hyphenated (36 characters).
std::string new_uuid_v4();

// `count` random bytes.
std::string random_bytes(std::size_t count);

}  // namespace varuno::platform
