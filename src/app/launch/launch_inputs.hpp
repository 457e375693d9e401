#pragma once
// What a launch is built from besides the instance: the account it plays with and the game's
// command line.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "minecraft/version_json.hpp"
#include "storage/records.hpp"

namespace varuno::app {

class Core;

struct LaunchIdentity {
    storage::Account account;
    std::string access_token;  // "0" for an offline profile
};

Result<LaunchIdentity> resolve_launch_identity(Core& core, const instances::Instance& instance);

// The game's arguments after the Java executable and the run marker.
Result<std::vector<std::string>> launch_arguments(const std::filesystem::path& data_root,
                                                  const std::filesystem::path& game_dir,
                                                  const instances::Instance& instance,
                                                  const minecraft::VersionJson& document,
                                                  const LaunchIdentity& identity,
                                                  const std::filesystem::path& natives_dir);

}  // namespace varuno::app
