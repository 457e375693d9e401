/*
 * Finds Java executables from JAVA_HOME, PATH and a few root folders, and picks one that matches a
 * required major version and is 64-bit. java_candidates reduces the many names of a runtime to
 * distinct canonical paths without running anything; find_java_runtimes then probes them through
 * the caller's ProbeCache and sorts the answers by major. select_java_runtime uses that search
 * when no path is configured, and otherwise makes the configured path absolute and probes it
 * alone. The cache is the state that callers share between calls.
 */
#include "java/discovery.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/text.hpp"

namespace varuno::java {

namespace {

// The names of a path in comparison order: the root, then a leading "." of a relative path, ".."
// and plain names, as kinds sorting in that order.
struct Component {
    int kind;  // 0 root, 1 leading ".", 2 "..", 3 a name
    std::string_view name;
    // Compares in declaration order, kind before name, so swapping the two members would change
    // how paths sort.
    auto operator<=>(const Component&) const = default;
};

// "/usr//lib/" gives the root, "usr" and "lib"; "./a/./b" gives the leading ".", "a" and "b". The
// names are views into `text`, which must outlive the result.
std::vector<Component> components(std::string_view text) {
    std::vector<Component> out;
    if (text.starts_with('/')) out.push_back({0, {}});
    for (std::size_t start = 0; start < text.size();) {
        // Without a further slash, find returns npos and min turns it into the end of the text;
        // start then passes the size and the loop ends.
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view name = text.substr(start, end - start);
        if (name == "..")
            out.push_back({2, name});
        else if (name == "." && start == 0)
            out.push_back({1, name});
        else if (!name.empty() && name != ".")
            out.push_back({3, name});
        start = end + 1;
    }
    return out;
}

using PathSet = std::set<std::filesystem::path, PathOrder>;

// Follows links, so a link to a Java executable counts. A path that cannot be examined counts as
// no file instead of throwing.
bool regular_file_at(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The folders of a PATH value, in order; an empty entry stays empty.
std::vector<std::string_view> path_folders(std::string_view value) {
    std::vector<std::string_view> folders;
    for (;;) {
        const std::size_t colon = value.find(':');
        // With no colon left, the substring is the whole rest. "/a::/b" gives "/a", "" and "/b",
        // and an empty value gives one empty entry.
        folders.push_back(value.substr(0, colon));
        if (colon == std::string_view::npos) return folders;
        value.remove_prefix(colon + 1);
    }
}

// Where process creation looks when PATH is not set.
constexpr std::string_view kDefaultPath = "/bin:/usr/bin";

// A configured Java made absolute once, so that the probe, the run record and the start of the
// game (in the game's own folder) all name one file: a bare name is looked up in PATH as process
// creation does, any other relative path is taken from our working folder.
Result<std::filesystem::path> absolute_java_path(std::string_view configured,
                                                 const std::optional<std::string>& path_value) {
    if (configured.starts_with('/')) return std::filesystem::path(configured);
    std::error_code ec;
    if (configured.find('/') != std::string_view::npos) {
        auto absolute = std::filesystem::absolute(configured, ec);
        if (ec) return fail_os(ec.value());
        return absolute;
    }
    // Decides what a failed lookup reports: ENOENT when no folder holds such a file, EACCES once
    // one was found that may not be executed. Finding such a file does not stop the search, as a
    // later folder may hold a usable one.
    int error = ENOENT;
    for (std::string_view folder :
         path_folders(path_value ? std::string_view(*path_value) : kDefaultPath)) {
        // An empty entry is the working folder, as for process creation.
        auto candidate = std::filesystem::absolute(
            std::filesystem::path(folder.empty() ? "." : folder) / configured, ec);
        if (ec || !regular_file_at(candidate)) continue;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        error = EACCES;
    }
    return fail_os(error);
}

// Keeps an unset variable apart from an empty one: an unset PATH makes absolute_java_path fall
// back to kDefaultPath, an empty one does not.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string java_missing_text(std::uint32_t major) {
    return fmt::format("Java {}가 필요합니다. 해당 버전의 64비트 Java를 설치하거나 실행 파일 경로를 지정해 주세요.",
                       major);
}

std::string java_mismatch_text(std::uint32_t required, std::uint32_t found) {
    return fmt::format("이 버전은 Java {}를 요구합니다. 선택된 Java는 {}입니다.", required, found);
}

// Paths that differ just in repeated or trailing slashes compare as equal, so a PathSet keeps one
// of them.
bool PathOrder::operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return components(a.native()) < components(b.native());
}

// The values are matched to members by position, and the first two share a type, so swapping them
// would still compile.
JavaSearchPlaces java_search_places(const std::filesystem::path& data_root) {
    return JavaSearchPlaces{environment_value("JAVA_HOME"),
                            environment_value("PATH"),
                            {data_root / "runtimes", "/usr/lib/jvm", "/usr/java"}};
}

std::optional<std::filesystem::path> canonical_java_path(const std::filesystem::path& candidate) {
    std::error_code ec;
    auto resolved = std::filesystem::canonical(candidate, ec);
    if (ec) return std::nullopt;
    return resolved;
}

std::vector<std::filesystem::path> java_candidates(const JavaSearchPlaces& places) {
    PathSet found;
    // Added without looking for the file: a JAVA_HOME that holds no bin/java drops out below, when
    // its canonical path cannot be resolved.
    if (places.java_home) found.insert(std::filesystem::path(*places.java_home) / "bin" / "java");
    if (places.path) {
        for (std::string_view folder : path_folders(*places.path)) {
            auto java = std::filesystem::path(folder) / "java";
            if (regular_file_at(java)) found.insert(std::move(java));
        }
    }
    for (const auto& root : places.roots) {
        std::error_code ec;
        // A root that is missing or cannot be read sets `ec`, which skips the loop, and the
        // remaining roots are still searched.
        std::filesystem::directory_iterator it(root, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            auto java = it->path() / "bin" / "java";
            if (regular_file_at(java)) found.insert(std::move(java));
        }
    }
    // Several names of one runtime (a PATH link, JAVA_HOME, its folder) become one candidate.
    PathSet canonical;
    for (const auto& path : found) {
        // Relative entries are dropped before resolving, as they would depend on the working
        // folder: an empty PATH entry gives "java" and an empty JAVA_HOME gives "bin/java".
        if (!path.native().starts_with('/')) continue;
        if (auto resolved = canonical_java_path(path)) canonical.insert(std::move(*resolved));
    }
    return {canonical.begin(), canonical.end()};
}

std::vector<JavaRuntime> find_java_runtimes(const JavaSearchPlaces& places, ProbeCache& probes,
                                            std::chrono::milliseconds probe_deadline,
                                            const RunPlace& place) {
    std::vector<JavaRuntime> runtimes;
    for (const auto& candidate : java_candidates(places)) {
        auto runtime = probes.probe(candidate, place, probe_deadline);
        if (!runtime) continue;
        // Compares the path the probe reports, not the candidate's, so two candidates reporting
        // the same path give one entry, the earlier.
        const bool seen = std::any_of(runtimes.begin(), runtimes.end(),
                                      [&](const JavaRuntime& r) { return r.path == runtime->path; });
        if (!seen) runtimes.push_back(std::move(*runtime));
    }
    // Majors 21, 8, 21 become 8, 21, 21 with the two 21s still in path order, which decides the
    // one find_java_by_major picks.
    std::stable_sort(runtimes.begin(), runtimes.end(),
                     [](const JavaRuntime& a, const JavaRuntime& b) { return a.major < b.major; });
    return runtimes;
}

std::vector<JavaRuntime> find_java_runtimes(const std::filesystem::path& data_root,
                                            ProbeCache& probes) {
    return find_java_runtimes(java_search_places(data_root), probes);
}

std::vector<JavaRuntime> find_java_runtimes(const JavaSearchPlaces& places) {
    ProbeCache fresh;
    return find_java_runtimes(places, fresh);
}

std::vector<JavaRuntime> find_java_runtimes(const std::filesystem::path& data_root) {
    return find_java_runtimes(java_search_places(data_root));
}

// Takes the list by value so that the match can be moved out of it. A 32-bit runtime of the right
// major is passed over, not treated as the answer.
std::optional<JavaRuntime> find_java_by_major(std::vector<JavaRuntime> runtimes, std::uint32_t major) {
    for (auto& runtime : runtimes)
        if (runtime.major == major && is_64bit_arch(runtime.arch)) return std::move(runtime);
    return std::nullopt;
}

Result<JavaRuntime> probe_configured_java(const JavaSearchPlaces& places, std::string_view configured,
                                          ProbeCache& probes, const RunPlace& place) {
    VARUNO_TRY(absolute, absolute_java_path(configured, places.path));
    return probes.probe(absolute, place);
}

Result<JavaRuntime> select_java_runtime(const JavaSearchPlaces& places, std::string_view configured,
                                        std::uint32_t major, ProbeCache& probes,
                                        const RunPlace& place) {
    std::optional<JavaRuntime> chosen;
    // Trimming serves this test alone: a value of spaces counts as not configured and starts the
    // search.
    if (!base::trim_white_space(configured).empty()) {
        VARUNO_TRY(probed, probe_configured_java(places, configured, probes, place));
        chosen = std::move(probed);
    } else {
        chosen = find_java_by_major(find_java_runtimes(places, probes, kProbeDeadline, place), major);
        if (!chosen) return fail(java_missing_text(major));
    }
    // These checks matter for a configured Java, since a discovered one has already met both. With
    // 21 required and a configured 17 the result is the mismatch text, not a search for another
    // runtime.
    if (chosen->major != major) return fail(java_mismatch_text(major, chosen->major));
    if (!is_64bit_arch(chosen->arch)) return fail(sentence::need_64bit);
    return std::move(*chosen);
}

Result<JavaRuntime> select_java_runtime(const std::filesystem::path& data_root,
                                        std::string_view configured, std::uint32_t major,
                                        ProbeCache& probes, const RunPlace& place) {
    return select_java_runtime(java_search_places(data_root), configured, major, probes, place);
}

Result<JavaRuntime> select_java_binary(const std::filesystem::path& data_root,
                                       std::string_view configured, std::uint32_t major,
                                       ProbeCache& probes, const RunPlace& chosen_in,
                                       const RunPlace& run_in) {
    // Read once, so that both selections work from the same JAVA_HOME and PATH.
    const JavaSearchPlaces places = java_search_places(data_root);
    VARUNO_TRY(chosen, select_java_runtime(places, configured, major, probes, chosen_in));
    VARUNO_TRY(binary, probes.own_binary(chosen.path, chosen_in));
    // Passing the binary as the configured path makes this second selection probe that file in
    // `run_in` instead of searching again, and repeats the major and 64-bit checks on the new
    // answer.
    return select_java_runtime(places, binary.native(), major, probes, run_in);
}

}  // namespace varuno::java
