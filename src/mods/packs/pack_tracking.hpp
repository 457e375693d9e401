#pragma once
// Tracking a catalog pack through its link record: the link a pack source would leave, the check
// of a game folder against a link before the record is written, the newer release of a linked
// pack, the files that no longer match, and the kept copies of replaced or removed records.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "mods/packs/catalog/pack_catalog.hpp"
#include "mods/packs/pack_link.hpp"
#include "mods/packs/pack_source.hpp"

namespace varuno::mods::packs {

// Replaced and removed records are kept here under the data root, one file each.
inline constexpr std::string_view kPackLinkBackupFolder = "backups/pack-links";

namespace message {
inline constexpr std::string_view applied_files_differ = "적용한 팩 파일과 연결 정보가 다릅니다.";
inline constexpr std::string_view applied_configuration_differs =
    "적용한 팩 설정과 추적 기준이 다릅니다.";
}  // namespace message

// The result of a check for a newer release.
struct TrackCheck {
    Link link;
    bool available = false;
    std::optional<ReleaseEntry> candidate;
    std::uint32_t changed_files = 0;
    std::string checked_at;

    static constexpr std::string_view record_name = "TrackCheck";
    static constexpr auto fields() {
        return std::make_tuple(record::field("link", &TrackCheck::link),
                               record::field("available", &TrackCheck::available),
                               record::field("candidate", &TrackCheck::candidate),
                               record::field("changed_files", &TrackCheck::changed_files),
                               record::field("checked_at", &TrackCheck::checked_at));
    }
};

// The link a source of catalog origin leaves with the selected optional paths; none for a file
// picked from disk. `linked_at` is the RFC 3339 time of now. Not validated here.
std::optional<Link> build_pack_link(const PackSource& source,
                                    const std::vector<std::string>& selected_optional,
                                    std::string linked_at);

// Validates the link, carries over the switch of a record of the same project already there,
// checks every linked file and tracked settings file of the folder, then writes the record.
// Blocking.
Status verify_pack_link_matches(const std::filesystem::path& game_dir, Link link);

// How many linked files and tracked settings files no longer match the link; each counts once.
// Blocking.
Result<std::uint32_t> count_changed_pack_files(const std::filesystem::path& game_dir,
                                               const Link& link);

// The newest "release" of the listing (published text, greatest first, ties in listed order)
// when it is another version than the link's and published strictly after it.
Result<std::optional<ReleaseEntry>> newer_pack_release(const Link& link,
                                                       const std::vector<ReleaseEntry>& releases);

// "backups/pack-links/<uuid>.json" under the data root, its folder made.
Result<std::filesystem::path> new_link_backup_path(const std::filesystem::path& data_root);

}  // namespace varuno::mods::packs
