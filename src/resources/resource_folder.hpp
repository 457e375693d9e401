#pragma once
// The two resource folders of an instance ("resourcepacks" and "shaderpacks"): where they really
// are, the check of one resource file on disk, its SHA-256, and the folder's inventory of ZIPs.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "instances/environments.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace varuno::resources {

inline constexpr std::string_view kResourcePacks = "resourcepacks";
inline constexpr std::string_view kShaderPacks = "shaderpacks";
inline constexpr std::string_view kDisabledSuffix = ".disabled";

namespace sentence {
inline constexpr std::string_view choose_kind = "리소스팩 또는 셰이더를 선택해 주세요.";
inline constexpr std::string_view plain_zip_file = "256 MiB 이하의 일반 ZIP 파일만 지원합니다.";
inline constexpr std::string_view size_changed = "파일 크기가 변경되었습니다.";
inline constexpr std::string_view kept_same_name = "같은 이름의 파일을 보존했습니다.";
}  // namespace sentence

// Called at named points of a file change with the path at hand; tests change the folder there.
using StepHook = std::function<void(std::string_view step, const std::filesystem::path& subject)>;

// One resource file as listed and as an archive record keeps it.
struct Item {
    std::string file_name;
    std::uint64_t bytes = 0;
    bool enabled = false;

    bool operator==(const Item&) const = default;

    static constexpr std::string_view record_name = "struct Item";
    static constexpr auto fields() {
        return std::make_tuple(record::field("file_name", &Item::file_name),
                               record::field("bytes", &Item::bytes),
                               record::field("enabled", &Item::enabled));
    }
};

// "resourcepacks" or "shaderpacks", byte for byte.
Status check_resource_kind(std::string_view kind);

// The folder that really holds the instance's files of this kind (a shared environment's source
// folder); it need not exist. With `refuse_shared` only an instance that owns its game data
// alone passes.
Result<std::filesystem::path> resolve_resource_folder(const storage::StoragePaths& paths,
                                                      std::string_view instance_id,
                                                      std::string_view kind, bool refuse_shared);
// The same folder for a record of one listing read once, its shares followed through that
// listing; nothing is refused for sharing.
Result<std::filesystem::path> listed_resource_folder(const storage::StoragePaths& paths,
                                                     const instances::Instance& instance,
                                                     std::string_view kind,
                                                     const instances::InstanceIndex& listed);

// One plain name under the folder, by the text rules of safe paths only: the file checks that
// follow read the entry itself, so a link in its place is refused as no plain file.
Result<std::filesystem::path> join_resource_name(const std::filesystem::path& folder,
                                                 std::string_view name);

// The path's own metadata (a link is not followed): a regular file of at most 256 MiB.
Result<struct stat> check_resource_zip_file(const std::filesystem::path& path);

// The content's SHA-256 in lower-case hex, streamed; a file that grows past 256 MiB while it is
// read fails.
Result<std::string> resource_file_sha256(const std::filesystem::path& path);

// The folder's ZIPs (enabled and switched off), sorted by name bytes; other entries are skipped.
// One entry against the name rule, or not a plain file, fails the whole listing.
Result<std::vector<Item>> list_resource_files(const storage::StoragePaths& paths,
                                              std::string_view instance_id, std::string_view kind);

// The name with one ".disabled" switched on or off.
std::string switched_name(std::string_view name);

// Moves a resource file to `target` without ever replacing a file there; a name that appeared
// at the target meanwhile is kept and named in the refusal.
Status move_keeping_target(const std::filesystem::path& source,
                           const std::filesystem::path& target);

// True when something exists at the path, links followed; a dangling link counts as nothing.
bool path_exists(const std::filesystem::path& path);

}  // namespace varuno::resources
