#pragma once
// The one-time notice that a game or server was given more memory than the system has free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/database.hpp"

namespace varuno::launch {

inline constexpr std::string_view kLowMemoryNoticeKey = "low_memory_launch_notice_v1";

// The system's available memory in bytes (MemAvailable of /proc/meminfo); 0 when unknown.
std::uint64_t available_memory_bytes();

// The notice line to send when the memory is low and no notice was shown for this data root
// before (games and servers share the key). When the database cannot tell, the notice is shown.
std::optional<std::string> claim_low_memory_notice(const storage::StoragePaths& paths, std::uint32_t memory_mb,
                                                   std::uint64_t available, std::string_view label);

}  // namespace varuno::launch
