#pragma once
// The verified copy of an official version document under the data root, with the SHA-1 the
// manifest gave for it beside it, so that an installed version starts without the official host.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace varuno::minecraft {

// versions/<v>/installed.json, written once every file of an install is in place and verified.
inline constexpr std::string_view kInstallReceiptName = "installed.json";

// versions/<id>/<id>.json under the data root, where every version document is stored, joined by
// the safe-path rule.
Result<std::filesystem::path> version_document_path(const std::filesystem::path& data_root,
                                                    std::string_view id);

// <document>.sha1, beside the document.
Result<std::filesystem::path> stored_sha1_path(const std::filesystem::path& document);

// The fixed name beside a stored document or its checksum that it is replaced through: its own
// name with ".tmp" added. The next write of that file removes one a killed write left.
std::string stored_temporary_name(const std::filesystem::path& file);

// The temporary files killed writes left beside the stored documents and their checksums under
// `data_root` (regular files of those names only); an install running now may own one.
std::vector<std::filesystem::path> stored_version_leftovers(const std::filesystem::path& data_root);

// Writes <document>.sha1 with the manifest's 40 hexadecimal digits, atomically; called once the
// document itself is in place (an interrupted update leaves a checksum that does not fit).
Status store_version_sha1(const std::filesystem::path& document, std::string_view sha1);

// The stored document of `id` when its bytes have the SHA-1 stored beside them (and, when
// `listed_sha1` is given, that SHA-1 is the listed one); a missing or different checksum fails.
Result<VersionJson> read_stored_version(const std::filesystem::path& data_root,
                                        std::string_view id, std::string_view listed_sha1 = {});

// The versions that can be played without the official host, as version list entries
// {id, type, releaseTime, time, offline: true}, newest first: a stored document that still has
// its checksum, and the files of a finished install (its receipt, the client JAR, the libraries
// and the asset index) in place. A document stored by a launch that never finished, or by a
// server, is not one. Folders that are links or hold anything else are passed over.
nlohmann::ordered_json list_stored_versions(const std::filesystem::path& data_root);

}  // namespace varuno::minecraft
