#pragma once
// Pack sources in Core: reading a chosen pack file into the store and the look-up every later
// step of a pack makes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mods/packs/pack_source.hpp"

namespace varuno::app {

class Core;

// Whole seconds since the Unix epoch on Core's clock.
std::int64_t pack_clock_seconds(const Core& core);

// Refused while shared data is protected; otherwise reads the pack and stores the new source.
// Blocking.
Result<mods::packs::PackSource> inspect_pack_source(Core& core, const std::filesystem::path& pack);

// A copy of a stored source that is still fresh.
Result<mods::packs::PackSource> fresh_pack_source(Core& core, std::string_view source_id);

// A copy of a stored source that is still fresh and whose file is unchanged, with the optional
// paths checked against it. Blocking (the file is read again).
Result<mods::packs::PackSource> check_pack_selection(Core& core, std::string_view source_id,
                                                     const std::vector<std::string>& optional);

// Whether a file name is that of a pack file a stored source, comparison or plan reads again:
// such a file must stay readable.
std::function<bool(std::string_view name)> pack_file_in_use(const Core& core);

}  // namespace varuno::app
