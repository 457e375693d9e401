#pragma once
// The desktop secret store (the Secret Service over D-Bus, through libsecret): one secret text
// per item, named by a service and a user name. Calls block their thread, never longer than the
// store's time limit: a store that does not answer (a locked keyring waiting on its unlock
// prompt, a session bus that hangs) fails with a sentence instead. Never call it on the GTK
// main thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::platform {

// Long enough for the user to answer an unlock prompt.
inline constexpr std::chrono::milliseconds kSecretStoreTimeout{60'000};

inline constexpr std::string_view kSecretStoreTimedOut =
    "운영체제 보안 저장소가 응답하지 않습니다. 키링 잠금을 해제한 뒤 다시 시도해 주세요.";

inline constexpr std::string_view kSecretStoreLocked =
    "운영체제 보안 저장소가 잠겨 있습니다. 키링 잠금을 해제한 뒤 다시 시도해 주세요.";

class SecretStore {
  public:
    explicit SecretStore(std::chrono::milliseconds timeout = kSecretStoreTimeout)
        : timeout_(timeout) {}

    // The item's secret; none when there is no such item. A locked item is unlocked first (the
    // store may prompt); one that stays locked is a failure, never a missing item. Other
    // failures carry the store's own description.
    Result<std::optional<std::string>> read(std::string_view service, std::string_view user) const;
    // Sets the item's secret, replacing any earlier one.
    Status write(std::string_view service, std::string_view user, std::string_view secret) const;
    // Deletes the item: true when one was deleted, false when there was none.
    Result<bool> remove(std::string_view service, std::string_view user) const;

  private:
    std::chrono::milliseconds timeout_;
};

}  // namespace varuno::platform
