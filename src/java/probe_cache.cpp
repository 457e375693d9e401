#include "java/probe_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace varuno::java {

namespace {

FileIdentity identity_from(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            st.st_size,       st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
            st.st_ctim.tv_nsec};
}

// An answer speaks for the executable only when its own file answered: a script's process runs
// its interpreter, and a shim's runs whatever Java it chose this time.
bool answered_itself(const KeptProbe& kept) { return kept.ran_file == kept.file; }

// What the probe's process runs: the file /proc/<pid>/exe names, by name and identity.
struct Running {
    std::string path;
    FileIdentity file;
};
std::optional<Running> running_file(pid_t pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    struct stat st {};
    if (length <= 0 || ::stat(link.c_str(), &st) != 0) return std::nullopt;
    return Running{std::string(target.data(), static_cast<std::size_t>(length)), identity_from(st)};
}

// The runtime libraries the process has loaded: a JVM that answers itself has its libjvm.so
// mapped, a shim that starts one as its child has none.
std::vector<std::string> loaded_jvms(pid_t pid) {
    constexpr std::string_view kLibrary = "/libjvm.so";
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t path = line.find('/');
        if (path == std::string::npos || !line.ends_with(kLibrary)) continue;
        std::string library = line.substr(path);
        if (std::ranges::find(found, library) == found.end()) found.push_back(std::move(library));
    }
    return found;
}

// Variables every JVM reads its options from; they may change what it reports.
constexpr std::array<std::string_view, 3> kOptionVariables = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS",
                                                              "JDK_JAVA_OPTIONS"};

std::string option_variables(const RunPlace& place) {
    std::string text;
    for (std::string_view name : kOptionVariables) {
        std::optional<std::string_view> value;
        if (place.environment) {
            for (const std::string& entry : *place.environment)
                if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
                    value = std::string_view(entry).substr(name.size() + 1);
        } else if (const char* own = std::getenv(std::string(name).c_str())) {
            value = own;
        }
        if (value) text.append(name).append("=").append(*value).append("\n");
    }
    return text;
}

}  // namespace

std::optional<FileIdentity> ProbeCache::identity_of(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return identity_from(st);
}

void ProbeCache::load_locked() {
    if (loaded_) return;
    loaded_ = true;
    if (!store_.load) return;
    auto text = store_.load();
    if (!text || text->empty()) return;
    // A damaged text keeps nothing: every Java is simply probed again.
    if (auto kept = record::read<std::vector<KeptProbe>>(*text)) kept_ = std::move(*kept);
    // Earlier builds kept the answers of shims too; those are asked again.
    std::erase_if(kept_, [](const KeptProbe& k) { return !answered_itself(k); });
    if (kept_.size() > kKeptProbes)
        kept_.erase(kept_.begin(), kept_.end() - static_cast<std::ptrdiff_t>(kKeptProbes));
}

Result<JavaRuntime> ProbeCache::probe(const std::filesystem::path& executable, const RunPlace& place,
                                      std::chrono::milliseconds deadline) {
    auto runtime_of = [](Result<ProbeAnswer> answer) -> Result<JavaRuntime> {
        if (!answer) return std::unexpected(std::move(answer.error()));
        return std::move(answer->runtime);
    };
    if (executable.native().find('/') == std::string::npos)
        return runtime_of(ask_java(executable, place, deadline));
    const auto before = identity_of(executable);
    const std::string options = option_variables(place);
    if (before) {
        std::lock_guard lock(mutex_);
        load_locked();
        auto it = std::ranges::find_if(
            kept_, [&](const KeptProbe& k) { return k.file == *before && k.options == options; });
        if (it != kept_.end())
            return JavaRuntime{java_path_text(executable), it->version, it->major, it->arch};
    }
    // Looked at after each piece of output: a process that printed first and then ran another
    // file has two answers to the question of who spoke.
    std::optional<Running> ran;
    bool ran_another = false;
    std::vector<std::string> jvms;
    auto asked = ask_java(executable, place, deadline, [&](pid_t pid) {
        auto now = running_file(pid);
        if (!now) return;
        if (ran && ran->file != now->file) ran_another = true;
        ran = std::move(now);
        for (auto& library : loaded_jvms(pid))
            if (std::ranges::find(jvms, library) == jvms.end()) jvms.push_back(std::move(library));
    });
    if (!asked) return std::unexpected(std::move(asked.error()));
    JavaRuntime probed = std::move(asked->runtime);
    // Kept only when the executable itself answered, is the runtime's own bin/java (a relaying
    // shim runs as itself but its child answers), and stayed the same across the probe. A Java 8
    // JDK reports its jre folder as its home and starts as the JDK's own bin/java: there a shim
    // relaying to the jre's java would pass too, so the probe's own process must be that JVM,
    // its library loaded from the home it reported.
    const auto loaded_from = [&](const std::filesystem::path& home) {
        std::error_code ec;
        const std::string folder = std::filesystem::weakly_canonical(home, ec).native() + "/";
        return std::ranges::any_of(jvms, [&](const std::string& l) { return l.starts_with(folder); });
    };
    const auto own_java = [&](const std::filesystem::path& home) {
        return identity_of(home / "bin" / "java") == before ||
               (home.filename() == "jre" && identity_of(home.parent_path() / "bin" / "java") == before &&
                loaded_from(home));
    };
    if (!before || !ran || ran_another || !asked->home ||
        !own_java(std::filesystem::path(*asked->home)) || identity_of(executable) != before)
        return probed;
    KeptProbe answer{*before, ran->path, ran->file, probed.version, probed.major, probed.arch, options};
    if (!answered_itself(answer)) return probed;
    {
        std::lock_guard lock(mutex_);
        load_locked();
        std::erase_if(kept_, [&](const KeptProbe& k) {
            return k.file.device == before->device && k.file.inode == before->inode &&
                   k.options == options;
        });
        kept_.push_back(std::move(answer));
        if (kept_.size() > kKeptProbes) kept_.erase(kept_.begin());
    }
    if (store_.save) {
        // Saves in order, each the whole list as it is then; a failed save keeps it in memory.
        std::lock_guard saving(save_mutex_);
        std::string text;
        {
            std::lock_guard lock(mutex_);
            text = record::write(kept_);
        }
        (void)store_.save(text);
    }
    return probed;
}

Result<std::filesystem::path> ProbeCache::own_binary(const std::filesystem::path& executable,
                                                     const RunPlace& place,
                                                     std::chrono::milliseconds deadline) {
    if (executable.native().find('/') != std::string::npos) {
        if (const auto file = identity_of(executable)) {
            std::lock_guard lock(mutex_);
            load_locked();
            if (std::ranges::any_of(kept_, [&](const KeptProbe& k) {
                    return k.file == *file && answered_itself(k);
                }))
                return executable;
        }
    }
    VARUNO_TRY(asked, ask_java(executable, place, deadline));
    if (!asked.home) return fail(sentence::no_home);
    return std::filesystem::path(*asked.home) / "bin" / "java";
}

}  // namespace varuno::java
