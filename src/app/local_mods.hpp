#pragma once
// Mod JARs the user picks anywhere on the computer, checked one by one and planned as a copy into
// the instance's mods folder. Nothing is copied here.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "mods/mod_plan_records.hpp"

namespace varuno::app {

class Core;
class AppHandle;

inline constexpr std::size_t kMaxLocalJars = 64;
inline constexpr std::uint64_t kMaxLocalJarBytes = 268'435'456;     // 256 MiB
inline constexpr std::uint64_t kMaxLocalJarsTotal = 1'073'741'824;  // 1 GiB
inline constexpr std::uint64_t kLocalJarSpaceMargin = 67'108'864;   // 64 MiB
inline constexpr std::size_t kMinecraftRangeChars = 180;
inline constexpr std::string_view kChooseLocalModsTitle = "추가할 모드 JAR 선택";
inline constexpr std::string_view kLocalModsFilterName = "Minecraft 모드";

// The registered "local" plan of the chosen files, or the first refusal (nothing stored).
// Blocking.
Result<mods::ModPlan> plan_local_mods(Core& core, std::string_view instance_id,
                                      std::span<const std::filesystem::path> paths);

// The dialog, then the plan; none when the dialog was closed without a choice.
Result<std::optional<mods::ModPlan>> choose_local_mods_body(Core& core, AppHandle& app,
                                                            std::string_view instance_id);

}  // namespace varuno::app
