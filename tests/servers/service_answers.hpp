#pragma once
// Answers of the server build services as the tests serve them.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace varuno::testing {

// One build of a Paper build list whose download fields all agree with each other.
inline nlohmann::json paper_build_answer(std::uint64_t id, const std::string& version,
                                         const std::string& channel, const std::string& sha256,
                                         std::uint64_t size) {
    const std::string name = "paper-" + version + "-" + std::to_string(id) + ".jar";
    return {{"id", id},
            {"channel", channel},
            {"downloads",
             {{"server:default",
               {{"name", name},
                {"checksums", {{"sha256", sha256}}},
                {"size", size},
                {"url", "https://fill-data.papermc.io/v1/objects/" + sha256 + "/" + name}}}}}};
}

}  // namespace varuno::testing
