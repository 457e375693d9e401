#pragma once
// Repairing a tracked pack: each linked mod file's state in the instance's mods folder, the
// user's choice of files matched against a fresh inspection, and the catalog file that may stand
// in for one. Nothing here writes a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_records.hpp"
#include "mods/installed.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/packs/pack_compare.hpp"
#include "mods/packs/pack_link.hpp"

namespace varuno::mods::packs {

inline constexpr std::size_t kMaxRepairChoices = 256;
// The version shown for the local file a repair replaces.
inline constexpr std::string_view kRepairedLocalVersion = "현재 로컬 파일";

namespace message {
inline constexpr std::string_view no_linked_pack = "Modrinth에서 연결한 팩이 없습니다.";
inline constexpr std::string_view repair_environment_differs =
    "팩을 적용했던 Minecraft·로더 버전과 다릅니다.";
inline constexpr std::string_view repair_mods_changed =
    "검사 중 모드가 바뀌었습니다. 다시 검사해 주세요.";
inline constexpr std::string_view repair_path_unreadable = "팩 파일 경로를 읽을 수 없습니다.";
inline constexpr std::string_view repair_nothing_chosen = "복구할 파일을 선택해 주세요.";
inline constexpr std::string_view repair_choice_twice = "중복된 복구 파일 선택입니다.";
inline constexpr std::string_view repair_target_changed =
    "복구 대상 또는 설치 파일이 바뀌었습니다. 다시 검사해 주세요.";
inline constexpr std::string_view repair_not_in_link = "팩 기준에서 대상 파일을 찾을 수 없습니다.";
inline constexpr std::string_view repair_jar_suffix = "의 정확한 공식 JAR을 확인하지 못했습니다.";
inline constexpr std::string_view repair_client_mods_only = "클라이언트 모드만 복구할 수 있습니다.";
inline constexpr std::string_view repair_nothing_to_replace = "교체할 파일이 없습니다.";
inline constexpr std::string_view link_changed_since_review =
    "복구 검토 후 모드팩 기준이 변경되었습니다. 다시 검사해 주세요.";
inline constexpr std::string_view repair_warning =
    "팩 기록과 SHA-1·SHA-512·크기가 일치하는 선택 파일만 복구합니다. 월드·설정·관계없는 모드와 "
    "비활성 모드는 유지합니다.";
}  // namespace message

// One linked file as the inspection found it. `status`: "matched", "missing", "damaged",
// "renamed", "disabled" or "pinned".
struct RepairFile {
    std::string name;
    std::string status;
    std::uint64_t bytes = 0;
    std::optional<std::string> local_sha512;  // of the file the status was decided on
    std::string expected_sha512;

    bool operator==(const RepairFile&) const = default;
    static constexpr std::string_view record_name = "RepairFile";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &RepairFile::name),
                               record::field("status", &RepairFile::status),
                               record::field("bytes", &RepairFile::bytes),
                               record::field("local_sha512", &RepairFile::local_sha512),
                               record::field("expected_sha512", &RepairFile::expected_sha512));
    }
};

// One file the user ticked, copied from an inspected RepairFile.
struct RepairChoice {
    std::string name;
    std::optional<std::string> local_sha512;
    std::string expected_sha512;

    static constexpr std::string_view record_name = "RepairChoice";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &RepairChoice::name),
                               record::field("local_sha512", &RepairChoice::local_sha512),
                               record::field("expected_sha512", &RepairChoice::expected_sha512));
    }
};

// Same size, SHA-1 and SHA-512 (hash texts compared without ASCII case).
bool same_pack_file(const HashedMod& mod, const Expected& expected);

// Every linked file in the link's order: by its switched-off twin, its own name, then an enabled
// file of the same content, names compared without ASCII case; a pinned mod's difference is
// "pinned".
Result<std::vector<RepairFile>> inspect_linked_files(const Link& link,
                                                     const std::vector<HashedMod>& mods,
                                                     const std::vector<Installed>& journal);

// A chosen file with its entry of the link.
struct RepairTarget {
    RepairFile file;
    Expected expected;
};

// The choice, checked whole before anything is fetched: no name twice, each a current "missing"
// or "damaged" file of the inspection (name and both digests the same) and a file of the link.
Result<std::vector<RepairTarget>> match_repair_choices(const std::vector<RepairChoice>& choices,
                                                       const std::vector<RepairFile>& inspected,
                                                       const Link& link);

// The catalog file is the linked one: the same name (exact), size, SHA-1 and SHA-512.
Status check_repair_jar(const catalog::File& file, const RepairTarget& target);

// The file a repair places, from the catalog's release and the link's entry.
Planned repair_planned(const catalog::Version& version, const catalog::Project& project,
                       const catalog::File& file, const Expected& expected);

// The damaged local file a repair replaces; none when no file of that name (ASCII case aside)
// is in the folder.
std::optional<Installed> repair_replacement(const std::vector<HashedMod>& mods,
                                            std::string_view name, const catalog::Version& version,
                                            const catalog::Project& project);

}  // namespace varuno::mods::packs
