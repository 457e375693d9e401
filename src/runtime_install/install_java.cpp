#include "runtime_install/install_java.hpp"

#include <atomic>

#include "downloads/checkpoints.hpp"
#include "platform/file_digest.hpp"

namespace varuno::runtime_install {

namespace {
std::atomic<std::uint64_t> begun{0};
}  // namespace

std::uint64_t installations_begun() { return begun.load(); }

Result<java::JavaRuntime> install_java_runtime(const std::filesystem::path&, downloads::JobManager& jobs,
                                               const downloads::JobControl& control, std::string_view,
                                               std::uint32_t) {
    // Held until this returns; a different permit from the download turn a launch holds, so a
    // launch that installs Java never waits on itself.
    base::Permit permit = jobs.install_permits().acquire();
    begun.fetch_add(1);
    VARUNO_CHECK(downloads::wait_if_paused(control));
    return fail(kNotOnThisPlatform);
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
    return platform::hash_file_hex(platform::HashKind::sha256, path);
}

}  // namespace varuno::runtime_install
