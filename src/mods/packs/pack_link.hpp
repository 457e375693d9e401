#pragma once
// The pack link: the small record in an instance's game folder that ties it to one catalog
// modpack release, with the mod files and configuration files that release put there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::mods::packs {

inline constexpr std::string_view kPackLinkFileName = ".varuno-pack.json";
inline constexpr std::size_t kMaxPackLinkBytes = 262'144;
inline constexpr std::size_t kMaxLinkedFiles = 256;
inline constexpr std::size_t kMaxSelectedOptional = 256;
inline constexpr std::size_t kMaxTrackedConfiguration = 512;
inline constexpr std::size_t kMaxPackNameChars = 80;
inline constexpr std::size_t kMaxReleaseNumberBytes = 160;
inline constexpr std::uint64_t kMaxLinkedFileBytes = 268'435'456;
inline constexpr std::uint64_t kMaxLinkedTotalBytes = 1'073'741'824;

namespace message {
inline constexpr std::string_view link_too_large = "팩 연결 기록이 너무 큽니다.";
inline constexpr std::string_view link_unreadable =
    "팩 연결 기록을 읽을 수 없습니다. 기록을 최신으로 판단하지 않습니다.";
inline constexpr std::string_view link_name_or_environment =
    "팩 연결의 이름/환경 정보가 올바르지 않습니다.";
inline constexpr std::string_view link_shape = "팩 연결 기록 형식이 올바르지 않습니다.";
inline constexpr std::string_view link_files_total = "팩 연결 파일의 중복/총 크기 오류";
inline constexpr std::string_view link_file_path = "팩 연결 파일 경로 오류";
inline constexpr std::string_view link_file_digest = "팩 연결 파일 해시/크기 오류";
inline constexpr std::string_view link_configuration_count =
    "팩 설정 추적 항목 수가 너무 많습니다.";
inline constexpr std::string_view link_configuration_digest = "팩 설정 추적 해시 오류";
inline constexpr std::string_view link_published = "invalid RFC 3339 date-time";
}  // namespace message

// The catalog release a link stands for.
struct Origin {
    std::string project_id;
    std::string version_id;
    std::string number;     // the release's version number as the user sees it
    std::string published;  // RFC 3339

    bool operator==(const Origin&) const = default;
    static constexpr std::string_view record_name = "Origin";
    static constexpr auto fields() {
        return std::make_tuple(record::field("project_id", &Origin::project_id),
                               record::field("version_id", &Origin::version_id),
                               record::field("number", &Origin::number),
                               record::field("published", &Origin::published));
    }
};

// One mod file the release put into the instance.
struct Expected {
    std::string path;  // "mods/" and the file name
    std::uint64_t bytes = 0;
    std::string sha1;
    std::string sha512;

    bool operator==(const Expected&) const = default;
    static constexpr std::string_view record_name = "Expected";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("path", &Expected::path), record::field("bytes", &Expected::bytes),
            record::field("sha1", &Expected::sha1), record::field("sha512", &Expected::sha512));
    }
};

// One configuration file the link tracks, as the pack delivered it.
struct Configuration {
    std::string path;
    std::string sha256;

    bool operator==(const Configuration&) const = default;
    static constexpr std::string_view record_name = "Configuration";
    static constexpr auto fields() {
        return std::make_tuple(record::field("path", &Configuration::path),
                               record::field("sha256", &Configuration::sha256));
    }
};

struct Link {
    bool auto_check = false;
    std::vector<Configuration> configuration;
    Origin origin;
    std::string name;
    // The game version under "minecraft" and the loader's version under the loader's key;
    // written in ascending key order.
    std::map<std::string, std::string> dependencies;
    std::vector<std::string> selected_optional;
    std::vector<Expected> files;
    std::string linked_at;

    bool operator==(const Link&) const = default;
    static constexpr std::string_view record_name = "Link";
    static constexpr auto fields() {
        return std::make_tuple(
            record::defaulted("auto_check", &Link::auto_check),
            record::defaulted("configuration", &Link::configuration),
            record::field("origin", &Link::origin), record::field("name", &Link::name),
            record::field("dependencies", &Link::dependencies),
            record::field("selected_optional", &Link::selected_optional),
            record::field("files", &Link::files), record::field("linked_at", &Link::linked_at));
    }
};

// A link kept beside a plan, or none.
inline std::shared_ptr<const Link> shared_link(std::optional<Link> link) {
    return link ? std::make_shared<const Link>(std::move(*link)) : nullptr;
}

// The first broken rule, in a fixed order: origin, name and environment, counts, files,
// configuration.
Status validate_pack_link(const Link& link);

// The compact JSON text, deterministic: it is also how two links are compared.
std::string write_pack_link(const Link& link);
// The same text for a link that may be absent ("null").
std::string write_optional_pack_link(const std::optional<Link>& link);

// The record's path in a game folder.
Result<std::filesystem::path> pack_link_path(const std::filesystem::path& game_dir);

// Whether the record is there. Only its absence answers false; any other failure to look is
// returned, so a record that cannot be examined is never taken for none (and then replaced).
Result<bool> pack_link_exists(const std::filesystem::path& record);

// The stored instance's link, none when the record does not exist. Every other failure to
// examine or read it is returned: a tracked instance never passes for an untracked one.
Result<std::optional<Link>> read_pack_link(const storage::StoragePaths& paths,
                                           std::string_view instance_id);

}  // namespace varuno::mods::packs
