#include "loaders/optifine_import.hpp"

#include <system_error>

#include "base/text.hpp"
#include "loaders/installer/forge_installer.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::loaders {

Result<LoaderVersion> import_optifine_installer(const std::filesystem::path& data_root,
                                                const std::filesystem::path& chosen) {
    std::error_code ec;
    const auto status = std::filesystem::status(chosen, ec);
    if (ec) return fail_os(ec.value());
    if (!std::filesystem::is_regular_file(status) || std::filesystem::file_size(chosen, ec) > kOptifineInstallerLimit ||
        ec)
        return fail(std::string(message::optifine_choose_jar));
    VARUNO_TRY(bytes, platform::read_whole_file(chosen, kOptifineInstallerLimit, message::optifine_choose_jar));

    VARUNO_TRY(archive, open_installer_bytes(bytes));
    zip_file_t* entry = zip_fopen(archive.get(), "optifine/Installer.class", 0);
    if (entry) zip_fclose(entry);
    if (!entry) return fail(std::string(message::optifine_not_installer));

    platform::Hasher hasher(platform::HashKind::sha256);
    hasher.update(bytes);
    const std::string hash = hasher.finish_hex();
    VARUNO_TRY(target, platform::resolve_safe_path(data_root, "libraries/optifine/imports/" + hash + ".jar"));
    VARUNO_CHECK(platform::create_folders(target.parent_path()));
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
        VARUNO_CHECK(platform::write_file_atomic(target, bytes));
    return LoaderVersion{hash, base::decode_output_line(chosen.filename().string()), true};
}

}  // namespace varuno::loaders
