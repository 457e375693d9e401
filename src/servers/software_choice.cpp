/*
 * Keeps a server's confirmed choice as two files, the JSON body and its SHA-256 in hex, and gives
 * it back only while both agree and the choice fits the server record. The body is written before
 * the checksum, so a store interrupted between them leaves a pair that loading refuses.
 */
#include "servers/software_choice.hpp"

#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "storage/file_walk.hpp"

namespace varuno::servers {

namespace {

// Also the read limit of the checksum file, which holds the hex digits alone, without a line end.
constexpr std::size_t kSha256Length = 64;
constexpr std::string_view kChecksumSuffix = ".sha256";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::filesystem::path checksum_path(const std::filesystem::path& choice) {
    return choice.parent_path() / (choice.filename().native() + std::string(kChecksumSuffix));
}

std::string temporary_name(std::string_view name) {
    return std::string(name) + std::string(kTemporarySuffix);
}

// Replaced through a fixed temporary name, which the next write removes first.
Status replace(const std::filesystem::path& target, std::string_view content) {
    return platform::write_file_atomic(target, content, temporary_name(target.filename().native()));
}

std::optional<std::string> stored_text(const std::filesystem::path& path, std::size_t limit) {
    auto text = platform::read_whole_file(path, limit, sentence::no_stored_choice);
    // The reason for a failed read is dropped: storing then writes the file anew, and loading
    // gives its one general failure.
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

Status store_software_choice(const std::filesystem::path& folder, const SoftwareChoice& choice) {
    const std::filesystem::path target = folder / kSoftwareChoiceName;
    const std::string body = record::write(choice);
    const std::string sha256 = platform::digest_hex(platform::HashKind::sha256, body);
    // An empty optional never equals a text, so a missing file leads to a write. Both files are
    // compared, so a body left without its checksum is completed by the next store.
    if (stored_text(checksum_path(target), kSha256Length) == sha256 &&
        stored_text(target, kSoftwareChoiceLimit) == body)
        return {};
    VARUNO_CHECK(replace(target, body));
    return replace(checksum_path(target), sha256);
}

Result<SoftwareChoice> load_software_choice(const std::filesystem::path& folder,
                                            const LocalServer& server) {
    const std::filesystem::path target = folder / kSoftwareChoiceName;
    const auto sha256 = stored_text(checksum_path(target), kSha256Length);
    const auto body = stored_text(target, kSoftwareChoiceLimit);
    if (!sha256 || !body || platform::digest_hex(platform::HashKind::sha256, *body) != *sha256)
        return fail(std::string(sentence::no_stored_choice));
    auto choice = record::read<SoftwareChoice>(*body);
    // An intact choice made before the server's kind, version or build was changed is refused
    // here.
    if (!choice || choice->software != server.software || choice->version != server.version ||
        choice->build != server.software_version.value_or(""))
        return fail(std::string(sentence::no_stored_choice));
    return std::move(*choice);
}

std::vector<std::filesystem::path> software_choice_leftovers(const std::filesystem::path& servers) {
    const std::string choice(kSoftwareChoiceName);
    return storage::named_files_in_folders(servers, [&](std::string_view) {
        // These must stay the names replace() writes through: software-choice.json.tmp and
        // software-choice.json.sha256.tmp.
        return std::vector<std::string>{temporary_name(choice),
                                        temporary_name(choice + std::string(kChecksumSuffix))};
    });
}

}  // namespace varuno::servers
