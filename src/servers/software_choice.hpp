#pragma once
// What a kind's service confirmed of a server's build when the server was installed, kept in the
// server folder with its SHA-256 beside it, so that an installed Paper, Purpur or Fabric server
// starts without that service, as an installed version starts without the official host.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "servers/server_record.hpp"

namespace varuno::servers {

inline constexpr std::string_view kSoftwareChoiceName = "software-choice.json";
inline constexpr std::size_t kSoftwareChoiceLimit = 4 * 1024 * 1024;

namespace sentence {
inline constexpr std::string_view no_stored_choice =
    "설치할 때 확인한 서버 빌드 정보가 없거나 현재 설정과 다릅니다.";
}

// The server JAR as its service confirmed it: its name in the server folder, its address, size
// and digest (SHA-256 for Paper, MD5 for Purpur).
struct ConfirmedJar {
    std::string file_name;
    std::string url;
    std::uint64_t bytes = 0;
    std::string digest;

    bool operator==(const ConfirmedJar&) const = default;

    static constexpr std::string_view record_name = "ConfirmedJar";
    static constexpr auto fields() {
        return std::make_tuple(record::field("file_name", &ConfirmedJar::file_name),
                               record::field("url", &ConfirmedJar::url),
                               record::field("bytes", &ConfirmedJar::bytes),
                               record::field("digest", &ConfirmedJar::digest));
    }
};

struct SoftwareChoice {
    // The record's kind, game version and build the choice was confirmed for.
    std::string software;
    std::string version;
    std::string build;
    std::optional<ConfirmedJar> jar;
    // Fabric: the loader's Java release and its server launch profile as the service gave it,
    // each library's SHA-1 and size written beside it.
    std::optional<std::uint32_t> loader_java;
    std::optional<nlohmann::json> server_profile;

    static constexpr std::string_view record_name = "SoftwareChoice";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("software", &SoftwareChoice::software),
            record::field("version", &SoftwareChoice::version),
            record::field("build", &SoftwareChoice::build),
            record::omit_none("jar", &SoftwareChoice::jar),
            record::omit_none("loader_java", &SoftwareChoice::loader_java),
            record::omit_none("server_profile", &SoftwareChoice::server_profile));
    }
};

// The choice and then its checksum, each replaced whole through a fixed temporary name beside it
// (the name with ".tmp" added); a choice that stands already with its checksum is left as it is.
Status store_software_choice(const std::filesystem::path& folder, const SoftwareChoice& choice);

// The stored choice when its bytes have the checksum stored beside them and it was made for the
// server's kind, game version and build; otherwise a failure.
Result<SoftwareChoice> load_software_choice(const std::filesystem::path& folder,
                                            const LocalServer& server);

// The temporary files a store killed in its course left in the server folders under `servers`
// (regular files of those two names only); a server starting now may own its own.
std::vector<std::filesystem::path> software_choice_leftovers(const std::filesystem::path& servers);

}  // namespace varuno::servers
