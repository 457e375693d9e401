#pragma once
// The records the store keeps whole in its tables. Each declares only the members storage reads
// or changes and carries every other member through unchanged, so a document written by a fuller
// record is never cut down here.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"

namespace varuno::storage {

// A player account: "microsoft:" and the game profile id, or "offline:" and 32 hexadecimal
// digits. Written whole; members it does not name are dropped.
struct Account {
    std::string id;
    std::string name;
    std::string kind;  // "microsoft" or "offline"
    std::string uuid;
    bool signed_out = false;  // the sign-in has ended

    bool operator==(const Account&) const = default;

    static constexpr std::string_view record_name = "Account";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Account::id),
                               record::field("name", &Account::name),
                               record::field("kind", &Account::kind),
                               record::field("uuid", &Account::uuid),
                               record::defaulted("signed_out", &Account::signed_out));
    }
};

struct LocalServer {
    std::string id;
    std::optional<std::string> software;  // none means "vanilla"
    std::optional<std::string> software_version;
    nlohmann::ordered_json extra;

    static constexpr std::string_view record_name = "LocalServer";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("id", &LocalServer::id),
            record::omit_none("software", &LocalServer::software),
            record::omit_none("software_version", &LocalServer::software_version),
            record::rest(&LocalServer::extra));
    }
};

// One recorded change of an instance's memory setting, kept under
// "memory-backup:<instance id>:<backup id>".
struct MemoryBackup {
    std::string id;
    std::string instance_id;
    std::string created_at;
    std::uint32_t before_mb = 0;
    std::uint32_t after_mb = 0;
    std::string checksum;

    bool operator==(const MemoryBackup&) const = default;

    static constexpr std::string_view record_name = "MemoryBackup";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &MemoryBackup::id),
                               record::field("instance_id", &MemoryBackup::instance_id),
                               record::field("created_at", &MemoryBackup::created_at),
                               record::field("before_mb", &MemoryBackup::before_mb),
                               record::field("after_mb", &MemoryBackup::after_mb),
                               record::field("checksum", &MemoryBackup::checksum));
    }
};

// The first account, in the given order, whose sign-in has not ended.
std::optional<Account> first_signed_in_account(std::vector<Account> accounts);

}  // namespace varuno::storage
