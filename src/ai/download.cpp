#include "ai/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "ai/hosts.hpp"
#include "base/text.hpp"
#include "downloads/checkpoints.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "platform/url.hpp"

namespace varuno::ai {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kPartFileMode = 0666;

bool listed_host(std::string_view host) {
    for (std::string_view listed : kAiDownloadHosts)
        if (host == listed) return true;
    for (std::string_view suffix : kAiDownloadSuffixes)
        if (host.size() > suffix.size() && host.ends_with(suffix)) return true;
    return false;
}

// Removes the part file whatever went wrong; a failure to remove it changes nothing.
struct PartFileGuard {
    fs::path path;
    bool keep = false;
    ~PartFileGuard() {
        if (!keep) ::unlink(path.c_str());
    }
};

}  // namespace

bool allowed_ai_download(std::string_view url) {
    auto parsed = platform::parse_url(url);
    if (!parsed || parsed->scheme != "https" || !parsed->user.empty() || !parsed->password.empty())
        return false;
    // parse_url leaves the port out when it is the scheme's default.
    if (parsed->port) return false;
    return listed_host(parsed->host);
}

platform::RedirectRule ai_redirect_rule() {
    return {[](std::string_view target) { return allowed_ai_download(target); },
            kAiRedirectsFollowed};
}

Result<std::string> file_sha256(const fs::path& path) {
    return platform::hash_file_hex(platform::HashKind::sha256, path);
}

Status verify_ai_file(const fs::path& path, std::uint64_t size, std::string_view sha256) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec) return fail_os(ec.value());
    if (!fs::is_regular_file(status) || fs::file_size(path, ec) != size || ec)
        return fail(std::string(message::file_check_failed));
    VARUNO_TRY(digest, file_sha256(path));
    if (digest != sha256) return fail(std::string(message::file_check_failed));
    return {};
}

Status download_ai_file(const AiDownload& d) {
    std::error_code ec;
    if (fs::exists(d.target, ec) && verify_ai_file(d.target, d.size, d.sha256)) return {};

    fs::path part = d.target;
    part.replace_extension("partial");
    if (!part.has_parent_path()) return fail(std::string(message::download_folder_missing));
    const std::string name = part.filename().string();
    if (name.empty() || !base::is_valid_utf8(name))
        return fail(std::string(message::download_name_refused));
    VARUNO_TRY(part_path, platform::resolve_safe_path(part.parent_path(), name));
    PartFileGuard guard{part_path};

    VARUNO_TRY(client, platform::HttpClient::create(ai_redirect_rule(), d.http));
    VARUNO_TRY(file, platform::open_file(part_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                         kPartFileMode));

    const auto& clock = d.control->clock;
    auto last_chunk = clock->now();
    std::uint64_t written = 0;
    std::uint64_t last_report = 0;
    platform::Hasher hasher(platform::HashKind::sha256);

    platform::HttpHandlers handlers;
    handlers.on_head = [&](const platform::HttpResponse& head) -> Status {
        VARUNO_CHECK(platform::check_http_status(head));
        if (head.status != 200) return fail(std::string(message::download_incomplete));
        last_chunk = clock->now();
        return {};
    };
    handlers.on_body = [&](std::string_view chunk) -> Status {
        VARUNO_CHECK(downloads::wait_if_paused(*d.control));
        written += chunk.size();
        if (written > d.size) return fail(std::string(message::download_too_large));
        VARUNO_CHECK(downloads::throttle_download(*d.control, chunk.size()));
        const bool step = written >= last_report + kAiProgressStep;
        if (step) {
            const auto space = d.free_space();
            if (!space || space->available < kAiFreeSpaceFloor)
                return fail(std::string(message::download_no_space));
        }
        hasher.update(chunk);
        VARUNO_CHECK(platform::write_all(file.get(), chunk));
        if (step || written == d.size) {
            last_report = written;
            if (d.progress) d.progress(d.base + written, d.total);
        }
        last_chunk = clock->now();
        return {};
    };
    handlers.poll = [&]() -> Status {
        const bool paused = d.control->paused.load();
        VARUNO_CHECK(downloads::wait_if_paused(*d.control));
        // Time held by a pause is no silence of the server.
        if (paused) last_chunk = clock->now();
        if (clock->now() - last_chunk > kAiChunkWait)
            return fail(std::string(message::download_silent));
        return {};
    };
    VARUNO_CHECK(client->send({.url = d.url}, handlers));

    if (::fsync(file.get()) != 0) return fail_os();
    file.reset();
    if (written != d.size || hasher.finish_hex() != d.sha256)
        return fail(std::string(message::download_check_failed));
    if (std::rename(part_path.c_str(), d.target.c_str()) != 0) return fail_os();
    guard.keep = true;
    return {};
}

}  // namespace varuno::ai
