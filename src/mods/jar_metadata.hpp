#pragma once
// What a mod JAR says about itself, read without installing, extracting or running it: only the
// archive's directory and one bounded descriptor are read, since the file may come from anywhere.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varuno::mods {

inline constexpr std::string_view kFabricDescriptorEntry = "fabric.mod.json";
inline constexpr std::uint64_t kMaxJarEntries = 100'000;
inline constexpr std::size_t kMaxFabricDescriptorBytes = 1'048'576;
inline constexpr std::size_t kMaxJarNameChars = 160;
inline constexpr std::size_t kMaxJarVersionChars = 80;
inline constexpr std::size_t kMaxJarDepends = 32;
inline constexpr std::size_t kMaxDependKeyChars = 80;
inline constexpr std::size_t kMaxDependValueChars = 160;
inline constexpr std::size_t kMaxModIdBytes = 256;
inline constexpr std::string_view kManualVersion = "수동 추가";

namespace message {
inline constexpr std::string_view jar_not_archive =
    "정상적인 JAR 파일이 아닙니다. 파일을 다시 다운로드해 주세요.";
inline constexpr std::string_view jar_too_many_entries = "JAR 파일의 항목 수가 너무 많습니다.";
inline constexpr std::string_view fabric_descriptor_too_large = "Fabric 모드 설명이 너무 큽니다.";
inline constexpr std::string_view fabric_descriptor_invalid =
    "Fabric 모드 설명 파일이 올바르지 않습니다.";
inline constexpr std::string_view jar_not_mod =
    "모드 JAR의 설명 또는 클래스 파일을 찾을 수 없습니다.";
}  // namespace message

struct JarMetadata {
    std::string name;
    std::string version{kManualVersion};
    std::vector<std::string> loaders;  // "fabric", "forge", "neoforge", "quilt" in the order found
    std::vector<std::string> depends;  // "other-mod: <value as compact JSON>"
    std::optional<std::string> id;
    std::optional<nlohmann::json> minecraft;  // kept exactly as the descriptor wrote it
    bool server_only = false;
};

// The root "fabric.mod.json" of an open archive parsed as JSON: at most 1 MiB is read; a larger
// or unparsable descriptor is refused with its sentence, a read error with the reader's text.
Result<nlohmann::json> read_fabric_descriptor(zip_t* archive, zip_uint64_t index);

// Blocking; writes nothing. A failure carries one sentence for the user.
Result<JarMetadata> read_jar_metadata(const std::filesystem::path& path);

// The Fabric mod id (1 to 256 bytes), or nothing for any failure or a missing or unusable id.
std::optional<std::string> read_mod_jar_info(const std::filesystem::path& path);

}  // namespace varuno::mods
