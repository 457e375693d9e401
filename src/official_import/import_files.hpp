#pragma once
// The files an import copies: each checked (no links, no special files), read once for its
// SHA-1 and SHA-256, and held to the limits of one import.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"

namespace varuno::official_import {

inline constexpr std::size_t kCopyCountLimit = 30000;
inline constexpr std::uint64_t kCopyBytesLimit = 16ull * 1024 * 1024 * 1024;
inline constexpr std::uint64_t kCopyFileLimit = 2ull * 1024 * 1024 * 1024;
inline constexpr std::size_t kCopyDepthLimit = 47;
inline constexpr std::size_t kCopyBlock = 128 * 1024;

namespace sentence {
inline constexpr std::string_view too_many_files =
    "파일이 30,000개를 넘습니다. 가져올 항목을 줄여 주세요.";
inline constexpr std::string_view too_many_bytes = "한 번에 16 GiB까지 복사할 수 있습니다.";
inline constexpr std::string_view file_too_large = "가져올 파일이 없거나 2 GiB를 넘습니다.";
inline constexpr std::string_view too_deep = "폴더가 너무 깊습니다.";
inline constexpr std::string_view changed_while_hashing = "확인 중 원본 파일 크기가 바뀌었습니다.";
inline constexpr std::string_view not_plain_file = "일반 파일·폴더만 복사할 수 있습니다.";
inline constexpr std::string_view unreadable_prefix = "필요한 파일을 읽지 못했습니다: ";
inline constexpr std::string_view unreadable_suffix = ". 원래 런처에서 먼저 설치를 완료해 주세요.";
}  // namespace sentence

struct ImportFile {
    std::filesystem::path root;  // the folder `source` is relative to
    std::string source;          // "/" between its parts
    std::string destination;     // relative to the data root
    std::string sha256;
    std::uint64_t size = 0;
};

// The planned copies with their running totals; no two share a destination.
struct ImportCopies {
    std::vector<ImportFile> files;
    std::uint64_t bytes = 0;
    std::unordered_set<std::string> destinations;
};

struct InspectedFile {
    std::string sha1;
    std::string sha256;
    std::uint64_t size = 0;
};

struct AddedFile {
    std::string sha1;
    std::uint64_t size = 0;
};

Result<InspectedFile> inspect_import_file(const std::filesystem::path& path);
// Lists one file (a destination listed before is inspected again but not added).
Result<AddedFile> add_import_file(ImportCopies& copies, const std::filesystem::path& base,
                                  const std::string& source, const std::string& destination);
// Every regular file below a folder, or the file itself; worlds' session.lock files are left out.
Status add_import_tree(ImportCopies& copies, const std::filesystem::path& base,
                       const std::string& source, const std::string& destination,
                       std::size_t depth);
// The path examined without following a link; a link is refused.
Result<struct stat> check_import_folder(const std::filesystem::path& path);

}  // namespace varuno::official_import
