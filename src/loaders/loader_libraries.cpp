/*
 * Fills in the download details that a loader profile's library entries lack, editing the profile
 * in place. Each entry without an artifact object goes through complete_library, which derives its
 * path and address from the Maven name, then finds a SHA-1 and a size. Those come from a file
 * already on disk, from the entry's own members, or from the host, in that order. A checksum is
 * settled before the size is asked for, and the first failure ends the whole pass.
 */
#include "loaders/loader_libraries.hpp"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "downloads/hosts.hpp"
#include "downloads/checkpoints.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/merge_profile.hpp"
#include "platform/files.hpp"
#include "platform/file_digest.hpp"
#include "platform/safe_path.hpp"

namespace varuno::loaders {

namespace {

// The first white-space-separated word of the text.
std::string first_word(std::string_view text) {
    std::size_t i = 0;
    std::string word;
    // Steps by whole UTF-8 characters so that multi-byte white space also separates words. Bytes
    // that are not valid UTF-8 count as part of the word. Leading space is skipped, so "  ab12
    // x.jar" gives "ab12", and blank text gives an empty word.
    while (i < text.size()) {
        const base::Utf8Step step = base::utf8_step(text, i);
        const bool space = step.valid && base::is_white_space(step.cp);
        if (space && !word.empty()) break;
        if (!space) word.append(text.substr(i, step.length));
        i += step.length;
    }
    return word;
}

}  // namespace

// Checksum files may carry a file name after the digest, so only the first word is kept. It is not
// checked here to be a digest; complete_library does that for whatever this returns.
Result<std::string> published_sha1(platform::HttpClient& client, const std::string& url,
                                   const downloads::JobControl* control) {
    VARUNO_TRY(response, client.fetch({.url = url + ".sha1"}, kSha1FileLimit, message::checksum_file_too_large,
                                      downloads::job_poll(control), downloads::job_quiet(control)));
    VARUNO_CHECK(platform::check_http_status(response));
    return first_word(base::decode_output_line(response.body));
}

namespace {

// HEAD first; a full read, counted and dropped, when the host gives no length.
Result<std::uint64_t> probe_size(platform::HttpClient& client, const std::string& url,
                                 const downloads::JobControl* control) {
    platform::HttpHandlers head_handlers;
    head_handlers.poll = downloads::job_poll(control);
    head_handlers.quiet = downloads::job_quiet(control);
    VARUNO_TRY(head, client.send({.method = platform::HttpMethod::head, .url = url}, head_handlers));
    VARUNO_CHECK(platform::check_http_status(head));
    if (auto length = parse_content_length(head.headers)) return *length;
    std::uint64_t length = 0;
    platform::HttpHandlers handlers;
    handlers.poll = downloads::job_poll(control);
    handlers.quiet = downloads::job_quiet(control);
    handlers.on_body = [&length](std::string_view piece) -> Status {
        length += piece.size();
        // The limit is tested on the running total at each piece, so an oversized body fails while
        // it is being read and not after its end.
        if (length > kLibraryProbeLimit) return fail(std::string(message::library_too_large));
        return {};
    };
    VARUNO_TRY(response, client.send({.url = url}, handlers));
    VARUNO_CHECK(platform::check_http_status(response));
    return length;
}

// Builds the artifact object for one entry and leaves the entry itself untouched; the caller
// stores the result.
Result<nlohmann::json> complete_library(const nlohmann::json& library, const std::filesystem::path& base,
                                        platform::HttpClient& client, const downloads::JobControl* control) {
    auto name = library.find("name");
    if (name == library.end() || !name->is_string()) return fail(std::string(message::no_library_name));
    VARUNO_TRY(path, maven_path(name->get_ref<const std::string&>()));
    VARUNO_TRY(local, platform::resolve_safe_path(base, "libraries/" + path));
    auto url_member = library.find("url");
    std::string base_url = url_member != library.end() && url_member->is_string()
                               ? url_member->get<std::string>()
                               : std::string(kDefaultLibraryBase);
    // The path is appended directly, so a base ending in "/maven" must first become "/maven/".
    if (!base_url.ends_with('/')) base_url = fmt::format("{}/", base_url);
    const std::string url = fmt::format("{}{}", base_url, path);
    nlohmann::json artifact = {{"path", path}, {"url", url}};

    struct stat st {};
    // Only an absent or null url counts as none. A url of another type, such as a number, falls
    // back to the default base above but never takes the local branch.
    const bool no_url = url_member == library.end() || url_member->is_null();
    if (no_url && ::stat(local.c_str(), &st) == 0) {
        VARUNO_TRY(fd, platform::open_file(local, O_RDONLY));
        VARUNO_TRY(digest, platform::digest_open_file(fd.get(), platform::HashKind::sha1));
        // With no address given, the file on disk is its own reference: digest and byte count are
        // taken from its present content, and no request is made.
        artifact["sha1"] = digest.hex;
        artifact["size"] = digest.bytes;
        artifact[kLocalArtifactMember] = true;
        return artifact;
    }

    // Checked before the checksum and size requests below, which both go to this address.
    VARUNO_CHECK(downloads::check_download_host(url));
    auto sha1_member = library.find("sha1");
    std::string sha1;
    if (sha1_member != library.end() && sha1_member->is_string()) {
        sha1 = sha1_member->get<std::string>();
    } else {
        VARUNO_TRY(published, published_sha1(client, url, control));
        sha1 = std::move(published);
    }
    // Covers both sources: a malformed sha1 member fails just as an empty or non-digest checksum
    // file does.
    if (!platform::is_digest_hex(platform::HashKind::sha1, sha1))
        return fail(std::string(message::no_official_checksum));
    artifact["sha1"] = sha1;
    auto size_member = library.find("size");
    if (size_member != library.end() && minecraft::is_unsigned_whole(*size_member)) {
        artifact["size"] = size_member->get<std::uint64_t>();
    } else {
        VARUNO_TRY(size, probe_size(client, url, control));
        artifact["size"] = size;
    }
    return artifact;
}

}  // namespace

// The first matching header decides, even if it is malformed. No value makes probe_size count the
// body instead.
std::optional<std::uint64_t> parse_content_length(std::span<const platform::HttpHeader> headers) {
    for (const platform::HttpHeader& header : headers) {
        if (!base::ascii_iequal(header.name, "content-length")) continue;
        std::string_view value = header.value;
        if (value.starts_with('+')) value.remove_prefix(1);
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be digits: "+120" gives 120, while "120, 120", an empty value or a
        // number beyond 64 bits gives nothing.
        if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
        return n;
    }
    return std::nullopt;
}

Status download_loader_libraries(minecraft::VersionJson& profile, const std::filesystem::path& base,
                                 platform::HttpClient& client, const downloads::JobControl* control) {
    auto libraries = profile.find("libraries");
    if (libraries == profile.end() || !libraries->is_array())
        return fail(std::string(message::no_loader_libraries));
    // Taken by reference so the additions land in the profile. After a failure, entries completed
    // earlier keep theirs.
    for (nlohmann::json& library : *libraries) {
        if (library.is_object() && library.contains("downloads") && library["downloads"].is_object() &&
            library["downloads"].contains("artifact") && library["downloads"]["artifact"].is_object())
            continue;
        if (!library.is_object()) return fail(std::string(message::no_library_name));
        VARUNO_TRY(artifact, complete_library(library, base, client, control));
        library["downloads"] = {{"artifact", std::move(artifact)}};
    }
    return {};
}

}  // namespace varuno::loaders
