/*
 * Decides whether an update may be applied, in two stages. First the notice: its signature is
 * checked over the raw bytes, and only then are those bytes parsed into a manifest and held
 * against the running and expected versions. The artifact taken from that manifest then drives the
 * second stage, where the file on disk must match the signed size and SHA-256 and carry a fitting
 * Windows executable header. Each stage stops at the first failed check and returns that check's
 * message.
 */
#include "updates/verified.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "base/text.hpp"
#include "platform/base64.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "updates/semver.hpp"

namespace varuno::updates {

namespace {

constexpr const char* kTooLarge = "업데이트 안내가 허용 크기를 초과했습니다.";
constexpr const char* kKeyUnreadable = "업데이트 공개 키를 읽지 못했습니다.";
constexpr const char* kSignatureUnreadable = "업데이트 서명을 읽지 못했습니다.";
constexpr const char* kKeyMalformed = "업데이트 공개 키 형식이 올바르지 않습니다.";
constexpr const char* kSignatureMalformed = "업데이트 서명 형식이 올바르지 않습니다.";
constexpr const char* kNotVerified =
    "업데이트 안내의 서명을 검증하지 못했습니다. 파일을 적용하지 않았습니다.";
constexpr const char* kBadManifest = "서명된 업데이트 안내 형식이 올바르지 않습니다.";
constexpr const char* kWrongRelease =
    "서명된 업데이트의 앱·플랫폼·버전이 일치하지 않거나 현재보다 오래되었습니다.";
constexpr const char* kNotesTooLong = "업데이트 변경 내용이 너무 깁니다.";
constexpr const char* kBadArtifact =
    "업데이트 파일의 공식 주소·이름·크기·해시가 올바르지 않습니다.";
constexpr const char* kFileChanged = "업데이트 파일의 종류나 크기가 달라졌습니다.";
constexpr const char* kGrewWhileChecked = "검사 중 업데이트 파일이 변경되었습니다.";
constexpr const char* kDigestMismatch =
    "업데이트 파일의 SHA-256이 서명된 정보와 다릅니다. 파일을 적용하지 않았습니다.";
constexpr const char* kNotExecutable = "Windows 실행 파일 형식을 확인하지 못했습니다.";
constexpr const char* kNotGuiExecutable = "업데이트는 지원되는 Windows GUI 실행 파일이어야 합니다.";

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdBytes = 8;

// Decoded from 42 bytes: a two-byte algorithm mark, the 8-byte key id and the 32-byte Ed25519 key.
struct PublicKey {
    std::array<unsigned char, kKeyIdBytes> id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// `signature` covers the digest of the document; `global_signature` covers the bytes of
// `signature` followed by the trusted comment.
struct Signature {
    std::string algorithm;  // "ED": prehashed; "Ed": the legacy form
    std::array<unsigned char, kKeyIdBytes> key_id{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

// A minisign file's lines, each ended by a line feed (the last one may lack it). Nothing else is
// tolerated: no carriage returns, no blank lines.
std::optional<std::vector<std::string_view>> file_lines(std::string_view text, std::size_t count) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    auto lines = base::split_at(text, '\n');
    if (lines.size() != count) return std::nullopt;
    for (auto line : lines)
        if (line.find('\r') != std::string_view::npos) return std::nullopt;
    // The lines are views into `text`, so the decoded file must outlive them.
    return lines;
}

// Reads N bytes whatever the size of `from`, so callers must check the decoded length first.
template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& out, std::string_view from) {
    std::memcpy(out.data(), from.data(), N);
}

std::optional<PublicKey> parse_public_key(std::string_view file) {
    auto lines = file_lines(file, 2);
    if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix)) return std::nullopt;
    auto decoded = platform::base64_decode((*lines)[1]);
    if (!decoded || decoded->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES ||
        !decoded->starts_with("Ed"))
        return std::nullopt;
    PublicKey key;
    copy_bytes(key.id, std::string_view(*decoded).substr(2, kKeyIdBytes));
    copy_bytes(key.key, std::string_view(*decoded).substr(2 + kKeyIdBytes));
    return key;
}

// Four lines: untrusted comment, signature, trusted comment, global signature. The second decodes
// to 74 bytes (2 + 8 + 64) and the fourth to 64; the exact sizes are what make the copies below
// stay in bounds.
std::optional<Signature> parse_signature(std::string_view file) {
    auto lines = file_lines(file, 4);
    if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix) ||
        !(*lines)[2].starts_with(kTrustedPrefix))
        return std::nullopt;
    auto decoded = platform::base64_decode((*lines)[1]);
    if (!decoded || decoded->size() != 2 + kKeyIdBytes + crypto_sign_BYTES) return std::nullopt;
    auto global = platform::base64_decode((*lines)[3]);
    if (!global || global->size() != crypto_sign_BYTES) return std::nullopt;
    Signature sig;
    sig.algorithm = decoded->substr(0, 2);
    // The legacy "Ed" form counts as well formed here and is turned down in signature_holds, so it
    // is reported as not verified rather than malformed.
    if (sig.algorithm != "ED" && sig.algorithm != "Ed") return std::nullopt;
    copy_bytes(sig.key_id, std::string_view(*decoded).substr(2, kKeyIdBytes));
    copy_bytes(sig.signature, std::string_view(*decoded).substr(2 + kKeyIdBytes));
    sig.trusted_comment = std::string((*lines)[2].substr(kTrustedPrefix.size()));
    copy_bytes(sig.global_signature, *global);
    return sig;
}

