#pragma once
// Creating a server: the record, the folder with what the server software reads before its
// first start, and the database row, written last.

#include <chrono>
#include <span>
#include <string>

#include "base/result.hpp"
#include "servers/server_record.hpp"
#include "storage/database.hpp"

namespace varuno::servers {

inline constexpr std::string_view kEulaFile = "eula.txt";
inline constexpr std::string_view kSoftwareJarFolder = "server.jar";
inline constexpr std::string_view kMarkerText =
    "This is a managed server. Use the latest Varuno.\n";

// The first server.properties of a server.
std::string first_server_properties(const LocalServer& server);

// Validates, then writes the folder's files plainly (no clean-up after a later failure) and
// stores the row last: a failed creation never leaves a record without its folder.
Result<LocalServer> create_local_server(const storage::StoragePaths& paths, ServerInput input,
                                        std::span<const LanAddress> addresses,
                                        std::chrono::system_clock::time_point now);

}  // namespace varuno::servers
