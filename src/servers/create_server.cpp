/*
 * Turns user input into a server record, a folder of starting files and a stored row. Checks come
 * first, then the record is filled in memory, and the files are written from that record, so
 * folder and row describe the same server. Each step returns at its first failure.
 */
#include "servers/create_server.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "servers/custom_jar/server_jar_entry.hpp"
#include "servers/server_properties.hpp"
#include "servers/server_store.hpp"

namespace varuno::servers {

// Both online-mode and enforce-secure-profile follow the one flag: offline_mode set to true writes
// false for both.
std::string first_server_properties(const LocalServer& server) {
    const char* online = server.offline_mode ? "false" : "true";
    return fmt::format(
        "server-ip={}\nserver-port={}\nonline-mode={}\nenforce-secure-profile={}\nmax-players={}\n"
        "level-name=world\nmotd=Varuno LAN test\nenable-rcon=false\nenable-query=false\n"
        "view-distance=8\nsimulation-distance=6\n",
        server.bind_ip, server.port, online, online, server.max_players);
}

Result<LocalServer> create_local_server(const storage::StoragePaths& paths, ServerInput input,
                                        std::span<const LanAddress> addresses,
                                        std::chrono::system_clock::time_point now) {
    VARUNO_CHECK(validate_server_input(input, addresses));
    // The dereference needs software_version to hold a value whenever the software is "custom".
    if (input.software == "custom")
        VARUNO_CHECK(custom_jar::load_server_jar_entry(paths, *input.software_version));

    // The strings are moved out of input from here on, so checks that read it belong above.
    LocalServer server;
    server.software = std::move(input.software);
    server.software_version = std::move(input.software_version);
    server.id = platform::new_uuid_v4();
    server.name = std::string(base::trim_white_space(input.name));
    server.version = std::move(input.version);
    server.bind_ip = std::move(input.bind_ip);
    server.port = input.port;
    server.memory_mb = input.memory_mb;
    server.max_players = input.max_players;
    server.offline_mode = input.offline_mode;
    // Formatted once, so the record and eula.txt carry the same text.
    server.eula_accepted_at = record::format_time(now);

    VARUNO_TRY(folder, server_dir(paths, server.id));
    VARUNO_CHECK(platform::create_folders(folder));
    // Software without a marker name skips this. For the rest, a folder takes the name server.jar,
    // so no file of that name can be created beside the marker. mkdir also fails if the name is
    // already taken.
    if (auto marker = marker_file_name(server.software); !marker.empty()) {
        if (::mkdir((folder / kSoftwareJarFolder).c_str(), 0755) != 0) return fail_os();
        VARUNO_CHECK(platform::write_whole_file(folder / marker, kMarkerText));
    }
    VARUNO_CHECK(platform::write_whole_file(
        folder / kEulaFile,
        fmt::format("# Explicitly accepted at {}\neula=true\n", server.eula_accepted_at)));
    VARUNO_CHECK(
        platform::write_whole_file(folder / kPropertiesFile, first_server_properties(server)));
    VARUNO_CHECK(upsert_server(paths, server));
    return server;
}

}  // namespace varuno::servers
