#include "downloads/hosts.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <optional>

#include "base/ascii.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"

namespace varuno::downloads {

namespace {

constexpr std::array<std::string_view, kDownloadHostCount> kDownloadHosts = {
    "piston-meta.mojang.com",            // version manifest and version documents
    "piston-data.mojang.com",            // client and server JARs, other files of versions
    "launchermeta.mojang.com",           // version documents under older addresses
    "launcher.mojang.com",               // game files under older addresses
    "libraries.minecraft.net",           // the game's libraries
    "resources.download.minecraft.net",  // asset objects
    "meta.fabricmc.net",                 // Fabric loader lists and profiles
    "maven.fabricmc.net",                // Fabric libraries
    "maven.minecraftforge.net",          // Forge installers and metadata
    "maven.neoforged.net",               // NeoForge installers and metadata
    "cdn.modrinth.com",                  // catalog files and icons
    "fill.papermc.io",                   // Paper build lists
    "fill-data.papermc.io",              // Paper server JARs
    "api.purpurmc.org",                  // Purpur builds and server JARs
};

constexpr std::string_view kHttpsPrefix = "https://";

// The position in the allow-list of the host that `url` names right after "https://" and
// before the path's first slash, written exactly as listed.
std::optional<std::size_t> listed_prefix(std::string_view url) {
    if (!url.starts_with(kHttpsPrefix)) return std::nullopt;
    const std::size_t slash = url.find('/', kHttpsPrefix.size());
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(kHttpsPrefix.size(), slash - kHttpsPrefix.size());
    for (std::size_t i = 0; i < kDownloadHosts.size(); ++i)
        if (kDownloadHosts[i] == host) return i;
    return std::nullopt;
}

bool only_visible_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

Result<bool> verify_digest(const std::filesystem::path& path, ChecksumKind kind,
                           std::string_view expected, std::uint64_t size) {
    if (!platform::is_digest_hex(kind, expected)) return fail(std::string(kChecksumMalformed));
    // Anything but a regular file (a link, a pipe that would hold the open) is not the file.
    auto opened = platform::open_no_follow(path);
    if (!opened) {
        if (opened.error() == ENOENT || opened.error() == ELOOP) return false;
        return fail_os(opened.error());
    }
    if (!S_ISREG(opened->status.st_mode)) return false;
    // A file of the wrong length costs no read.
    if (static_cast<std::uint64_t>(opened->status.st_size) != size) return false;
    VARUNO_TRY(digest, platform::digest_open_file_of_size(opened->fd.get(), kind, size));
    return base::ascii_iequal(digest.hex, expected);
}

}  // namespace

std::span<const std::string_view> download_hosts() {
    return kDownloadHosts;
}

Result<platform::ParsedUrl> check_download_host(std::string_view url) {
    VARUNO_TRY(parsed, platform::parse_url(url));
    bool listed = false;
    for (std::string_view host : kDownloadHosts) listed = listed || parsed.host == host;
    if (parsed.scheme != "https" || !listed || !parsed.user.empty() || !parsed.password.empty() ||
        parsed.port)
        return fail(std::string(kDownloadHostRefused));
    return parsed;
}

Status AcceptedHosts::check(std::string_view url) {
    const std::optional<std::size_t> listed = listed_prefix(url);
    if (listed && accepted_[*listed].load(std::memory_order_relaxed) &&
        only_visible_ascii(url.substr(kHttpsPrefix.size() + kDownloadHosts[*listed].size())))
        return {};
    VARUNO_TRY(parsed, check_download_host(url));
    // Only the exact spelling is remembered: "HTTPS://", capitals or ":443" keep being parsed.
    if (listed && parsed.host == kDownloadHosts[*listed])
        accepted_[*listed].store(true, std::memory_order_relaxed);
    return {};
}

Result<bool> verify_file_sha1(const std::filesystem::path& path, std::string_view sha1,
                              std::uint64_t size) {
    return verify_digest(path, ChecksumKind::sha1, sha1, size);
}

Result<bool> verify_download(const DownloadItem& item, const std::filesystem::path& path) {
    if (item.checksum.kind == ChecksumKind::sha1)
        return verify_file_sha1(path, item.checksum.hex, item.size);
    return verify_digest(path, item.checksum.kind, item.checksum.hex, item.size);
}

platform::RedirectRule download_redirect_rule() {
    return {[](std::string_view target) { return check_download_host(target).has_value(); },
            kSharedClientRedirects};
}

Result<platform::HttpClientPtr> build_http_client(platform::HttpOptions options) {
    return platform::HttpClient::create(download_redirect_rule(), std::move(options));
}

}  // namespace varuno::downloads
