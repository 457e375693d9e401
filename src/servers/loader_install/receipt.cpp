#include "servers/loader_install/receipt.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::servers::loader_install {

namespace {

// Lines and the tokens on them alike: a token never spans a line end.
constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";
constexpr std::array<std::string_view, 5> kRefusedStarts = {"@", "-javaagent", "-agent", "-Xmx",
                                                            "-Xms"};

Status check_token(std::string_view token) {
    const bool refused_start =
        std::any_of(kRefusedStarts.begin(), kRefusedStarts.end(),
                    [token](std::string_view s) { return token.starts_with(s); });
    if (token.find_first_of("\"'\\") != std::string_view::npos || refused_start)
        return fail(std::string(sentence::args_token));
    if (token.find("../") != std::string_view::npos || token.find("://") != std::string_view::npos)
        return fail(std::string(sentence::args_path));
    return {};
}

bool followed_by(const std::vector<std::string>& tokens, std::string_view option,
                 std::initializer_list<std::string_view> values) {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i] == option &&
            std::find(values.begin(), values.end(), tokens[i + 1]) != values.end())
            return true;
    return false;
}

}  // namespace

std::string shim_jar_name(std::string_view pin) {
    return fmt::format("forge-{}-shim.jar", pin);
}

std::string loader_args_file_path(std::string_view kind, std::string_view pin) {
    const std::string_view group = kind == "forge" ? "net/minecraftforge" : "net/neoforged";
    return fmt::format("libraries/{}/{}/{}/{}_args.txt", group, kind, pin, "unix");
}

Result<std::vector<std::string>> validate_server_args(std::string_view text, std::string_view kind,
                                                      std::string_view game, std::string_view pin) {
    if (text.size() > kArgsFileLimit || std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 128;
        }))
        return fail(std::string(sentence::args_size));
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(kWhiteSpace, at)) != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(kWhiteSpace, at), text.size());
        const std::string_view token = text.substr(at, end - at);
        VARUNO_CHECK(check_token(token));
        tokens.emplace_back(token);
        at = end;
    }
    if (tokens.empty() || tokens.size() > kArgsTokensLimit)
        return fail(std::string(sentence::args_count));
    if (auto jar = std::find(tokens.begin(), tokens.end(), "-jar"); jar != tokens.end()) {
        if (kind != "forge" || jar + 1 == tokens.end() || *(jar + 1) != shim_jar_name(pin))
            return fail(std::string(sentence::args_jar));
    } else if (std::find(tokens.begin(), tokens.end(), kBootstrapMainClass) == tokens.end() ||
               !followed_by(tokens, "--launchTarget", {"forgeserver", "neoforgeserver"}) ||
               !followed_by(tokens, "--fml.mcVersion", {game})) {
        return fail(std::string(sentence::args_target));
    }
    tokens.emplace_back("nogui");
    return tokens;
}

Result<std::optional<Receipt>> read_receipt(const std::filesystem::path& server_folder) {
    const std::filesystem::path path = server_folder / kReceiptFile;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<Receipt>{};
        return fail_os();
    }
    if (static_cast<std::uint64_t>(st.st_size) > kReceiptLimit)
        return fail(std::string(sentence::receipt_size));
    VARUNO_TRY(text, platform::read_whole_file(path, kReceiptLimit, sentence::receipt_size));
    VARUNO_TRY(receipt, record::read<Receipt>(text));
    return std::optional<Receipt>(std::move(receipt));
}

Result<std::vector<std::string>> verify_server_loader(const Receipt& receipt,
                                                      const LocalServer& server,
                                                      const std::filesystem::path& base) {
    if (receipt.kind != server.software || receipt.game != server.version ||
        !server.software_version || receipt.pin != *server.software_version)
        return fail(std::string(sentence::receipt_mismatch));
    if (receipt.files.empty() || receipt.files.size() > kReceiptFilesLimit)
        return fail(std::string(sentence::receipt_files));
    const std::string args_path = loader_args_file_path(server.software, *server.software_version);
    const std::string shim = shim_jar_name(*server.software_version);
    std::set<std::string, std::less<>> seen;
    for (const FileHash& file : receipt.files) {
        if (!file.path.starts_with("libraries/") && file.path != shim)
            return fail(std::string(sentence::receipt_path));
        if (file.bytes < 1 || file.bytes > kInstalledFileLimit || !seen.insert(file.path).second)
            return fail(std::string(sentence::receipt_repeat_or_size));
        VARUNO_TRY(path, platform::resolve_safe_path(base, file.path));
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return fail_os();
        const std::string changed = fmt::format("{}{}", sentence::file_changed, file.path);
        if (static_cast<std::uint64_t>(st.st_size) != file.bytes) return fail(changed);
        VARUNO_TRY(digest, platform::hash_file_hex(platform::HashKind::sha256, path));
        if (digest != file.sha256) return fail(changed);
    }
    if (!seen.contains(args_path)) return fail(std::string(sentence::args_unrecorded));
    VARUNO_TRY(path, platform::resolve_safe_path(base, args_path));
    VARUNO_TRY(text, platform::read_whole_file(path, kArgsFileLimit + 1, sentence::args_size));
    VARUNO_TRY(args, validate_server_args(text, server.software, server.version,
                                          *server.software_version));
    if (args != receipt.args) return fail(std::string(sentence::args_changed));
    return args;
}

}  // namespace varuno::servers::loader_install
