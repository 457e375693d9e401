#pragma once
// The checks that stand between a downloaded update and the user's machine: the minisign
// signature of the update notice (prehashed Ed25519 only, through libsodium), the strict rules
// of the signed manifest, and the signed file's size, digest and executable header.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::updates {

inline constexpr std::size_t kNoticeLimit = 65'536;
inline constexpr std::size_t kSignatureLimit = 8'192;
inline constexpr std::uint64_t kPackageLimit = 268'435'456;
inline constexpr std::string_view kManifestAppId = "app.varuno.launcher";
inline constexpr std::string_view kManifestTarget = "windows-x86_64";
inline constexpr std::string_view kReleaseDownloadBase =
    "https://github.com/varuno/varuno/releases/download/";
inline constexpr std::string_view kReleasesRepositoryDownloadBase =
    "https://github.com/varuno/varuno-releases/releases/download/";

struct Artifact {
    std::string name;
    std::string url;
    std::uint64_t bytes = 0;
    std::string sha256;

    static constexpr std::string_view record_name = "Artifact";
    static constexpr bool closed = true;
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("name", &Artifact::name), record::field("url", &Artifact::url),
            record::field("bytes", &Artifact::bytes), record::field("sha256", &Artifact::sha256));
    }
};

struct Manifest {
    std::uint32_t schema = 0;
    std::string app_id;
    std::string target;
    std::string version;
    std::string notes;
    Artifact portable;
    Artifact installer;

    static constexpr std::string_view record_name = "Manifest";
    static constexpr bool closed = true;
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("schema", &Manifest::schema), record::field("app_id", &Manifest::app_id),
            record::field("target", &Manifest::target),
            record::field("version", &Manifest::version), record::field("notes", &Manifest::notes),
            record::field("portable", &Manifest::portable),
            record::field("installer", &Manifest::installer));
    }
};

// The public key the build carries: Base64 of a minisign public-key file.
std::string_view update_signing_key();

// The document's signature checked with `key` (the Base64 form above), then its manifest.
Result<Manifest> verify_signed_notice_with_key(std::string_view key, std::string_view document,
                                               std::string_view signature, std::string_view current,
                                               std::string_view expected);
// The same with the build's key.
Result<Manifest> verify_signed_notice(std::string_view document, std::string_view signature,
                                      std::string_view current, std::string_view expected);

Status check_signed_manifest(const Manifest& manifest, std::string_view current,
                             std::string_view expected);

// Size, SHA-256 and a Windows GUI executable header of the given machine.
Status verify_package_file(const std::filesystem::path& path, const Artifact& artifact,
                           bool x64_required);

}  // namespace varuno::updates
