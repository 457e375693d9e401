#include "resources/resource_item.hpp"

#include <iterator>

namespace varuno::resources {

ResourceItemView public_view(const ResourceItem& item) {
    return {item.id,    item.kind,    item.file_name, item.bytes,
            item.title, item.version, item.sha256,    item.required_dependencies};
}

std::string resource_job_subject(const ResourceItem& item) {
    return (item.title.empty() ? item.file_name : item.title) + " 추가";
}

ResourcePlan job_plan(const ResourceItem& item) {
    ResourcePlan plan{item.id, item.file_name, std::nullopt, item.local_source};
    if (const auto& planned = item.planned)
        plan.catalog_file = ResourceCatalogFile{planned->url, planned->bytes,
                                                ResourceFileHashes{planned->sha1, planned->sha512}};
    return plan;
}

bool plan_expired(const ResourceItem& item, std::int64_t now) {
    return now - item.created_at > kPlanLifeSeconds;
}

Result<ResourceItem> ResourceReviews::store(const ResourceItem& item, std::int64_t now) {
    std::lock_guard lock(mutex_);
    std::erase_if(plans_, [now](const auto& entry) { return plan_expired(entry.second, now); });
    if (plans_.size() >= kMaxHeldPlans) return fail(std::string(sentence::store_full));
    plans_.insert_or_assign(item.id, item);
    return item;
}

std::optional<ResourceItem> ResourceReviews::find(std::string_view id) const {
    std::lock_guard lock(mutex_);
    auto found = plans_.find(std::string(id));
    if (found == plans_.end()) return std::nullopt;
    return found->second;
}

void ResourceReviews::remove(std::string_view id) {
    std::lock_guard lock(mutex_);
    plans_.erase(std::string(id));
}

std::size_t ResourceReviews::size() const {
    std::lock_guard lock(mutex_);
    return plans_.size();
}

}  // namespace varuno::resources
