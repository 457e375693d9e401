#include "backups/automatic_backup.hpp"

#include <limits>

#include "backups/backup_target.hpp"
#include "backups/snapshot_list.hpp"
#include "base/failure_text.hpp"
#include "base/record.hpp"
#include "base/uuid.hpp"
#include "storage/store.hpp"

namespace varuno::backups {

namespace {

using nlohmann::json;

// The reader's rules: a boolean, an integer without fraction or exponent, a text.
Result<bool> member_flag(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_boolean())
        return fail(std::string("'") + name + "' must be a boolean");
    return it->get<bool>();
}

Result<std::uint64_t> member_unsigned(const json& object, const char* name, std::uint64_t limit) {
    auto it = object.find(name);
    if (it == object.end()) return fail(std::string("'") + name + "' is missing");
    const bool whole =
        it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0);
    if (whole && it->get<std::uint64_t>() <= limit) return it->get<std::uint64_t>();
    return fail(std::string("'") + name + "' must be an unsigned integer in range");
}

// Missing and null read as absent.
Result<std::optional<std::int64_t>> member_time(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::optional<std::int64_t>{};
    if (it->is_number_unsigned()) {
        if (it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return fail(std::string("'") + name + "' is out of range");
        return std::optional<std::int64_t>(it->get<std::int64_t>());
    }
    if (it->is_number_integer()) return std::optional<std::int64_t>(it->get<std::int64_t>());
    return fail(std::string("'") + name + "' must be an integer or null");
}

// An unreadable skip record is dropped: it only informs, it never decides anything.
std::optional<Skip> read_skip(const json& object) {
    auto it = object.find("skipped");
    if (it == object.end() || !it->is_object()) return std::nullopt;
    auto at = member_time(*it, "at");
    auto message = it->find("message");
    if (!at || !*at || message == it->end() || !message->is_string()) return std::nullopt;
    return Skip{**at, message->get<std::string>()};
}

Result<AutomaticStatus> decode_status(std::string_view text) {
    VARUNO_TRY(value, record::read<json>(text));
    if (!value.is_object()) return fail("the status must be an object");
    AutomaticStatus status;
    auto policy = value.find("policy");
    if (policy == value.end()) return fail("'policy' is missing");
    VARUNO_TRY(read, read_policy(*policy));
    status.policy = read;
    auto error = value.find("last_error");
    if (error == value.end() || !error->is_string()) return fail("'last_error' must be a string");
    status.last_error = error->get<std::string>();
    VARUNO_TRY(success, member_time(value, "last_success"));
    VARUNO_TRY(attempt, member_time(value, "last_attempt"));
    status.last_success = success;
    status.last_attempt = attempt;
    status.skipped = read_skip(value);
    return status;
}

json time_json(const std::optional<std::int64_t>& time) {
    return time ? json(*time) : json(nullptr);
}

json policy_json(const Policy& policy) {
    return {{"enabled", policy.enabled},
            {"interval_hours", policy.interval_hours},
            {"keep", policy.keep}};
}

json skip_json(const std::optional<Skip>& skip) {
    if (!skip) return nullptr;
    return {{"at", skip->at}, {"message", skip->message}};
}

}  // namespace

Result<std::string> automatic_backup_key(std::string_view kind, std::string_view id) {
    VARUNO_CHECK(base::parse_uuid(id));
    if (kind != kInstanceKind && kind != kServerKind)
        return fail(std::string(sentence::unsupported_automatic_target));
    return std::string(kAutomaticKeyPrefix) + std::string(kind) + ":" + std::string(id);
}

Result<Policy> read_policy(const json& value) {
    if (!value.is_object()) return fail("'policy' must be an object");
    Policy policy;
    VARUNO_TRY(enabled, member_flag(value, "enabled"));
    VARUNO_TRY(interval,
               member_unsigned(value, "interval_hours", std::numeric_limits<std::uint32_t>::max()));
    VARUNO_TRY(keep, member_unsigned(value, "keep", std::numeric_limits<std::uint64_t>::max()));
    policy.enabled = enabled;
    policy.interval_hours = static_cast<std::uint32_t>(interval);
    policy.keep = keep;
    return policy;
}

Status check_policy_range(const Policy& policy) {
    if (policy.interval_hours < kMinIntervalHours || policy.interval_hours > kMaxIntervalHours ||
        policy.keep < kMinKeep || policy.keep > kMaxKeep)
        return fail(std::string(sentence::automatic_range));
    return {};
}

std::string encode_stored_status(const AutomaticStatus& status) {
    // nlohmann::json keeps its members sorted by their bytes, which is the stored order.
    json value = {{"policy", policy_json(status.policy)},
                  {"last_success", time_json(status.last_success)},
                  {"last_error", status.last_error},
                  {"last_attempt", time_json(status.last_attempt)},
                  {"skipped", skip_json(status.skipped)}};
    return value.dump();
}

std::string encode_status_answer(const AutomaticStatus& status) {
    nlohmann::ordered_json value;
    value["policy"] = record::ordered_value_of_own_text(policy_json(status.policy).dump());
    value["last_success"] = time_json(status.last_success);
    value["last_error"] = status.last_error;
    value["skipped"] = record::ordered_value_of_own_text(skip_json(status.skipped).dump());
    return value.dump();
}

Result<AutomaticStatus> load_backup_status(const storage::StoragePaths& paths,
                                           std::string_view kind, std::string_view id,
                                           bool with_cause) {
    VARUNO_TRY(key, automatic_backup_key(kind, id));
    VARUNO_TRY(text, storage::get_setting(paths, key));
    if (text.empty()) return AutomaticStatus{};
    auto status = decode_status(text);
    if (!status) {
        return fail(with_cause ? base::with_cause(sentence::unreadable_automatic,
                                                  status.error().message)
                               : std::string(sentence::unreadable_automatic));
    }
    VARUNO_CHECK(check_policy_range(status->policy));
    return status;
}

Status write_backup_status(const storage::StoragePaths& paths, std::string_view kind,
                           std::string_view id, const AutomaticStatus& status) {
    VARUNO_TRY(key, automatic_backup_key(kind, id));
    return storage::put_setting(paths, key, encode_stored_status(status));
}

Status retire_old_snapshots(const storage::StoragePaths& paths, std::string_view kind,
                            std::string_view id, std::uint64_t keep, std::string_view made,
                            bool (*counted)(const Summary&)) {
    VARUNO_TRY(list, list_snapshots(paths, kind, id));
    // The new snapshot takes the first place: a clock set back would date it older than the rest.
    std::uint64_t kept = made.empty() ? 0 : 1;
    for (const auto& summary : list.summaries) {
        if (!counted(summary) || summary.id == made) continue;
        if (kept < keep) {
            ++kept;
            continue;
        }
        VARUNO_CHECK(archive_snapshot(paths, kind, id, summary.id));
    }
    return {};
}

Status retire_automatic_snapshots(const storage::StoragePaths& paths, std::string_view kind,
                                  std::string_view id, std::uint64_t keep, std::string_view made) {
    return retire_old_snapshots(paths, kind, id, keep, made,
                                [](const Summary& summary) { return summary.automatic; });
}

}  // namespace varuno::backups
