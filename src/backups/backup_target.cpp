#include "backups/backup_target.hpp"

#include <arpa/inet.h>

#include <array>

#include "base/record.hpp"
#include "base/uuid.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "instances/lifecycle.hpp"
#include "platform/safe_path.hpp"
#include "servers/server_record.hpp"
#include "servers/server_store.hpp"
#include "storage/store.hpp"

namespace varuno::backups {

namespace {

// ---- instances: the game folder of an isolated instance without shared folders

Result<std::filesystem::path> isolated_instance_folder(const storage::StoragePaths& paths,
                                                       const instances::Instance& instance) {
    if (instance.environment.mode != instances::kIsolatedMode ||
        !instance.environment.shares.empty())
        return fail(std::string(sentence::not_isolated));
    return instances::instance_minecraft_dir(paths, instance.id);
}

Result<nlohmann::ordered_json> instance_entity(const storage::StoragePaths& paths,
                                               std::string_view id) {
    VARUNO_TRY(instance, instances::load_instance(paths, id));
    return instances::instance_to_json_value(instance);
}

Result<std::filesystem::path> instance_folder(const storage::StoragePaths& paths,
                                              std::string_view id) {
    VARUNO_TRY(instance, instances::load_instance(paths, id));
    return isolated_instance_folder(paths, instance);
}

Status check_instance_entity(const Snapshot& snapshot) {
    VARUNO_TRY(instance, instances::instance_from_json_value(snapshot.entity));
    if (instance.id != snapshot.summary.target_id)
        return fail(std::string(sentence::instance_mismatch));
    return {};
}

Status check_instance_record(const nlohmann::ordered_json& record) {
    VARUNO_TRY(instance, instances::instance_from_json_value(record));
    return instances::validate_instance_input(instances::input_of(instance));
}

Status write_instance_record(const storage::StoragePaths& paths, std::string_view id,
                             const nlohmann::ordered_json& record, RecordWrite how) {
    VARUNO_TRY(instance, instances::instance_from_json_value(record));
    if (instance.id != id) return fail(std::string(sentence::record_instance_differs));
    // The record from before a swap goes back as it was; it passed the rules when it was stored.
    if (how == RecordWrite::rollback) {
        VARUNO_CHECK(instances::load_instance(paths, id));
        return instances::upsert_instance(paths, instance);
    }
    VARUNO_CHECK(instances::update_instance_record(paths, id, instances::input_of(instance)));
    return {};
}

// ---- servers: the folder servers/<id>, all of it but the licence acceptance

bool offline_mode_of(const nlohmann::ordered_json& entity) {
    auto it = entity.find("offline_mode");
    return it != entity.end() && it->is_boolean() && it->get<bool>();
}

Result<nlohmann::ordered_json> server_entity(const storage::StoragePaths& paths,
                                             std::string_view id) {
    VARUNO_TRY(server, storage::load_server(paths, id));
    return record::ordered_value_of_own_text(record::write(server));
}

Result<std::filesystem::path> server_dir(const storage::StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(servers, platform::resolve_safe_path(paths.data_root, "servers"));
    return platform::resolve_safe_path(servers, id);
}

Result<std::filesystem::path> server_folder(const storage::StoragePaths& paths,
                                            std::string_view id) {
    VARUNO_CHECK(storage::load_server(paths, id));
    return server_dir(paths, id);
}

Status check_server_entity(const Snapshot& snapshot) {
    VARUNO_TRY(server, record::read_value<storage::LocalServer>(snapshot.entity));
    if (server.id != snapshot.summary.target_id ||
        offline_mode_of(snapshot.entity) != snapshot.summary.offline_mode ||
        snapshot.files.contains(std::string(kEulaFile)))
        return fail(std::string(sentence::server_mismatch));
    return {};
}

// The address rules that hold on any machine: an IPv4 address of this PC's loopback or of a
// private network. Whether this PC still has the address is the server's start to find out.
Status check_server_address(const nlohmann::ordered_json& record) {
    auto it = record.find("bind_ip");
    if (it == record.end()) return {};
    in_addr address{};
    if (!it->is_string() || ::inet_pton(AF_INET, it->get<std::string>().c_str(), &address) != 1)
        return fail(std::string(sentence::bad_address));
    if (!servers::is_private_ipv4(it->get<std::string>(), true))
        return fail(std::string(sentence::private_address_only));
    return {};
}

Status write_server_record(const storage::StoragePaths& paths, std::string_view id,
                           const nlohmann::ordered_json& record, RecordWrite how) {
    // Through the server store's own record, so the row keeps its members and their order.
    VARUNO_TRY(written, record::read_value<servers::LocalServer>(record));
    VARUNO_TRY(current, storage::load_server(paths, id));
    if (written.id != id) return fail(std::string(sentence::record_server_differs));
    // The licence is accepted by the user for the server as it is now, never taken from a copy.
    auto accepted = current.extra.find("eula_accepted_at");
    written.eula_accepted_at = accepted != current.extra.end() && accepted->is_string()
                                   ? accepted->get<std::string>()
                                   : std::string();
    if (how == RecordWrite::restore) VARUNO_CHECK(check_server_address(record));
    return servers::upsert_server(paths, written);
}

Status check_server_record(const nlohmann::ordered_json& record) {
    VARUNO_CHECK(record::read_value<servers::LocalServer>(record));
    return check_server_address(record);
}

constexpr std::array<TargetKind, 2> kKinds = {{
    {kInstanceKind, instance_entity, instance_folder, check_instance_entity, write_instance_record,
     check_instance_record, false},
    {kServerKind, server_entity, server_folder, check_server_entity, write_server_record,
     check_server_record, true},
}};

}  // namespace

Result<const TargetKind*> target_kind(std::string_view word) {
    for (const auto& kind : kKinds)
        if (kind.word == word) return &kind;
    return fail(std::string(sentence::unsupported_target));
}

Result<nlohmann::ordered_json> load_backup_entity(const storage::StoragePaths& paths,
                                                  std::string_view kind, std::string_view id) {
    VARUNO_TRY(entry, target_kind(kind));
    return entry->load_entity(paths, id);
}

Result<std::filesystem::path> backup_source_dir(const storage::StoragePaths& paths,
                                                std::string_view kind, std::string_view id) {
    VARUNO_CHECK(base::parse_uuid(id));
    VARUNO_TRY(entry, target_kind(kind));
    return entry->source_dir(paths, id);
}

Status restore_target_record(const storage::StoragePaths& paths, std::string_view kind,
                             std::string_view id, const nlohmann::ordered_json& record,
                             RecordWrite how) {
    VARUNO_TRY(entry, target_kind(kind));
    return entry->write_record(paths, id, record, how);
}

Result<std::vector<std::pair<std::string, std::string>>> list_backup_targets(
    const storage::StoragePaths& paths) {
    std::vector<std::pair<std::string, std::string>> targets;
    VARUNO_TRY(instances, instances::list_instances(paths));
    for (const auto& instance : instances) targets.emplace_back(kInstanceKind, instance.id);
    VARUNO_TRY(servers, storage::list_servers(paths));
    for (const auto& server : servers) targets.emplace_back(kServerKind, server.id);
    return targets;
}

Result<std::vector<std::filesystem::path>> backup_source_dirs(const storage::StoragePaths& paths) {
    std::vector<std::filesystem::path> dirs;
    VARUNO_TRY(instances, instances::list_instances(paths));
    for (const auto& instance : instances)
        if (base::parse_uuid(instance.id))
            if (auto dir = isolated_instance_folder(paths, instance)) dirs.push_back(std::move(*dir));
    VARUNO_TRY(servers, storage::list_servers(paths));
    for (const auto& server : servers)
        if (base::parse_uuid(server.id))
            if (auto dir = server_dir(paths, server.id)) dirs.push_back(std::move(*dir));
    return dirs;
}

}  // namespace varuno::backups
