/*
 * Decides whether a picked JAR can be run as a server and remembers the answer for a while.
 * review_server_jar drives the path: the whole file is hashed, then opened as a ZIP, its manifest
 * is parsed for the main class, and the first bytes of that class give the Java version. Only a
 * JAR that passes each step is put into JarReviews, whose map is shared and guarded by its mutex.
 * Refusals are sentences meant for the user, while some system and library failures pass through
 * as they are.
 */
#include "servers/custom_jar/jar_review.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/ascii.hpp"
#include "base/failure_text.hpp"
#include "base/text.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/picked_file.hpp"
#include "platform/random.hpp"
#include "platform/zip.hpp"
#include "servers/custom_jar/server_jar_entry.hpp"

namespace varuno::servers::custom_jar {

namespace {

using ArchiveEntry = platform::ZipEntry;

constexpr std::string_view kManifestEntry = "META-INF/MANIFEST.MF";

// Opened by the picked-file helper, so a file swapped for a pipe since its hash never waits.
Result<platform::ZipArchive> open_archive(const std::filesystem::path& path) {
    return platform::open_zip_file(path);
}

// The entry opened with its declared size; none when it is missing or does not open.
std::optional<std::pair<ArchiveEntry, std::uint64_t>> open_entry(zip_t* archive,
                                                                 const std::string& name) {
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry without a declared size counts as missing, because callers compare that size with
    // their limits before they read.
    if (zip_stat(archive, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    ArchiveEntry file(zip_fopen(archive, name.c_str(), 0));
    if (!file) return std::nullopt;
    return std::make_pair(std::move(file), static_cast<std::uint64_t>(st.size));
}

// Up to `count` bytes, fewer only at the entry's end.
Result<std::string> read_entry(zip_file_t* file, std::size_t count) {
    // The whole buffer is allocated up front, so the caller must bound count first. One zip_fread
    // may give less than asked, hence the loop; the string is cut to what arrived.
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const zip_int64_t n = zip_fread(file, bytes.data() + got, count - got);
        if (n < 0) return fail(zip_error_strerror(zip_file_get_error(file)));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

// ASCII names only, with parts split at dots: "net.example.Main" passes, while "net..Main",
// ".Main" and "net.1Main" fail. As slashes are refused too, the name can be turned into an entry
// path by replacing its dots.
bool plain_class_name(std::string_view name) {
    if (name.empty() || name.size() > kMainClassLimit) return false;
    for (std::string_view part : base::split_at(name, '.')) {
        if (part.empty() || !name_start(part.front())) return false;
        if (!std::all_of(part.begin(), part.end(),
                         [](char c) { return name_start(c) || base::is_ascii_digit(c); }))
            return false;
    }
    return true;
}

// The limit counts characters while `at` counts bytes, so a long name is cut between characters
// and stays valid UTF-8.
std::string source_name_of(const std::filesystem::path& path) {
    const std::string name = base::decode_output_line(path.filename().native());
    std::size_t at = 0;
    for (std::size_t chars = 0; at < name.size() && chars < kSourceNameChars; ++chars)
        at += base::utf8_step(name, at).length;
    return name.substr(0, at);
}

}  // namespace

// Expired reviews go first so that they do not use up the eight places. Age is measured against
// the new review's creation time, not a clock read here: one exactly 300 seconds old stays, an
// older one goes.
Result<JarReview> JarReviews::add(JarReview review) {
    std::lock_guard lock(mutex_);
    std::erase_if(reviews_, [&](const auto& held) {
        return review.created - held.second.created > kReviewLifetime;
    });
    if (reviews_.size() >= kReviewsHeld) return fail(std::string(sentence::too_many_reviews));
    reviews_.emplace(review.id, review);
    return review;
}

// Returns a copy, so nothing refers into the map once the lock is released. Lookup goes by id
// alone; age is weighed only in add.
std::optional<JarReview> JarReviews::find(std::string_view id) {
    std::lock_guard lock(mutex_);
    auto it = reviews_.find(id);
    if (it == reviews_.end()) return std::nullopt;
    return it->second;
}

void JarReviews::remove(std::string_view id) {
    std::lock_guard lock(mutex_);
    if (auto it = reviews_.find(id); it != reviews_.end()) reviews_.erase(it);
}

std::size_t JarReviews::size() {
    std::lock_guard lock(mutex_);
    return reviews_.size();
}

Result<std::string> hash_server_jar(const std::filesystem::path& path) {
    VARUNO_TRY(opened, platform::open_regular_file(path, sentence::jar_size));
    const platform::UniqueFd& fd = opened.fd;
    const struct stat& st = opened.status;
    if (st.st_size < 1 || static_cast<std::uint64_t>(st.st_size) > kServerJarLimit)
        return fail(std::string(sentence::jar_size));
    platform::Hasher hasher(platform::HashKind::sha256);
    std::uint64_t count = 0;
    VARUNO_CHECK(platform::read_chunks(fd.get(), kHashChunk, [&](std::string_view chunk) -> Status {
        // The size checked above was taken before reading, and the file may grow meanwhile, so the
        // bytes that really arrive are counted too.
        count += chunk.size();
        if (count > kServerJarLimit) return fail(std::string(sentence::jar_grew));
        hasher.update(chunk);
        return {};
    }));
    return hasher.finish_hex();
}

// Works in two passes, as a long header may be folded over several lines: lines are joined first
// and names compared after. "Main-Class: net.exam" followed by " ple.Main" becomes "Main-Class:
// net.example.Main"; only the one leading space is dropped.
Result<std::string> read_manifest_main_class(std::string_view manifest) {
    std::vector<std::string> headers;
    for (std::string_view line : base::split_at(manifest, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) break;  // the end of the main section
        if (line.front() == ' ') {
            // A continuation needs a header before it, so a leading space on the first line is an
            // error.
            if (headers.empty()) return fail(std::string(sentence::manifest_folding));
            headers.back().append(line.substr(1));
            continue;
        }
        headers.emplace_back(line);
    }
    std::optional<std::string> main_class;
    // The views taken below point into the joined strings, so headers must not change during this
    // loop.
    for (std::string_view header : headers) {
        const std::size_t colon = header.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = header.substr(0, colon);
        const std::string_view value = base::trim_white_space(header.substr(colon + 1));
        if (base::ascii_iequal(name, "Class-Path")) {
            // An empty Class-Path refers to nothing and is accepted.
            if (!value.empty()) return fail(std::string(sentence::class_path));
        } else if (base::ascii_iequal(name, "Main-Class")) {
            if (main_class) return fail(std::string(sentence::two_main_classes));
            main_class = std::string(value);
        }
    }
    if (!main_class) return fail(std::string(sentence::no_main_class));
    return std::move(*main_class);
}

Result<JarLaunch> inspect_server_jar(const std::filesystem::path& path) {
    VARUNO_TRY(archive, open_archive(path));
    auto manifest = open_entry(archive.get(), std::string(kManifestEntry));
    if (!manifest) return fail(std::string(sentence::no_manifest));
    // Checked before reading, since the declared size becomes the size of the buffer.
    if (manifest->second > kManifestLimit) return fail(std::string(sentence::manifest_size));
    VARUNO_TRY(text, read_entry(manifest->first.get(), static_cast<std::size_t>(manifest->second)));
    if (!base::is_valid_utf8(text))
        return fail(base::told(base::Trouble::text, path.filename().string(),
                               Failure("invalid utf-8 sequence in the manifest")));
    VARUNO_TRY(main_class, read_manifest_main_class(text));
    if (!plain_class_name(main_class)) return fail(std::string(sentence::main_class_form));
    // Either sign is enough: "installer" anywhere in the class name in any letter case, or an
    // install_profile.json at the root of the archive.
    if (base::ascii_lower(main_class).find("installer") != std::string::npos ||
        zip_name_locate(archive.get(), "install_profile.json", 0) >= 0)
        return fail(std::string(sentence::installer));
    std::string class_entry = main_class;
    // Classes are stored by path: net.example.Main is looked up as net/example/Main.class.
    std::replace(class_entry.begin(), class_entry.end(), '.', '/');
    auto entry = open_entry(archive.get(), class_entry + ".class");
    if (!entry) return fail(std::string(sentence::no_class_entry));
    if (entry->second < kClassEntryLowest || entry->second > kClassEntryLimit)
        return fail(std::string(sentence::class_entry_size));
    // Eight bytes are enough: four of signature, two of minor and two of major version. The rest
    // of the class is not read.
    VARUNO_TRY(head, read_entry(entry->first.get(), 8));
    // The declared size can promise more than the entry's data holds, so the length is checked
    // again before indexing.
    if (head.size() < 8) return fail(std::string("the class file ends before its version"));
    const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    // CA FE BA BE opens every class file; a minor version of FF FF marks one built with preview
    // features, which only the matching Java release runs.
    if (byte(0) != 0xCA || byte(1) != 0xFE || byte(2) != 0xBA || byte(3) != 0xBE ||
        (byte(4) == 0xFF && byte(5) == 0xFF))
        return fail(std::string(sentence::class_format));
    // The version is stored high byte first: 00 3D gives 61.
    const std::uint32_t major = (std::uint32_t{byte(6)} << 8) | byte(7);
    if (major < kLowestClassMajor || major > kHighestClassMajor)
        return fail(std::string(sentence::class_major));
    // Major 61 needs Java 17 (61 - 44) and 69 needs Java 25. Older classes are raised to 8, so 45
    // gives 8 and not 1. The lower bound checked above keeps the subtraction from wrapping.
    return JarLaunch{std::move(main_class), std::max<std::uint32_t>(major - 44, 8)};
}

Result<JarReview> review_server_jar(JarReviews& reviews, const std::filesystem::path& path,
                                    base::Clock::Instant now) {
    // Hashing comes first, so a file that is empty or over the size limit is refused before it is
    // opened as a ZIP.
    VARUNO_TRY(sha256, hash_server_jar(path));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail_os();
    VARUNO_TRY(launch, inspect_server_jar(path));
    JarReview review;
    review.id = platform::new_uuid_v4();
    review.source_name = source_name_of(path);
    if (review.source_name.empty()) return fail(std::string(sentence::file_name));
    review.sha256 = std::move(sha256);
    review.main_class = std::move(launch.main_class);
    review.path = path;
    review.created = now;
    review.bytes = static_cast<std::uint64_t>(st.st_size);
    review.minimum_java = launch.minimum_java;
    // Kept last, so a refused JAR never takes one of the limited places.
    return reviews.add(std::move(review));
}

}  // namespace varuno::servers::custom_jar
