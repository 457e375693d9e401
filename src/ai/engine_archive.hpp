#pragma once
// The engine archive: checked against its pinned size and digest, then either unpacked into
// local-ai/engine (a flat folder of plain files) or, before a run, compared with what was
// unpacked there.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace varuno::ai {

inline constexpr std::uint64_t kEngineEntryLimit = 104'857'600;
inline constexpr std::uint64_t kEngineTotalLimit = 268'435'456;

namespace message {
inline constexpr std::string_view engine_path_refused = "AI 실행기 경로 거부";
inline constexpr std::string_view engine_name_refused = "AI 파일명 거부";
inline constexpr std::string_view engine_link_refused = "AI 실행기 링크/중첩 경로 거부";
inline constexpr std::string_view engine_too_large = "AI 실행기 크기 초과";
inline constexpr std::string_view engine_size_mismatch =
    "AI 실행기 압축 항목의 크기가 목록과 다릅니다.";
inline constexpr std::string_view engine_tampered = "AI 실행기 변조 감지. 다시 설치하세요.";
}  // namespace message

// Unpacks (`install`) or checks the archive's files against the unpacked ones, and gives the
// engine executable's path. `archive_digest` is the archive's pinned SHA-256. Blocking.
Result<std::filesystem::path> install_ai_engine(const std::filesystem::path& data_root,
                                                bool install, std::string_view archive_digest);

struct EngineArchiveLimits {
    std::uint64_t entry = kEngineEntryLimit;
    std::uint64_t total = kEngineTotalLimit;
};

// The archive's entries into `folder` (`install`) or compared with the files there; the engine
// executable's path in `folder`. Each entry is read no further than its listed size and one byte.
Result<std::filesystem::path> unpack_engine_archive(const std::filesystem::path& archive,
                                                    const std::filesystem::path& folder,
                                                    bool install,
                                                    const EngineArchiveLimits& limits = {});

// Whether an entry name stays inside the archive's top level: not absolute, no ".." above it.
bool enclosed_entry_name(std::string_view name);

}  // namespace varuno::ai
