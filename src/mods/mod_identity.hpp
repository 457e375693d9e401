#pragma once
// What every mod change relies on to act on what the user reviewed: a mod file's SHA-1, whether
// an installed entry is a given catalog file or meets a dependency, and the mods revision, one
// text that changes whenever anything a mod plan depends on changes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "catalog/catalog_records.hpp"
#include "instances/instance_record.hpp"
#include "mods/installed.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

inline constexpr std::uint64_t kSha1FileLimit = 256ull * 1024 * 1024;
inline constexpr std::string_view kDefaultPolicySetting = "mod-update-policy-default";
inline constexpr std::string_view kInstancePolicySettingPrefix = "mod-update-policy:";

namespace message {
inline constexpr std::string_view sha1_file_too_large =
    "모드 파일이 검사 한도(256 MiB)를 초과했습니다.";
}  // namespace message

// Lower-case hexadecimal; links followed. Blocking.
Result<std::string> hash_mod_file_sha1(const std::filesystem::path& path);

// The entry came from this very catalog release: its project, version and one file of the same
// name (".disabled" aside), size and SHA-1 (ASCII case ignored).
bool matches_official_file(const Installed& entry, const catalog::Version& version);

// A "required" dependency met by the entry: by its version when one is named, else its project.
bool satisfies_required_dependency(const catalog::Dependency& dependency, const Installed& entry);

// The SHA-256 (lower-case hex) of the instance's version, loader, environment, the raw update
// policy settings and the names, sizes and modification times of the mod files and the journal.
// Reads metadata only. Callers load the instance fresh before computing one they will compare.
Result<std::string> mods_revision(const storage::StoragePaths& paths,
                                  const instances::Instance& instance);

}  // namespace varuno::mods
