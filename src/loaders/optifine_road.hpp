#pragma once
// OptiFine from an installer the user imported: the JAR is checked against the hash it is named
// by, its own install routine runs through our bootstrap class, and the version folder it made
// becomes the profile.

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "loaders/install_loader.hpp"

namespace varuno::loaders {

inline constexpr std::string_view kOptifineVersionLine = "VARUNO_OPTIFINE_LIBRARY_VERSION=";
inline constexpr std::string_view kOptifineLibraryPrefix = "optifine:OptiFine:";
// Where the bootstrap class is written for each run, below the data root.
inline constexpr std::string_view kBootstrapFolder = "downloads/tools";
inline constexpr std::string_view kBootstrapClassFile = "OptiFineBootstrap.class";
// The log of one bootstrap run: a few lines, or a stack trace.
inline constexpr std::size_t kOptifineLogLimit = 64 * 1024 * 1024;
inline constexpr std::size_t kOptifineDocumentLimit = 16 * 1024 * 1024;

namespace message {
inline constexpr std::string_view optifine_import_first = "OptiFine 설치 파일을 가져와 주세요.";
inline constexpr std::string_view optifine_import_damaged = "OptiFine 가져온 파일이 손상되었습니다. 다시 가져와 주세요.";
inline constexpr std::string_view optifine_version_unknown = "OptiFine 버전 확인 실패";
inline constexpr std::string_view optifine_profile_missing = "OptiFine 실행 프로필을 찾을 수 없습니다.";
inline constexpr std::string_view optifine_file_too_large = "OptiFine 설치 정보가 너무 큽니다.";
}  // namespace message

// The compiled OptiFineBootstrap class, built into the program.
std::string_view optifine_bootstrap_class();

// The library version the bootstrap printed: the rest of the first line with its prefix.
Result<std::string> optifine_library_version(std::string_view log);

// Of the version folders under versions/ whose name holds "optifine" (in any case), the document
// that inherits from the game version and lists the OptiFine library of that version; the
// greatest id wins.
Result<minecraft::VersionJson> find_optifine_profile(const std::filesystem::path& data_root,
                                                     std::string_view game_version,
                                                     std::string_view library_version);

LoaderRoad optifine_road();

}  // namespace varuno::loaders
