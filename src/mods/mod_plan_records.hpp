#pragma once
// The mod records that leave the back end inside plans and their journals: the kind of a plan
// and one planned file. Each has exactly one writer, so it looks the same wherever it is written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/record.hpp"
#include "catalog/catalog_records.hpp"
#include "mods/installed.hpp"

namespace varuno::mods {

namespace packs {
struct Link;
struct PackComparison;
}

enum class ModAction { install, update, remove, local, import, compose, sync, repair };

}  // namespace varuno::mods

template <>
struct varuno::record::enum_words<varuno::mods::ModAction> {
    using A = varuno::mods::ModAction;
    static constexpr std::string_view name = "ModAction";
    static constexpr std::array<std::pair<A, std::string_view>, 8> words{{{A::install, "install"},
                                                                          {A::update, "update"},
                                                                          {A::remove, "remove"},
                                                                          {A::local, "local"},
                                                                          {A::import, "import"},
                                                                          {A::compose, "compose"},
                                                                          {A::sync, "sync"},
                                                                          {A::repair, "repair"}}};
};

namespace varuno::mods {

// One file of a mod plan.
struct Planned {
    std::string project_id;
    std::string version_id;
    std::string title;
    std::string version;
    std::string license;
    std::string file_name;
    std::string url;
    std::string sha1;
    std::optional<std::string> sha512;  // none when the catalog gave none
    std::uint64_t bytes = 0;
    bool already_installed = false;
    // The local JAR the file comes from; never written.
    std::optional<std::filesystem::path> local_source;

    static constexpr std::string_view record_name = "Planned";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("project_id", &Planned::project_id),
            record::field("version_id", &Planned::version_id),
            record::field("title", &Planned::title), record::field("version", &Planned::version),
            record::field("license", &Planned::license),
            record::field("file_name", &Planned::file_name), record::field("url", &Planned::url),
            record::field("sha1", &Planned::sha1), record::field("sha512", &Planned::sha512),
            record::field("bytes", &Planned::bytes),
            record::field("already_installed", &Planned::already_installed));
    }
};

// The planned change of one configuration file of a pack. Only `path`, `bytes` and `status`
// leave the back end; the rest stays with the plan for the re-check before it is applied.
struct ConfigChange {
    std::string path;
    std::string status;  // "add", "replace" or "unchanged"
    std::string pack_sha256;
    std::string entry;
    std::filesystem::path source_path;
    std::string source_sha256;
    std::optional<std::string> current_sha256;
    std::uint64_t bytes = 0;

    static constexpr std::string_view record_name = "ConfigChange";
    static constexpr auto fields() {
        return std::make_tuple(record::field("path", &ConfigChange::path),
                               record::field("bytes", &ConfigChange::bytes),
                               record::field("status", &ConfigChange::status));
    }
};

// A reviewed mod change: made by a planning command, kept in memory by the plan store and
// applied by id. Never read back from JSON.
struct ModPlan {
    ModAction action = ModAction::install;
    std::string id;  // random version-4 UUID, lower case
    std::string instance_id;
    std::vector<Planned> mods;
    std::vector<std::string> dependency_ids;
    std::vector<std::string> warnings;
    bool shared = false;
    std::vector<Installed> replacements;
    std::vector<ConfigChange> configuration;
    std::string revision;  // the instance's mods revision when planning began
    std::int64_t created = 0;  // Unix seconds, UTC
    // Never written. A sync plan's comparison, proven again before the change is made.
    std::shared_ptr<const packs::PackComparison> comparison;
    // Never written. Import and sync: the link the applied change becomes tracked by; repair: the
    // link seen at review, which the instance must still carry when the plan is applied.
    std::shared_ptr<const packs::Link> reviewed_link;

    static constexpr std::string_view record_name = "ModPlan";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("action", &ModPlan::action), record::field("id", &ModPlan::id),
            record::field("instance_id", &ModPlan::instance_id),
            record::field("mods", &ModPlan::mods),
            record::field("dependency_ids", &ModPlan::dependency_ids),
            record::field("warnings", &ModPlan::warnings), record::field("shared", &ModPlan::shared),
            record::field("replacements", &ModPlan::replacements),
            record::field("configuration", &ModPlan::configuration),
            record::field("revision", &ModPlan::revision),
            record::field("created", &ModPlan::created));
    }
};

// A plan is accepted while it is at most this many seconds old (one made "in the future" too).
inline constexpr std::int64_t kModPlanLifetimeSeconds = 300;
inline bool mod_plan_fresh(const ModPlan& plan, std::int64_t now) {
    return now - plan.created <= kModPlanLifetimeSeconds;
}

// The planned file of a catalog release's file: its names, address and hashes as the catalog
// gave them (SHA-1 in lower case). Callers that know better hashes set them after.
Planned planned_from_release(const catalog::Version& version, const catalog::Project& project,
                             const catalog::File& file);

// What the plan's job does, by name, for the downloads list: "Sodium 제거", "모드 3개 설치",
// "모드팩 가져오기".
std::string mod_job_subject(const ModPlan& plan);

}  // namespace varuno::mods
