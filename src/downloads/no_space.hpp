#pragma once
// A full disk on the download road, told as the backup and import roads tell it: the data folder
// whose disk is full and how much more room the job needs, never the system's bare words.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace varuno::downloads {

// Whether the system refused a write for want of room (a full disk or a spent quota).
bool is_no_space(const Failure& failure);

// The sentence for a job that still had `remaining` bytes to bring in when the disk holding
// `data_root` filled: how much more room that takes beyond what the disk has left now, or,
// where that cannot be told (nothing counted, or the room came back meanwhile), that the disk
// is full.
std::string no_space_sentence(const std::filesystem::path& data_root, std::uint64_t remaining);

// The history notice when a job's record could not be stored: the full disk named when the
// data folder's disk has no room left, else the plain notice.
std::string history_save_notice(const std::filesystem::path& data_root);

}  // namespace varuno::downloads
