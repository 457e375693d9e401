#pragma once
// Unpacking the native libraries of a version into the natives folder of one launch.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "instances/instance_record.hpp"

namespace varuno::minecraft {

// The declared sizes of the entries unpacked from one archive may add up to this much.
inline constexpr std::uint64_t kNativesArchiveLimit = 512ull * 1024 * 1024;

namespace message {
inline constexpr std::string_view native_link = "네이티브 압축 파일의 링크를 거부했습니다.";
inline constexpr std::string_view archive_size = "압축 파일 크기 오류";
inline constexpr std::string_view natives_limit = "네이티브 압축 파일 제한 초과";
}  // namespace message

// instances/<instance id>/natives/<job id> under the data root; the job id must be a UUID.
// Not created here.
Result<std::filesystem::path> instance_natives_dir(const std::filesystem::path& data_root,
                                                   const instances::Instance& instance,
                                                   std::string_view job_id);

// Unpacks every file entry of the archive except folders and META-INF/ into `natives_dir`.
// Every entry is checked (links, names, the running size total) before anything is written, and
// each copy is bounded by the entry's declared size. Every entry is unpacked to a temporary file
// before any file of the folder is replaced; on failure the temporary files go and replaced files
// come back, so the archive is either wholly unpacked or not at all.
Status extract_natives(const std::filesystem::path& archive,
                       const std::filesystem::path& natives_dir);

}  // namespace varuno::minecraft
