#include "mods/packs/pack_compare.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "base/ascii.hpp"
#include "mods/mods_folder.hpp"
#include "mods/packs/pack_config.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods::packs {

namespace {

Failure sentence(std::string_view text) {
    return Failure(std::string(text));
}

bool same_time(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

Result<HashedMod> hash_one(const std::filesystem::path& folder, const Installed& entry,
                           std::span<char> buffer) {
    VARUNO_TRY(path, platform::resolve_safe_path(folder, entry.file_name));
    VARUNO_TRY(file, platform::open_file(path, O_RDONLY | O_CLOEXEC));
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return fail_os();
    if (!S_ISREG(opened.st_mode) || static_cast<std::uint64_t>(opened.st_size) != entry.bytes)
        return fail(sentence(message::compared_file_replaced));
    platform::Hasher sha1(platform::HashKind::sha1);
    platform::Hasher sha512(platform::HashKind::sha512);
    std::uint64_t read = 0;
    VARUNO_CHECK(platform::read_chunks(file.get(), buffer, [&](std::string_view block) -> Status {
        read += block.size();
        if (read > entry.bytes) return fail(sentence(message::compared_file_grew));
        sha1.update(block);
        sha512.update(block);
        return {};
    }));
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0) return fail_os();
    if (read != static_cast<std::uint64_t>(opened.st_size) ||
        read != static_cast<std::uint64_t>(now.st_size) || !same_time(now, opened))
        return fail(sentence(message::compared_file_changed));
    return HashedMod{entry.file_name,   entry.title,        entry.enabled, read,
                     sha1.finish_hex(), sha512.finish_hex()};
}

bool hash_equal(const std::map<std::string, std::string>& hashes, std::string_view key,
                std::string_view local) {
    const auto found = hashes.find(std::string(key));
    return found != hashes.end() && base::ascii_iequal(found->second, local);
}

}  // namespace

Result<std::vector<HashedMod>> hash_instance_mods(const std::filesystem::path& mods_folder) {
    VARUNO_TRY(entries, scan_mods_folder(mods_folder));
    if (entries.size() > kMaxComparedMods) return fail(sentence(message::too_many_compared));
    std::vector<char> buffer(kCompareBlock);
    std::vector<HashedMod> hashed;
    hashed.reserve(entries.size());
    std::uint64_t total = 0;
    for (const Installed& entry : entries) {
        if (entry.bytes > std::numeric_limits<std::uint64_t>::max() - total)
            return fail(sentence(message::compared_total_overflow));
        total += entry.bytes;
        if (total > kMaxComparedTotalBytes || entry.bytes > kMaxComparedModBytes)
            return fail(sentence(message::compared_too_large));
        VARUNO_TRY(mod, hash_one(mods_folder, entry, buffer));
        hashed.push_back(std::move(mod));
    }
    std::ranges::stable_sort(hashed, {}, &HashedMod::file_name);
    return hashed;
}

std::string mods_digest(const std::vector<HashedMod>& mods) {
    std::string text;
    record::write(mods, text);
    return platform::digest_hex(platform::HashKind::sha256, text);
}

bool matches_pack_file(const PackFile& file, const HashedMod& mod) {
    return mod.bytes == file.file_size && hash_equal(file.hashes, "sha1", mod.sha1) &&
           hash_equal(file.hashes, "sha512", mod.sha512);
}

Result<Classified> classify_pack_files(const Index& index, const std::vector<std::string>& required,
                                       const std::vector<std::string>& optional,
                                       const std::vector<HashedMod>& mods) {
    constexpr std::string_view prefix = "mods/";
    const auto selected = [&](const std::string& path) {
        return std::ranges::find(required, path) != required.end() ||
               std::ranges::find(optional, path) != optional.end();
    };
    Classified out;
    std::unordered_set<std::string> claimed;
    const auto named = [&](std::string_view name) -> const HashedMod* {
        for (const HashedMod& mod : mods)
            if (base::ascii_iequal(mod.file_name, name)) return &mod;
        return nullptr;
    };
    for (const PackFile& file : index.files) {
        if (!selected(file.path)) continue;
        if (!file.path.starts_with(prefix)) return fail(sentence(message::compared_path_outside));
        const std::string name = file.path.substr(prefix.size());
        const HashedMod* exact = named(name);
        const HashedMod* disabled = named(name + ".disabled");
        const HashedMod* local = nullptr;
        std::string status;
        if (exact) {
            local = exact;
            status = matches_pack_file(file, *exact) ? "matched" : "different";
        } else if (disabled) {
            local = disabled;
            status = matches_pack_file(file, *disabled) ? "disabled" : "different";
        } else {
            for (const HashedMod& mod : mods)
                if (mod.enabled && !claimed.contains(mod.file_name) &&
                    matches_pack_file(file, mod)) {
                    local = &mod;
                    break;
                }
            status = local ? "renamed" : "missing";
        }
        if (status == "missing" || status == "different")
            out.download_bytes =
                file.file_size > std::numeric_limits<std::uint64_t>::max() - out.download_bytes
                    ? std::numeric_limits<std::uint64_t>::max()
                    : out.download_bytes + file.file_size;
        std::optional<std::string> local_file;
        if (local) {
            claimed.insert(local->file_name);
            local_file = local->file_name;
        }
        out.items.push_back({file.path, std::move(status), std::move(local_file), file.file_size});
    }
    for (const HashedMod& mod : mods)
        if (!claimed.contains(mod.file_name))
            out.extra.push_back({mod.file_name, mod.title, mod.enabled, mod.bytes});
    return out;
}

std::vector<std::string> comparison_warnings(bool environment_matches, std::size_t skipped) {
    std::vector<std::string> warnings = {
        "파일명으로 모드 프로젝트나 버전을 추정하지 않습니다. 버전·의존성·충돌은 공식 배포 정보 "
        "검토에서 확인해야 합니다.",
        "팩에 없는 파일도 편의 모드나 추가 의존성일 수 있습니다. 이 비교는 파일을 변경·삭제하지 "
        "않습니다.",
        "표시 용량은 누락·내용 차이 파일의 참조 크기 합계입니다. 추가 의존성·캐시 재사용을 반영한 "
        "최종 다운로드는 다를 수 있습니다."};
    if (!environment_matches)
        warnings.emplace_back(
            "Minecraft 또는 로더 버전이 다릅니다. 같은 버전의 분리 인스턴스가 필요하며 자동으로 "
            "바꾸지 않습니다.");
    if (skipped > 0)
        warnings.push_back("클라이언트에서 지원하지 않는 " + std::to_string(skipped) +
                           "개 파일은 비교 대상에서 제외했습니다.");
    return warnings;
}

void store_comparison(std::map<std::string, PackComparison>& store, PackComparison comparison,
                      std::int64_t now) {
    std::erase_if(store, [now](const auto& entry) {
        return entry.second.created <= now - kComparisonLifetimeSeconds;
    });
    if (store.size() >= kComparisonCapacity) store.clear();
    std::string id = comparison.id;
    store.insert_or_assign(std::move(id), std::move(comparison));
}

Status verify_mods_for_backup(const std::filesystem::path& game_dir,
                              const PackComparison& comparison) {
    VARUNO_TRY(folder, platform::resolve_safe_path(game_dir, kModsFolderName));
    VARUNO_TRY(mods, hash_instance_mods(folder));
    if (mods_digest(mods) != comparison.mods_digest)
        return fail(sentence(message::backup_mods_changed));
    return check_pack_file_changes(game_dir, comparison.configuration);
}

}  // namespace varuno::mods::packs