// True when both signatures hold under `key`. A differing key id ends the check before any
// cryptography runs.
bool signature_holds(const PublicKey& key, const Signature& sig, std::string_view document) {
    if (sig.algorithm != "ED" || sig.key_id != key.id) return false;
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0) return false;
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    // The prehashed form signs the unkeyed 64-byte BLAKE2b digest, not the document itself.
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(document.data()), document.size(),
                       nullptr, 0);
    if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                    key.key.data()) != 0)
        return false;
    // The trusted comment is signed together with the signature.
    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    // The comment is joined without its "trusted comment: " prefix and without a line feed; any
    // other byte here would make the global signature fail.
    global += sig.trusted_comment;
    return crypto_sign_verify_detached(sig.global_signature.data(),
                                       reinterpret_cast<const unsigned char*>(global.data()),
                                       global.size(), key.key.data()) == 0;
}

// The digest is later compared as plain text, so upper-case digits are refused here.
bool lower_hex_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Rebuilds the name and address from the version and demands exact equality. Version 1.4.0 with
// suffix "windows-x64.exe" must be named "Varuno-1.4.0-windows-x64.exe" and lie under `prefix` +
// "v1.4.0/". The size must be from 512 bytes to kPackageLimit, both included.
Status check_artifact(const Artifact& artifact, std::string_view prefix, std::string_view version,
                      std::string_view suffix) {
    const std::string name = "Varuno-" + std::string(version) + "-" + std::string(suffix);
    const std::string url = std::string(prefix) + "v" + std::string(version) + "/" + name;
    if (artifact.name != name || artifact.url != url || artifact.bytes < 512 ||
        artifact.bytes > kPackageLimit || !lower_hex_digest(artifact.sha256))
        return fail(kBadArtifact);
    return {};
}

