#pragma once
// The instance records in the database's `instances` table.

#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace varuno::instances {

// Every record in table order; the first row that does not read fails the whole listing with a
// sentence naming that row.
Result<std::vector<Instance>> list_instances(const storage::StoragePaths& paths);
// The record whose id equals `id` byte for byte; "인스턴스를 찾을 수 없습니다." when none does.
Result<Instance> load_instance(const storage::StoragePaths& paths, std::string_view id);
// Inserts or replaces by id; a replaced row keeps its place in table order. A trigger's refusal
// is the failure.
Status upsert_instance(const storage::StoragePaths& paths, const Instance& instance);

}  // namespace varuno::instances
