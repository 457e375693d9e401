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

// One shared folder of an isolated environment.
struct FolderShare {
    std::optional<std::string> source_instance_id;
    nlohmann::ordered_json extra;

    static constexpr std::string_view record_name = "FolderShare";
    static constexpr bool all_defaulted = true;
    static constexpr auto fields() {
        return std::make_tuple(
            record::omit_none("source_instance_id", &FolderShare::source_instance_id),
            record::rest(&FolderShare::extra));
    }
};

// Where an instance's game data lives: its own folder, another instance's, or the official one.
struct Environment {
    std::optional<std::string> mode;  // none means "isolated"
    std::optional<std::string> source_instance_id;
    std::optional<std::vector<FolderShare>> shares;
    nlohmann::ordered_json extra;

    static constexpr std::string_view record_name = "Environment";
    static constexpr bool all_defaulted = true;
    static constexpr auto fields() {
        return std::make_tuple(
            record::omit_none("mode", &Environment::mode),
            record::omit_none("source_instance_id", &Environment::source_instance_id),
            record::omit_none("shares", &Environment::shares), record::rest(&Environment::extra));
    }
};

struct Instance {
    std::string id;
    std::string version;
    std::optional<nlohmann::ordered_json> imported_version;
    std::optional<std::string> account_id;
    std::optional<std::string> java_path;
    std::optional<Environment> environment;
    nlohmann::ordered_json extra;

    static constexpr std::string_view record_name = "Instance";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Instance::id),
                               record::field("version", &Instance::version),
                               record::omit_none("imported_version", &Instance::imported_version),
                               record::omit_none("account_id", &Instance::account_id),
                               record::omit_none("java_path", &Instance::java_path),
                               record::omit_none("environment", &Instance::environment),
                               record::rest(&Instance::extra));
    }
};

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
