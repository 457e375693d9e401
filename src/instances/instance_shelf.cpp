#include "instances/instance_shelf.hpp"

#include <iterator>

#include "storage/store.hpp"

namespace varuno::instances {

Result<std::vector<Instance>> InstanceShelf::list(const storage::StoragePaths& paths) {
    VARUNO_TRY(rows, storage::list_instance_rows(paths));
    std::lock_guard lock(mutex_);
    const auto read = ++reads_;
    std::vector<Instance> records;
    records.reserve(rows.size());
    for (auto& row : rows) {
        auto kept = by_id_.find(row.id);
        if (kept == by_id_.end() || kept->second.text != row.json) {
            auto record = parse_instance(row.json);
            if (!record) return std::unexpected(storage::unreadable_instance_row(row.id, record.error().message));
            kept = by_id_.insert_or_assign(row.id, Kept{std::move(row.json), std::move(*record), 0}).first;
        }
        kept->second.seen = read;
        records.push_back(kept->second.instance);
    }
    // Rows that are gone leave the shelf.
    if (by_id_.size() > records.size()) std::erase_if(by_id_, [&](const auto& entry) { return entry.second.seen != read; });
    return records;
}

}  // namespace varuno::instances
