#pragma once
// A reviewed plan of adding one resource ZIP to an instance (from the catalog or a local file),
// its view for the page, and the short-lived store that holds plans until they are confirmed.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/record.hpp"
#include "base/result.hpp"
#include "mods/mod_plan_records.hpp"
#include "resources/resource_plan.hpp"

namespace varuno::resources {

inline constexpr std::int64_t kPlanLifeSeconds = 300;  // exactly 300 s old is still valid
inline constexpr std::size_t kMaxHeldPlans = 8;

namespace sentence {
inline constexpr std::string_view store_full = "리소스 확인 창을 닫고 잠시 후 다시 시도해 주세요.";
inline constexpr std::string_view local_file_version = "로컬 파일";
}  // namespace sentence

struct ResourceItem {
    std::string id;
    std::string kind;
    std::string file_name;
    std::string title;
    std::string version;
    std::string instance_id;
    // The instance record's bytes when the plan was made: any change voids the plan.
    std::string instance_json;
    std::optional<std::string> sha256;                  // local plans
    std::optional<std::filesystem::path> local_source;  // local plans
    std::optional<mods::Planned> planned;               // catalog plans
    std::uint64_t bytes = 0;
    std::uint64_t required_dependencies = 0;
    std::int64_t created_at = 0;  // Unix seconds
};

// What the page sees of a plan; the instance, the source and the catalog file stay here.
struct ResourceItemView {
    std::string id;
    std::string kind;
    std::string file_name;
    std::uint64_t bytes = 0;
    std::string title;
    std::string version;
    std::optional<std::string> sha256;
    std::uint64_t required_dependencies = 0;

    static constexpr std::string_view record_name = "ResourceItem";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("id", &ResourceItemView::id),
            record::field("kind", &ResourceItemView::kind),
            record::field("file_name", &ResourceItemView::file_name),
            record::field("bytes", &ResourceItemView::bytes),
            record::field("title", &ResourceItemView::title),
            record::field("version", &ResourceItemView::version),
            record::field("sha256", &ResourceItemView::sha256),
            record::field("required_dependencies", &ResourceItemView::required_dependencies));
    }
};

ResourceItemView public_view(const ResourceItem& item);

// What the item's job does, by name, for the downloads list: "Faithful 32x 추가".
std::string resource_job_subject(const ResourceItem& item);

// The resources job's view of the plan.
ResourcePlan job_plan(const ResourceItem& item);

// Older than the plan life at `now`.
bool plan_expired(const ResourceItem& item, std::int64_t now);

// Plans by id. The lock is held for one lookup, one insertion with its pruning, or one removal.
class ResourceReviews {
  public:
    // Drops expired plans, then holds a copy of the item; refused while 8 plans are held.
    Result<ResourceItem> store(const ResourceItem& item, std::int64_t now);
    std::optional<ResourceItem> find(std::string_view id) const;
    void remove(std::string_view id);
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, ResourceItem> plans_;
};

}  // namespace varuno::resources
