#pragma once
// A full disk on the download road, told as the backup and import roads tell it: the data folder
// whose disk is full and how much more room the job needs, never the system's bare words.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/result.hpp"
#include "downloads/hosts.hpp"
#include "downloads/job_control.hpp"

namespace varuno::downloads {

// Whether the system refused a write for want of room (a full disk or a spent quota).
bool is_no_space(const Failure& failure);

// The sentence for work the disk holding `data_root` refused for room: `short_by`, how much more
// room the rest of it needs than the disk has free, as its download counted it; where nothing
// counted it (or the rest fits now), that the disk is full, with no figure.
std::string no_space_sentence(const std::filesystem::path& data_root,
                              std::optional<std::uint64_t> short_by);

// How much more room the items need than their disks have free now. Each file still to come
// takes whole blocks of its file system, less what its kept part file already holds there; each
// folder still to be made takes what a folder takes there. A target already at its official size
// needs nothing. None when a file system cannot be read.
std::optional<std::uint64_t> room_short_for(std::span<const DownloadItem> items);

// Where a download the disk refused for room knows every file its stage still brings in
// (`rest`, the ones placed among them too), it counts their room for the job's sentence. Other
// failures count nothing; a road that does not know the rest leaves the job uncounted.
void count_room_short(JobControl& control, const Failure& failure,
                      std::span<const DownloadItem> rest);

// The history notice when a job's record could not be stored: the full disk named when the
// data folder's disk has no room left, else the plain notice.
std::string history_save_notice(const std::filesystem::path& data_root);

}  // namespace varuno::downloads
