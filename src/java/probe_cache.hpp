#pragma once
// What successful probes found, so that a Java unchanged on disk is not started again to ask what
// it is: Core keeps one for its life, and each launch's two Java selections, the loader
// installers' and the next launch's all share it. A result is kept by the identity of the file the
// executable's links lead to (device, inode, size, modification time): a Java replaced or rebuilt
// there is probed again. A failed probe is never kept, so it is tried again next time.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "java/java_runtime.hpp"

namespace varuno::java {

class ProbeCache {
  public:
    // probe_java's answer, taken from an earlier successful probe of the same file when there is
    // one; its path is `executable` as given either way. A bare name (no slash) is looked up in
    // PATH by the probe and is always probed.
    Result<JavaRuntime> probe(const std::filesystem::path& executable,
                              std::chrono::milliseconds deadline = kProbeDeadline);

  private:
    // The file the executable's links lead to, with its size and modification time.
    struct FileKey {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified_s = 0;
        long modified_ns = 0;
        bool operator==(const FileKey&) const = default;
    };
    struct Found {
        FileKey key;
        std::string version;
        std::uint32_t major = 0;
        std::string arch;
    };

    static std::optional<FileKey> key_of(const std::filesystem::path& executable);

    std::mutex mutex_;
    // One entry per file: a changed file's new result takes the place of its old one.
    std::map<std::pair<dev_t, ino_t>, Found> found_;
};

}  // namespace varuno::java
