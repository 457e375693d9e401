#pragma once
// Which download addresses may be contacted at all, and whether a file on disk is exactly the
// official file. The shared HTTP client of the program follows redirects by the same host rule.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/hashing.hpp"
#include "platform/http.hpp"
#include "platform/url.hpp"

namespace varuno::downloads {

// The published digest kinds, in this order: SHA-1, SHA-256, SHA-512, MD5.
using ChecksumKind = platform::HashKind;

struct Checksum {
    ChecksumKind kind = ChecksumKind::sha1;
    std::string hex{};  // as the source published it; either letter case
};

// One file to fetch or check.
struct DownloadItem {
    std::string url{};  // empty: no download source, the file must already be present
    std::filesystem::path path{};
    std::uint64_t size = 0;  // the exact official size
    Checksum checksum{};
};

inline constexpr std::string_view kDownloadHostRefused = "허용되지 않은 다운로드 주소입니다.";
inline constexpr std::string_view kChecksumMalformed =
    "공식 파일 체크섬이 누락되었거나 올바르지 않습니다.";

// The fixed allow-list, compared for exact equality with the parsed host.
inline constexpr std::size_t kDownloadHostCount = 14;
std::span<const std::string_view> download_hosts();

// https, a listed host, no user name or password, no port but the default. Never contacts the
// network; an address that does not parse fails with the parser's own description.
Result<platform::ParsedUrl> check_download_host(std::string_view url);

// check_download_host over the many addresses of one batch, most of them on a few hosts. Once an
// address written "https://<listed host>/..." has passed the parser, later addresses with that
// same beginning and nothing but visible ASCII after it pass without parsing: what follows the
// host's slash is path, query or fragment and cannot change the host, the port or the user.
// Every other address is checked in full. Safe to share between threads.
class AcceptedHosts {
  public:
    Status check(std::string_view url);

  private:
    std::array<std::atomic<bool>, kDownloadHostCount> accepted_{};  // by place in the allow-list
};

// Whether the file at `path` has the item's size and digest: false for an absent or different
// file, a failure for a malformed digest text (checked before the file is touched) or a read
// error. Blocking: run it on the blocking pool.
Result<bool> verify_download(const DownloadItem& item, const std::filesystem::path& path);
Result<bool> verify_file_sha1(const std::filesystem::path& path, std::string_view sha1,
                              std::uint64_t size);

// The sign-in services, fixed when the program is built like the download hosts (never a
// setting); tests route these names to loopback fakes through the client options.
struct SignInHosts {
    std::string_view identity;       // the Microsoft identity platform
    std::string_view xbox_user;      // Xbox Live user authentication
    std::string_view xbox_domain;    // the Xbox Live relying party, after "http://"
    std::string_view xsts;           // XSTS authorization
    std::string_view game_services;  // login, profile and skins of the game services
    std::string_view textures;       // the official skin texture host
    std::string_view session;        // the session server's public profiles
};
inline constexpr SignInHosts kSignInHosts = {
    "login.microsoftonline.com", "user.auth.xboxlive.com", "auth.xboxlive.com",
    "xsts.auth.xboxlive.com",    "api.minecraftservices.com", "textures.minecraft.net",
    "sessionserver.mojang.com",
};

// The shared client's rule: follow a redirect only to an allowed download address, at most four.
inline constexpr std::size_t kSharedClientRedirects = 4;
platform::RedirectRule download_redirect_rule();

// The one HTTP client shared by every subsystem. `options` come from tests only.
Result<platform::HttpClientPtr> build_http_client(platform::HttpOptions options = {});

}  // namespace varuno::downloads
