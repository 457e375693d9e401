#include "instances/instance_store.hpp"

#include "storage/store.hpp"

namespace varuno::instances {

Result<std::vector<Instance>> list_instances(const storage::StoragePaths& paths) {
    VARUNO_TRY(rows, storage::list_instance_rows(paths));
    std::vector<Instance> records;
    records.reserve(rows.size());
    for (const auto& row : rows) {
        auto record = parse_instance(row.json);
        if (!record) return std::unexpected(storage::unreadable_instance_row(row.id, record.error().message));
        records.push_back(std::move(*record));
    }
    return records;
}

Result<Instance> load_instance(const storage::StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(records, list_instances(paths));
    for (auto& record : records)
        if (record.id == id) return std::move(record);
    return fail(std::string(storage::kInstanceNotFoundMessage));
}

Status upsert_instance(const storage::StoragePaths& paths, const Instance& instance) {
    return storage::upsert_instance_row(paths, instance.id, serialize_instance(instance));
}

}  // namespace varuno::instances
