#pragma once
// Fetching the signed notice of a checked release (the preview) and downloading and verifying
// the package it names into "updates"/<id>/. Only where self-update is enabled do the commands
// call these; everything they need of the program comes in the context.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "platform/http.hpp"
#include "updates/package_state.hpp"
#include "updates/update_state.hpp"

namespace varuno::updates {

inline constexpr std::string_view kUpdateReadyKey = "launcher_update_ready";
inline constexpr std::string_view kPackagesFolder = "updates";
inline constexpr std::int64_t kPreviewLifetimeSeconds = 300;

struct PackageContext {
    std::filesystem::path data_root;
    platform::HttpOptions http_options;
    std::shared_ptr<base::Clock> clock;
    // Base64 of the minisign public key; the build's own in the program.
    std::string signing_key;
    // The recovery or protection refusal, or none.
    std::function<std::optional<std::string>()> data_guard;
    // Held by a data-root move and the update hand-off; taken only around creating the folder.
    std::mutex* work_lock = nullptr;
    std::function<Status(std::string_view key, std::string_view value)> put_setting;
};

// The notice and signature of the release last checked (of the `include_preview` kind),
// verified, kept as the reviewed package.
Result<PackageInfo> preview_package(UpdateState& state, const PackageContext& context,
                                    bool include_preview,
                                    const std::optional<std::string>& version);

// Downloads the reviewed package `id` chunk by chunk, verifies it against the signed notice and
// leaves it ready. A failure or cancel from the folder's creation on removes the folder.
Result<PackageStatus> download_package(UpdateState& state, const PackageContext& context,
                                       std::string_view id, bool confirmed);

}  // namespace varuno::updates
