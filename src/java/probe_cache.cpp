#include "java/probe_cache.hpp"

#include <sys/stat.h>

namespace varuno::java {

std::optional<ProbeCache::FileKey> ProbeCache::key_of(const std::filesystem::path& executable) {
    struct stat st {};
    if (::stat(executable.c_str(), &st) != 0) return std::nullopt;
    return FileKey{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

Result<JavaRuntime> ProbeCache::probe(const std::filesystem::path& executable,
                                      std::chrono::milliseconds deadline) {
    if (executable.native().find('/') == std::string::npos) return probe_java(executable, deadline);
    const auto before = key_of(executable);
    if (before) {
        std::lock_guard lock(mutex_);
        auto it = found_.find({before->device, before->inode});
        if (it != found_.end() && it->second.key == *before)
            return JavaRuntime{java_path_text(executable), it->second.version, it->second.major,
                               it->second.arch};
    }
    auto probed = probe_java(executable, deadline);
    // Kept only when the file stayed the same across the probe, so the key names what ran.
    if (probed && before && key_of(executable) == before) {
        std::lock_guard lock(mutex_);
        found_[{before->device, before->inode}] =
            Found{*before, probed->version, probed->major, probed->arch};
    }
    return probed;
}

}  // namespace varuno::java
