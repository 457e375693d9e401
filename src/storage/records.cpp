/*
 * Picks the first account still signed in, moving it out of the by-value list.
 */
#include "storage/records.hpp"

namespace varuno::storage {

std::optional<Account> first_signed_in_account(std::vector<Account> accounts) {
    for (auto& account : accounts)
        if (!account.signed_out) return std::move(account);
    return std::nullopt;
}

}  // namespace varuno::storage
