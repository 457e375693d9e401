#pragma once
// The mod records that leave the back end inside plans and their journals: the kind of a plan
// and one planned file. Each has exactly one writer, so it looks the same wherever it is written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/record.hpp"

namespace varuno::mods {

enum class ModAction { install, update, remove, local, import, compose, sync, repair };

}  // namespace varuno::mods

template <>
struct varuno::record::enum_words<varuno::mods::ModAction> {
    using A = varuno::mods::ModAction;
    static constexpr std::string_view name = "ModAction";
    static constexpr std::array<std::pair<A, std::string_view>, 8> words{{{A::install, "install"},
                                                                          {A::update, "update"},
                                                                          {A::remove, "remove"},
                                                                          {A::local, "local"},
                                                                          {A::import, "import"},
                                                                          {A::compose, "compose"},
                                                                          {A::sync, "sync"},
                                                                          {A::repair, "repair"}}};
};

namespace varuno::mods {

// One file of a mod plan.
struct Planned {
    std::string project_id;
    std::string version_id;
    std::string title;
    std::string version;
    std::string license;
    std::string file_name;
    std::string url;
    std::string sha1;
    std::optional<std::string> sha512;  // none when the catalog gave none
    std::uint64_t bytes = 0;
    bool already_installed = false;
    // The local JAR the file comes from; never written.
    std::optional<std::filesystem::path> local_source;

    static constexpr std::string_view record_name = "Planned";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("project_id", &Planned::project_id),
            record::field("version_id", &Planned::version_id),
            record::field("title", &Planned::title), record::field("version", &Planned::version),
            record::field("license", &Planned::license),
            record::field("file_name", &Planned::file_name), record::field("url", &Planned::url),
            record::field("sha1", &Planned::sha1), record::field("sha512", &Planned::sha512),
            record::field("bytes", &Planned::bytes),
            record::field("already_installed", &Planned::already_installed));
    }
};

}  // namespace varuno::mods
