#pragma once
// Cleanup of the folders that collect what the launcher no longer needs: partial downloads, the
// shared mod cache and deleted instances. A preview lists the items with a fingerprint of their
// current state; the clean-up deletes only reviewed items that still match it exactly.

#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::storage {

inline constexpr std::size_t kCleanupItemLimit = 10'000;
inline constexpr std::string_view kPartFileSuffix = ".varuno.part";

inline constexpr std::string_view kUnsupportedCleanupMessage = "지원하지 않는 정리 항목입니다.";
inline constexpr std::string_view kTooManyCleanupItemsMessage =
    "정리 항목이 10,000개를 넘습니다. 폴더에서 나누어 정리해 주세요.";
inline constexpr std::string_view kCleanupNotConfirmedMessage =
    "정리할 항목을 확인하고 동의해 주세요.";
inline constexpr std::string_view kCleanupStaleMessage =
    "검토한 정리 항목이 변경되었습니다. 미리보기를 새로 불러와 주세요. 파일을 삭제하지 않았습니다.";
inline constexpr std::string_view kCleanupPathMessage = "저장 공간 경로 확인 실패";
// An item that could not be removed, with the reason, then what this clean-up did remove.
inline constexpr std::string_view kCleanupItemKeptMessage = "'{}' 항목을 지우지 못했습니다: {}. {}";
inline constexpr std::string_view kCleanupNothingRemoved = "지운 항목은 없습니다.";
inline constexpr std::string_view kCleanupRemovedBefore =
    "그 앞의 항목 {}개({} 바이트)는 지웠습니다.";
inline constexpr std::string_view kCleanupSkippedReason =
    "링크 또는 특수 파일이 있어 정리하지 않습니다. 폴더에서 직접 정리해 주세요.";
// {} the folder below the item that its owner cannot read or list.
inline constexpr std::string_view kCleanupUnreadableReason =
    "'{}' 폴더를 읽을 수 없어 정리하지 않습니다. 폴더에서 직접 정리해 주세요.";

// The data root's folder of downloaded catalog modpacks, each "<uuid>.mrpack" (lower case).
inline constexpr std::string_view kPackCatalogFolder = "pack-catalog";
bool is_catalog_pack_name(std::string_view name);

struct CleanupItem {
    std::string name;  // the entry's name directly in the cleanup folder
    std::uint64_t bytes = 0;
    std::string fingerprint;  // 64 lower-case hexadecimal digits

    bool operator==(const CleanupItem&) const = default;

    static constexpr std::string_view record_name = "CleanupItem";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &CleanupItem::name),
                               record::field("bytes", &CleanupItem::bytes),
                               record::field("fingerprint", &CleanupItem::fingerprint));
    }
};

// An entry shown but never offered: it is a link, or holds a link, a special file or a folder
// its owner cannot read or list.
struct CleanupSkipped {
    std::string name;
    std::string reason;

    static constexpr std::string_view record_name = "CleanupSkipped";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &CleanupSkipped::name),
                               record::field("reason", &CleanupSkipped::reason));
    }
};

struct CleanupPreview {
    std::vector<CleanupItem> items;       // by name
    std::vector<CleanupSkipped> skipped;  // by name

    static constexpr std::string_view record_name = "CleanupPreview";
    static constexpr auto fields() {
        return std::make_tuple(record::field("items", &CleanupPreview::items),
                               record::field("skipped", &CleanupPreview::skipped));
    }
};

struct TreeFingerprint {
    std::uint64_t bytes = 0;  // regular files' lengths below the item
    std::string hex;
};

// "<parent>/<uuid>" for every job staging folder left under `downloads` ("mods/<uuid>",
// "resources/<uuid>"), each named by its plan's UUID; a missing parent holds none.
Result<std::vector<std::string>> staging_leftovers(const std::filesystem::path& downloads);

// Names, kinds, lengths and modification times of everything in the item, hashed; contents are
// not read. A link or unreadable entry anywhere fails.
Result<TreeFingerprint> tree_fingerprint(const std::filesystem::path& item);

// The items of kind "temporary" (part files in downloads, and job staging folders left below it
// as "resources/<uuid>"), "mod_cache" (the entries of one name: what cleaning frees), "trash" or
// "pack_catalog" (catalog modpacks left behind). Items and skipped trash entries
// together are at most kCleanupItemLimit.
// `in_use` names entries the running program still reads (a stored pack source's file): they are
// neither shown nor deleted.
using CleanupInUse = std::function<bool(std::string_view name)>;
// What other work left elsewhere under the data root that nothing owns any more (a swap's stage,
// a snapshot's staging folder, a temporary copy, an empty part file), found by the work that
// makes it: each a file or folder, shown as its path below the data root among the "temporary"
// items, or apart like a trash entry when it holds a link or a special file.
using CleanupLeftovers = std::function<std::vector<std::filesystem::path>()>;
Result<CleanupPreview> storage_cleanup_preview(const StoragePaths& paths, std::string_view kind,
                                               const CleanupInUse& in_use = {},
                                               const CleanupLeftovers& leftovers = {});

// Deletes the chosen items (every item of a fresh preview when `selected` is none) once all of
// them match that preview; returns the reviewed bytes of what was deleted. An item that cannot
// be deleted ends the clean-up with a sentence naming it and what was deleted before it. The caller holds the
// change lock and has found the storage idle, so the recheck and the deletion see one state.
Result<std::uint64_t> clean_storage(const StoragePaths& paths, std::string_view kind,
                                    bool confirmed,
                                    const std::optional<std::vector<CleanupItem>>& selected,
                                    const CleanupInUse& in_use = {},
                                    const CleanupLeftovers& leftovers = {});

}  // namespace varuno::storage
