#include "servers/custom_jar/server_jar_entry.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::servers::custom_jar {

namespace {

bool lower_hex_digest(std::string_view text) {
    return text.size() == 64 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

Result<JarId> check_server_jar_id(std::string_view id) {
    auto hyphen = id.rfind('-');
    if (hyphen == std::string_view::npos) return fail(std::string(sentence::choose_registered_jar));
    // The Java release is digits only: anything else fails the exact spelling check below.
    const auto release = id.substr(hyphen + 1);
    std::uint32_t java = 0;
    const auto [end, error] = std::from_chars(release.data(), release.data() + release.size(), java);
    auto digest = id.substr(0, hyphen);
    if (error != std::errc{} || end != release.data() + release.size() || !lower_hex_digest(digest) ||
        std::ranges::find(kJarJavaReleases, java) == kJarJavaReleases.end() ||
        fmt::format("{}-{}", digest, java) != id)
        return fail(std::string(sentence::jar_id));
    return JarId{std::string(digest), java};
}

Result<Entry> load_server_jar_entry(const storage::StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(parts, check_server_jar_id(id));
    VARUNO_TRY(path, platform::resolve_safe_path(paths.data_root,
                                                 fmt::format("{}/{}.json", kServerJarsFolder, id)));
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return fail_os();
    if (static_cast<std::uint64_t>(status.st_size) > kEntryRecordLimit)
        return fail(std::string(sentence::entry_size));
    VARUNO_TRY(text, platform::read_whole_file(path, kEntryRecordLimit, sentence::entry_size));
    VARUNO_TRY(entry, record::read<Entry>(text));
    if (entry.id != id || entry.sha256 != parts.sha256 || entry.required_java != parts.java ||
        entry.minimum_java > entry.required_java || entry.bytes < 1 ||
        entry.bytes > kServerJarLimit)
        return fail(std::string(sentence::entry_mismatch));
    return entry;
}

}  // namespace varuno::servers::custom_jar
