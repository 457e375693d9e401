#pragma once
// The official version manifest and the version documents it lists.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/permit_lock.hpp"
#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "minecraft/version_json.hpp"
#include "platform/http.hpp"
#include "storage/database.hpp"
#include "instances/instance_record.hpp"

namespace varuno::minecraft {

inline constexpr std::string_view kVersionManifestUrl =
    "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json";
// The official manifest is about a megabyte; far more is no manifest.
inline constexpr std::size_t kVersionManifestLimit = 16 * 1024 * 1024;
inline constexpr std::size_t kVersionDocumentLimit = 4 * 1024 * 1024;
// The longest the version list, a play or a server start waits for the manifest, however the
// host answers (silent, or trickling), while stored versions could serve instead.
inline constexpr std::chrono::seconds kManifestWaitAtMost{5};

namespace message {
inline constexpr std::string_view manifest_too_large = "공식 버전 목록이 너무 큽니다.";
inline constexpr std::string_view manifest_malformed = "버전 목록 형식 오류";
inline constexpr std::string_view version_not_listed = "공식 버전 목록에서 찾을 수 없습니다.";
inline constexpr std::string_view version_url_missing = "버전 URL 누락";
inline constexpr std::string_view version_integrity = "버전 메타데이터 무결성 확인 실패";
// The manifest's host answered with something else than the manifest (an error status, a page).
inline constexpr std::string_view manifest_host_error =
    "공식 버전 서버가 오류로 응답했습니다. 잠시 후 다시 시도해 주세요.";
}  // namespace message

// The launcher's own version records, asked before the official manifest: the stored document of
// an id that names one, none for any other id. Those records live above this area, so the
// command layer hands the lookup in; an empty one knows no such ids.
using CustomVersionLookup = std::function<Result<std::optional<VersionJson>>(
    const storage::StoragePaths& paths, std::string_view id)>;

// The manifest's `versions` exactly as published (null when it has none). When the official
// host gives no answer at all, answers with something else than the manifest (a status other
// than 200, a body that is not JSON), or has not answered whole within kManifestWaitAtMost (silent
// or slow), the versions stored under `data_root` that still start offline (see
// list_stored_versions) instead, unless there are none; with none the host is waited for. Takes
// no lock. A cancel of `control` ends the read with the cancel sentence, also while the host is
// silent.
Result<nlohmann::ordered_json> list_versions(platform::HttpClient& client,
                                             const std::filesystem::path& data_root,
                                             const downloads::JobControl* control = nullptr);

// At most one version document is fetched or written at a time in the whole process.
base::PermitLock& version_document_lock();

// The version document of `id`: a custom version from `custom`, an official one looked up anew
// in the manifest and, unless the stored document has the listed SHA-1, fetched, verified by its
// SHA-1 and size and stored byte for byte as versions/<id>/<id>.json with its checksum beside it. Blocks its thread while another fetch
// runs. With a job's control, the wait and both downloads hold while the job is paused and end
// on its cancel; a job that allows an offline start takes the stored document when the official
// host gives no answer that is the manifest, and a job that keeps its documents asks for each id once (see
// JobControl).
Result<VersionJson> fetch_version_json(platform::HttpClient& client,
                                       const storage::StoragePaths& paths,
                                       const CustomVersionLookup& custom, std::string_view id,
                                       const downloads::JobControl* control = nullptr);

// The manifest's look at an official `id` whose document is stored: none when the stored
// document is the listed one (nothing more is fetched), else the listed document, fetched,
// verified and stored in its place. A job that allows an offline start takes the stored one
// (none) when the host gives no answer that is the manifest. Holds the document lock once the
// manifest is read (a host that stays silent holds up no other fetch); needs no custom lookup.
Result<std::optional<VersionJson>> look_at_listed_version(platform::HttpClient& client,
                                                         const storage::StoragePaths& paths,
                                                         std::string_view id,
                                                         const downloads::JobControl* control);

// The id an instance installs and launches: its imported version when it has one, else its
// game version.
std::string instance_version_id(const instances::Instance& instance);

Result<VersionJson> ensure_version_json(platform::HttpClient& client,
                                        const storage::StoragePaths& paths,
                                        const CustomVersionLookup& custom,
                                        const instances::Instance& instance,
                                        const downloads::JobControl* control = nullptr);

}  // namespace varuno::minecraft
