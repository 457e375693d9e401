#pragma once
// The mod-match snapshot: an instance's mod files reduced to short content fingerprints, so two
// players can compare their mods without sending any file. It reads without locks and then
// proves that nothing changed while it read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

inline constexpr std::size_t kMaxMatchFiles = 1024;
inline constexpr std::uint64_t kMaxMatchBytes = 4ull * 1024 * 1024 * 1024;
inline constexpr std::size_t kMatchReadBuffer = 128 * 1024;
inline constexpr std::size_t kFingerprintBytes = 12;

namespace message {
inline constexpr std::string_view match_busy =
    "이미 모드 파일을 읽고 있습니다. 잠시 후 다시 시도하세요.";
inline constexpr std::string_view match_loader = "Fabric, Forge, NeoForge 인스턴스를 선택하세요.";
inline constexpr std::string_view match_loader_version =
    "인스턴스 설정에서 로더 버전을 선택하세요.";
inline constexpr std::string_view match_folder_link = "모드 폴더의 연결을 확인해 주세요.";
inline constexpr std::string_view match_not_regular = "일반 모드 파일만 비교할 수 있습니다.";
inline constexpr std::string_view match_limits =
    "브이매치는 꺼진 모드까지 1,024개, 총 4 GiB까지 비교합니다.";
inline constexpr std::string_view match_changed =
    "검사 중 모드가 변경됐습니다. 설치가 끝난 뒤 다시 검사하세요.";
inline constexpr std::string_view match_failed = "모드 파일을 비교할 수 없습니다.";
}  // namespace message

struct MatchFile {
    std::string name;
    bool enabled = false;
    std::string fingerprint;

    bool operator==(const MatchFile&) const = default;
    static constexpr std::string_view record_name = "MatchFile";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &MatchFile::name),
                               record::field("enabled", &MatchFile::enabled),
                               record::field("fingerprint", &MatchFile::fingerprint));
    }
};

struct ModMatchSnapshot {
    std::string version;
    std::string loader;
    std::string loader_version;
    std::vector<MatchFile> files;

    static constexpr std::string_view record_name = "ModMatchSnapshot";
    static constexpr auto fields() {
        return std::make_tuple(record::field("version", &ModMatchSnapshot::version),
                               record::field("loader", &ModMatchSnapshot::loader),
                               record::field("loader_version", &ModMatchSnapshot::loader_version),
                               record::field("files", &ModMatchSnapshot::files));
    }
};

struct MatchListing {
    std::string name;
    std::int64_t mtime_seconds = 0;
    std::uint32_t mtime_nanos = 0;
    std::uint64_t bytes = 0;
    bool enabled = false;

    bool operator==(const MatchListing&) const = default;
};

// The first 12 bytes of the SHA-256 in URL-safe base64 without padding: 16 characters.
std::string mod_match_fingerprint_of_digest(const std::vector<unsigned char>& sha256);

// The folder's mod files sorted by name (byte order, stable); a missing folder lists nothing.
Result<std::vector<MatchListing>> list_match_files(const std::filesystem::path& mods_folder);

// One scan in the whole process at a time; a second is refused, never kept waiting.
std::mutex& match_scan_lock();

// Blocking: reads every mod file once. `after_reading` runs between the reading and the proof
// that nothing changed (tests change the folder there).
Result<ModMatchSnapshot> take_mod_match_snapshot(const storage::StoragePaths& paths,
                                                 std::string_view instance_id,
                                                 const std::function<void()>& after_reading = {});

}  // namespace varuno::mods
