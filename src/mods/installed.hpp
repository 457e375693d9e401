#pragma once
// One mod file as the install journal remembers it and as every listing describes it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"

namespace varuno::mods {

inline constexpr std::string_view kManualInstallVersion = "수동 설치";

struct Installed {
    bool automatic_dependency = false;  // installed only because another mod required it
    bool pinned = false;
    bool enabled = true;
    // In the journal the ".jar" name it was installed under; in a listing the name on disk.
    std::string file_name;
    std::optional<std::string> project_id;
    std::optional<std::string> version_id;
    std::string title;
    std::string version;
    std::uint64_t bytes = 0;
    std::string sha1;  // empty for a file the user added by hand

    bool operator==(const Installed&) const = default;

    static constexpr std::string_view record_name = "Installed";
    static constexpr auto fields() {
        return std::make_tuple(
            record::defaulted("automatic_dependency", &Installed::automatic_dependency),
            record::defaulted("pinned", &Installed::pinned),
            record::defaulted("enabled", &Installed::enabled),
            record::field("file_name", &Installed::file_name),
            record::field("project_id", &Installed::project_id),
            record::field("version_id", &Installed::version_id),
            record::field("title", &Installed::title),
            record::field("version", &Installed::version),
            record::field("bytes", &Installed::bytes), record::field("sha1", &Installed::sha1));
    }
};

// A file with no journal entry: named by its file, sized as it is now.
Installed manual_install(std::string file_name, std::uint64_t bytes);

}  // namespace varuno::mods
