#pragma once
// The server records in the database's `servers` table.

#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "servers/server_record.hpp"
#include "storage/database.hpp"

namespace varuno::servers {

// Every record in table order; the first row that does not read fails the listing, naming it.
Result<std::vector<LocalServer>> list_servers(const storage::StoragePaths& paths);
// The record whose id equals `id` byte for byte; "서버를 찾을 수 없습니다." when none does.
Result<LocalServer> load_server(const storage::StoragePaths& paths, std::string_view id);
// Inserts or replaces by id; a trigger's refusal is the failure.
Status upsert_server(const storage::StoragePaths& paths, const LocalServer& server);

}  // namespace varuno::servers
