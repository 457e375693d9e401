#pragma once
// Taking in an OptiFine installer the user fetched: kept under the hash of its bytes, so the
// installation finds it by the loader version alone and can prove it unchanged.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "loaders/loader_versions.hpp"

namespace varuno::loaders {

inline constexpr std::size_t kOptifineInstallerLimit = 64 * 1024 * 1024;
// Imported installers, below the data root, each named by its SHA-256.
inline constexpr std::string_view kOptifineImportFolder = "libraries/optifine/imports";

namespace message {
inline constexpr std::string_view optifine_choose_jar = "OptiFine 설치 JAR 파일을 선택해 주세요.";
inline constexpr std::string_view optifine_not_installer = "OptiFine 설치 프로그램이 아닙니다.";
}  // namespace message

// Copies the chosen installer to libraries/optifine/imports/<sha-256>.jar (a whole copy already
// there stays) and answers its version: the hash as id, the file's own name as label. The caller
// holds the file-operation lock.
Result<LoaderVersion> import_optifine_installer(const std::filesystem::path& data_root,
                                                const std::filesystem::path& chosen);

}  // namespace varuno::loaders