// Executable headers are little-endian: the bytes 64 86 give 0x8664.
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p) {
    // Each byte is widened before its shift, since a high byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Fills `count` bytes or fails. pread may return fewer bytes than asked, hence the loop, and it
// leaves the descriptor's own position alone.
Status read_exact_at(int fd, unsigned char* out, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd, out + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail_os();
        }
        // The file ended before the header was complete.
        if (got == 0) return fail(kNotExecutable);
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace

Result<Manifest> verify_signed_notice_with_key(std::string_view key, std::string_view document,
                                               std::string_view signature, std::string_view current,
                                               std::string_view expected) {
    // Sizes are checked before any decoding, so oversized input costs no further work.
    if (document.size() > kNoticeLimit || signature.size() > kSignatureLimit)
        return fail(kTooLarge);
    auto key_file = platform::base64_decode(base::trim_white_space(key));
    if (!key_file || key_file->empty() || !base::is_valid_utf8(*key_file))
        return fail(kKeyUnreadable);
    // Base64 occurs twice: the argument encodes a whole minisign file, whose own lines hold Base64
    // again.
    auto signature_file = platform::base64_decode(base::trim_white_space(signature));
    if (!signature_file || !base::is_valid_utf8(*signature_file)) return fail(kSignatureUnreadable);
    auto public_key = parse_public_key(*key_file);
    if (!public_key) return fail(kKeyMalformed);
    auto parsed = parse_signature(*signature_file);
    if (!parsed) return fail(kSignatureMalformed);
    if (!signature_holds(*public_key, *parsed, document)) return fail(kNotVerified);
    // Parsing comes after the signature check, so unsigned bytes do not reach the manifest reader.
    auto manifest = record::read<Manifest>(document);
    // The first byte must be the opening brace; even leading white space is refused.
    if (!manifest || !document.starts_with('{')) return fail(kBadManifest);
    VARUNO_CHECK(check_signed_manifest(*manifest, current, expected));
    return std::move(*manifest);
}

Result<Manifest> verify_signed_notice(std::string_view document, std::string_view signature,
                                      std::string_view current, std::string_view expected) {
    return verify_signed_notice_with_key(update_signing_key(), document, signature, current,
                                         expected);
}

// Accepts a plain release strictly newer than `current`, without pre-release or build parts. With
// `current` 1.4.0, a manifest for 1.4.0 fails and one for 1.4.1 passes if `expected` is "1.4.1"
// too. A version that cannot be parsed returns parse_version's own failure.
Status check_signed_manifest(const Manifest& manifest, std::string_view current,
                             std::string_view expected) {
    VARUNO_TRY(version, parse_version(manifest.version));
    VARUNO_TRY(own, parse_version(current));
    // parse_version drops a leading "v"; the byte-for-byte match with `expected` keeps it out.
    if (manifest.schema != 1 || manifest.app_id != kManifestAppId ||
        manifest.target != kManifestTarget || !version.pre.empty() || !version.build.empty() ||
        manifest.version != expected || compare_versions(version, own) <= 0)
        return fail(kWrongRelease);
    // The limit counts characters, not bytes: 16,000 Korean syllables pass although they take
    // 48,000 bytes.
    if (base::scalar_count(manifest.notes) > 16'000) return fail(kNotesTooLong);
    // The portable file's address picks the base for both artifacts, so a manifest that spreads
    // them over the two repositories is refused.
    const std::string_view prefix =
        manifest.portable.url.starts_with(kReleasesRepositoryDownloadBase)
            ? kReleasesRepositoryDownloadBase
            : kReleaseDownloadBase;
    VARUNO_CHECK(check_artifact(manifest.portable, prefix, manifest.version, "windows-x64.exe"));
    return check_artifact(manifest.installer, prefix, manifest.version, "windows-x64-setup.exe");
}

// The path is opened once, and the digest and header checks both read through that descriptor.
Status verify_package_file(const std::filesystem::path& path, const Artifact& artifact,
                           bool x64_required) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the regular-file test even when its
    // target would fit.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kPackageLimit ||
        static_cast<std::uint64_t>(st.st_size) != artifact.bytes)
        return fail(kFileChanged);
    // O_NOFOLLOW makes the open fail if a link has taken the file's place since lstat.
    VARUNO_TRY(fd, platform::open_file(path, O_RDONLY | O_NOFOLLOW));
    platform::Hasher hasher(platform::HashKind::sha256);
    std::uint64_t count = 0;
    std::vector<char> buffer(65'536);
    VARUNO_CHECK(platform::read_chunks(fd.get(), buffer, [&](std::string_view chunk) -> Status {
        count += chunk.size();
        // Stops as soon as the file outgrows its signed size instead of hashing on to its end.
        if (count > artifact.bytes) return fail(kGrewWhileChecked);
        hasher.update(chunk);
        return {};
    }));
    // A file that became shorter is caught here by the count.
    if (count != artifact.bytes || hasher.finish_hex() != artifact.sha256)
        return fail(kDigestMismatch);

    std::array<unsigned char, 64> dos{};
    VARUNO_CHECK(read_exact_at(fd.get(), dos.data(), dos.size(), 0));
    const std::uint64_t size = artifact.bytes;
    // The last offset at which a 96-byte header still fits: 416 for a 512-byte file. Below 96
    // bytes it becomes 0 instead of wrapping around, and the lower bound of 64 then refuses every
    // offset.
    const std::uint64_t last = size < 96 ? 0 : size - 96;
    // The DOS header keeps the offset of the PE header in its last four bytes.
    const std::uint32_t pe_at = le32(dos.data() + 60);
    if (dos[0] != 'M' || dos[1] != 'Z' || pe_at < 64 || pe_at > last) return fail(kNotExecutable);
    // These 96 bytes hold the 4-byte signature, the 20-byte file header and the first 72 bytes of
    // the optional header, which reach past the subsystem field at 24 + 68 = 92.
    std::array<unsigned char, 96> pe{};
    VARUNO_CHECK(read_exact_at(fd.get(), pe.data(), pe.size(), static_cast<off_t>(pe_at)));
    const std::uint16_t machine = le16(pe.data() + 4);
    const std::uint16_t optional_size = le16(pe.data() + 20);
    const std::uint16_t characteristics = le16(pe.data() + 22);
    const std::uint16_t magic = le16(pe.data() + 24);
    const std::uint16_t subsystem = le16(pe.data() + 92);
    const bool x64 = machine == 0x8664;
    // 32-bit x86 passes only when the caller does not insist on x64.
    const bool machine_ok = x64 || (!x64_required && machine == 0x14C);
    // Requires the GUI subsystem (2) and the executable-image flag (0x0002), and refuses a DLL
    // (0x2000). The magic must agree with the machine: 0x20B for x64, 0x10B for 32-bit. An
    // optional header under 72 bytes would not cover the fields read above.
    if (std::memcmp(pe.data(), "PE\0\0", 4) != 0 || subsystem != 2 || !machine_ok ||
        !(characteristics & 0x0002) || (characteristics & 0x2000) ||
        magic != (x64 ? 0x20B : 0x10B) || optional_size < 72)
        return fail(kNotGuiExecutable);
    return {};
}

}  // namespace varuno::updates
