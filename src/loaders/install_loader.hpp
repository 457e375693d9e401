#pragma once
// Installing an instance's mod loader as one step of its job: the stored loader profile is kept
// while the files only the loader can make still verify, otherwise a fresh profile comes from
// the loader's road, gets its library entries completed and replaces the stored one; then every
// library file is brought into place and verified.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/permit_lock.hpp"
#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"
#include "instances/instance_record.hpp"
#include "java/probe_cache.hpp"
#include "loaders/installer_runner.hpp"
#include "minecraft/version_json.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/http.hpp"
#include "storage/database.hpp"

namespace varuno::loaders {

// A stored profile is a version document: far below this.
inline constexpr std::size_t kStoredProfileLimit = 16 * 1024 * 1024;
inline constexpr std::size_t kFabricProfileLimit = 4 * 1024 * 1024;

namespace message {
inline constexpr std::string_view stored_profile_too_large = "저장된 로더 정보가 너무 큽니다.";
inline constexpr std::string_view stored_profile_not_file =
    "저장된 로더 정보가 일반 파일이 아닙니다.";
inline constexpr std::string_view loader_not_installed =
    "로더가 아직 설치되지 않았습니다. 게임 파일 설치를 먼저 실행해 주세요.";
inline constexpr std::string_view stored_profile_malformed = "로더 정보 형식 오류";
inline constexpr std::string_view no_generated_path = "라이브러리 경로 누락";
inline constexpr std::string_view profile_game_version =
    "로더 실행 정보의 Minecraft 버전이 일치하지 않습니다.";
inline constexpr std::string_view library_install_failed = "로더 라이브러리 설치 실패: ";
inline constexpr std::string_view fabric_profile_too_large = "Fabric 실행 정보가 너무 큽니다.";

inline constexpr std::string_view fabric_step = "Fabric 실행 정보 확인 중";
inline constexpr std::string_view libraries_step = "로더 라이브러리 설치 및 무결성 확인 중";
inline constexpr std::string_view libraries_ready = "로더 라이브러리 준비 중";
inline constexpr std::string_view libraries_progress = "로더 라이브러리 확인 중";
}  // namespace message

// What a loader installation works with.
struct LoaderInstallation {
    platform::HttpClient& client;
    std::filesystem::path data_root;
    downloads::JobManager& jobs;
    // One loader or server installation at a time.
    base::PermitLock& install_lock;
    // The probes kept by the caller, for the installer's Java selection.
    java::ProbeCache& java_probes;
    // Where the game's version documents are kept: an installer runs with the Java its game
    // version asks for. Needed by the roads that run installers.
    const storage::StoragePaths* paths = nullptr;
    // The imported versions, asked before the official manifest.
    minecraft::CustomVersionLookup custom_versions = {};
    // An installer running past this is killed with its group.
    std::chrono::milliseconds installer_time_limit = kInstallerTimeLimit;
};

// What a road is handed to produce a fresh profile.
struct RoadRequest {
    const LoaderInstallation& installation;
    const instances::Instance& instance;
    std::string_view loader_version;
    std::string_view job_id;
    downloads::JobControl& control;
};

// One way of obtaining a loader's own version document.
struct LoaderRoad {
    std::function<Result<minecraft::VersionJson>(const RoadRequest&)> fresh_profile;
    // The road ran an installer: a cancel asked for meanwhile takes effect after it.
    bool runs_installer = false;
};
using LoaderRoads = std::map<std::string, LoaderRoad, std::less<>>;

// The Fabric metadata service's profile of the listed loader version.
LoaderRoad fabric_road();
// Every road this build has, by loader name.
const LoaderRoads& loader_roads();

// The stored profile's text, nothing when no entry lies at its path. It is opened without
// following a link and without waiting for a pipe's writer: anything but a regular file there is
// a read failure, not an absent profile.
Result<std::optional<std::string>> read_stored_profile_text(const std::filesystem::path& path);

// The stored profile a launch builds on, once the installation has run. A profile that cannot be
// read, or is absent, answers that the loader is not installed yet, with the read failure as its
// cause; a profile that is not JSON fails with the reader's text.
std::expected<nlohmann::json, downloads::TaskError> read_installed_profile(
    const std::filesystem::path& path);

// The step itself. Blocks its thread: run it on the blocking pool. Its every wait, the install
// lock's and each request's, ends on the job's cancel. A vanilla instance, or one with an
// imported version, returns at once.
downloads::TaskOutcome install_loader(const LoaderInstallation& installation, const LoaderRoads& roads,
                                      const instances::Instance& instance, std::string_view job_id,
                                      downloads::JobControl& control);

}  // namespace varuno::loaders
