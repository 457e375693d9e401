#pragma once
// The Java major an instance's installed version asks for, read from versions/<v>/<v>.json.

#include <cstdint>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace varuno::minecraft {

// Version descriptions read for their Java requirement may be this large.
inline constexpr std::uint64_t kVersionDescriptionLimit = 8ull * 1024 * 1024;

namespace message {
inline constexpr const char* no_version_description = "설치한 버전 정보가 없습니다. Java 자동 선택을 사용해 주세요.";
inline constexpr const char* unreadable_version_description = "버전 정보를 확인할 수 없습니다.";
inline constexpr const char* other_version_description = "다른 버전의 정보입니다.";
}  // namespace message

// <v> is the instance's imported version, else its version. The description must be a regular
// file (a link is not followed) naming <v> as its "id"; without javaVersion.majorVersion the
// version needs Java 8.
Result<std::uint32_t> java_requirement_of_version(const storage::StoragePaths& paths,
                                                  const instances::Instance& instance);

}  // namespace varuno::minecraft
