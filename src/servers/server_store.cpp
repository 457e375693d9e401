#include "servers/server_store.hpp"

#include "storage/store.hpp"

namespace varuno::servers {

Result<std::vector<LocalServer>> list_servers(const storage::StoragePaths& paths) {
    VARUNO_TRY(rows, storage::list_server_rows(paths));
    std::vector<LocalServer> records;
    records.reserve(rows.size());
    for (const auto& row : rows) {
        auto server = record::read<LocalServer>(row.json);
        if (!server)
            return std::unexpected(storage::unreadable_server_row(row.id, server.error().message));
        records.push_back(std::move(*server));
    }
    return records;
}

Result<LocalServer> load_server(const storage::StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(records, servers::list_servers(paths));
    for (auto& server : records)
        if (server.id == id) return std::move(server);
    return fail(std::string(storage::kServerNotFoundMessage));
}

Status upsert_server(const storage::StoragePaths& paths, const LocalServer& server) {
    return storage::upsert_server_row(paths, server.id, record::write(server));
}

}  // namespace varuno::servers
