#pragma once
// Tests that keep secrets need the session's Secret Service (the private keyring the test script
// starts). Where there is none, such a test skips with the store's own sentence instead of
// failing on its first stored secret; but where the test script promised its keyring
// (VARUNO_TEST_KEYRING=1), a store that does not answer fails the test, so that a broken keyring
// never passes for green.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secrets.hpp"

namespace varuno::testing {

inline constexpr const char* kKeyringPromise = "VARUNO_TEST_KEYRING";

// Why the secret store cannot be used here, and whether the test session promised it; none
// when it answers.
struct SecretStoreAbsence {
    std::string why;
    bool promised = false;
};
inline std::optional<SecretStoreAbsence> secret_store_absence() {
    auto reachable = platform::SecretStore().reachable();
    if (reachable) return std::nullopt;
    const char* promise = std::getenv(kKeyringPromise);
    return SecretStoreAbsence{reachable.error().message,
                              promise != nullptr && std::string_view(promise) == "1"};
}

}  // namespace varuno::testing

#define VARUNO_NEEDS_SECRET_STORE()                                                         \
    do {                                                                                    \
        if (auto absent_ = ::varuno::testing::secret_store_absence()) {                     \
            if (absent_->promised) FAIL() << "the test session's keyring does not answer: " \
                                          << absent_->why;                                  \
            GTEST_SKIP() << "no secret store: " << absent_->why;                            \
        }                                                                                   \
    } while (false)
