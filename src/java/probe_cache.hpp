#pragma once
// What successful probes found, so that a Java unchanged on disk is not started again to ask what
// it is: Core keeps one, and each launch's two Java selections, the loader installers' and the
// next launch's all share it; with a store the answers also last across starts. An answer is kept
// only when the process the probe started ran the executable's own file (after its links) while
// it answered and the runtime's reported home holds that same file as bin/java (a Java 8 JDK's
// jre home: the JDK's bin/java, with the JVM's library from that home loaded in the probe's own
// process, which a shim relaying to the jre's java has not): a "#!" script runs
// its interpreter, a version manager's shim execs the Java its setting names or starts it as its
// child and waits, so any of them may answer otherwise next time (or in another folder) and is
// asked every time. Options the environment adds to every JVM are part of the answer. It is kept by
// the identity of that file (device, inode, size, modification and change times): replaced,
// rebuilt or touched, the Java is probed again. A failed probe is never kept, so it is tried again
// next time.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "java/java_runtime.hpp"

namespace varuno::java {

// Where the answers last between starts: the text saved last (empty: none), and saving anew.
struct ProbeStore {
    std::function<Result<std::string>()> load;
    std::function<Status(const std::string&)> save;
};

// A file as a kept answer names it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_s = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;

    static constexpr std::string_view record_name = "FileIdentity";
    static constexpr auto fields() {
        return std::make_tuple(record::field("device", &FileIdentity::device),
                               record::field("inode", &FileIdentity::inode),
                               record::field("size", &FileIdentity::size),
                               record::field("modified_s", &FileIdentity::modified_s),
                               record::field("modified_ns", &FileIdentity::modified_ns),
                               record::field("changed_s", &FileIdentity::changed_s),
                               record::field("changed_ns", &FileIdentity::changed_ns));
    }
};

// One kept answer.
struct KeptProbe {
    FileIdentity file;      // what the executable's links lead to
    std::string ran;        // what /proc/<probe>/exe named while the probe answered
    FileIdentity ran_file;  // and that file: the same as `file` in every answer that is kept
    std::string version;
    std::uint32_t major = 0;
    std::string arch;
    std::string options;  // the JVM option variables of the environment it answered in

    static constexpr std::string_view record_name = "KeptProbe";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("file", &KeptProbe::file), record::field("ran", &KeptProbe::ran),
            record::field("ran_file", &KeptProbe::ran_file),
            record::field("version", &KeptProbe::version), record::field("major", &KeptProbe::major),
            record::field("arch", &KeptProbe::arch), record::field("options", &KeptProbe::options));
    }
};

// At most this many answers are kept; the oldest go first.
inline constexpr std::size_t kKeptProbes = 64;

class ProbeCache {
  public:
    // Keeps the answers in `store` too; called before the first probe.
    void keep_in(ProbeStore store) {
        std::lock_guard lock(mutex_);
        store_ = std::move(store);
        loaded_ = false;
        kept_.clear();
    }

    // probe_java's answer, taken from an earlier successful probe of the same file when there is
    // one; its path is `executable` as given either way. A bare name (no slash) is looked up in
    // PATH by the probe and is always probed. What is probed runs in `place`.
    Result<JavaRuntime> probe(const std::filesystem::path& executable, const RunPlace& place = {},
                              std::chrono::milliseconds deadline = kProbeDeadline);

    // The file that runs as the Java `executable` is in `place`, to be run from any folder: the
    // executable itself when a kept answer shows that its own file answers, else the bin/java of
    // the home it reports when asked there (a shim's choice in that place, which in another
    // folder it might not make). An answer without a home fails.
    Result<std::filesystem::path> own_binary(const std::filesystem::path& executable,
                                             const RunPlace& place,
                                             std::chrono::milliseconds deadline = kProbeDeadline);

  private:
    static std::optional<FileIdentity> identity_of(const std::filesystem::path& file);
    // Reads the store once; a text that does not read is taken as none.
    void load_locked();

    ProbeStore store_;
    std::mutex save_mutex_;  // taken before mutex_, never after
    std::mutex mutex_;
    bool loaded_ = false;
    // One entry per file and option variables, oldest first: a changed file's new answer takes the
    // place of its old one.
    std::vector<KeptProbe> kept_;
};

}  // namespace varuno::java
