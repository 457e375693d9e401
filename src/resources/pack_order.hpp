#pragma once
// The resource-pack order in the game's options.txt: the one "resourcePacks:" line read with a
// revision of everything it depends on, and replaced without touching any other byte of the
// file. options.txt belongs to the game, so the write keeps a backup, re-reads the file right
// before replacing it and replaces it atomically.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "resources/resource_folder.hpp"
#include "storage/database.hpp"

namespace varuno::resources {

inline constexpr std::string_view kOptionsFile = "options.txt";
inline constexpr std::string_view kOptionsBackup = "options.txt.varuno-packs.bak";
inline constexpr std::string_view kPackWritePrefix = ".va-packs-";
inline constexpr std::string_view kPackWriteSuffix = ".tmp";
inline constexpr std::string_view kPacksKey = "resourcePacks:";
inline constexpr std::size_t kMaxOptionsBytes = 1'048'576;
inline constexpr std::size_t kMaxPackIds = 256;
inline constexpr std::size_t kMaxPackIdBytes = 256;

namespace sentence {
inline constexpr std::string_view confirm_order = "순서를 확인한 뒤 적용해 주세요.";
inline constexpr std::string_view no_options =
    "게임 안에서 리소스팩 설정을 저장한 뒤 종료해 주세요.";
inline constexpr std::string_view options_not_plain = "1 MiB 이하의 일반 options.txt만 지원합니다.";
inline constexpr std::string_view options_unreadable = "options.txt 형식을 확인할 수 없습니다.";
inline constexpr std::string_view no_packs_line = "게임에서 리소스팩 설정을 먼저 저장해 주세요.";
inline constexpr std::string_view duplicate_packs_line =
    "resourcePacks 항목이 중복되었습니다. 게임에서 다시 저장해 주세요.";
inline constexpr std::string_view packs_line_malformed = "리소스팩 설정 형식을 읽지 못했습니다.";
inline constexpr std::string_view too_many_packs = "리소스팩을 최대 256개까지 지원합니다.";
inline constexpr std::string_view bad_pack_id = "중복되거나 잘못된 리소스팩 ID입니다.";
inline constexpr std::string_view pack_form_mismatch = "게임 버전과 리소스팩 형식이 다릅니다.";
// {} the ZIP's name.
inline constexpr std::string_view zip_not_available =
    "사용 가능한 ZIP이 없습니다: {}. 설치 목록에서 파일을 확인해 주세요.";
inline constexpr std::string_view order_stale =
    "설정 또는 파일 목록이 달라졌거나 적용할 변경 사항이 없습니다. 다시 확인해 주세요.";
inline constexpr std::string_view base_entries_differ =
    "기본 팩·모드·폴더 구성이 다릅니다. 게임에서 확인한 뒤 다시 저장해 주세요.";
inline constexpr std::string_view order_not_saved = "리소스팩 순서를 안전하게 저장하지 못했습니다.";
inline constexpr std::string_view options_changed_outside =
    "다른 앱이 옵션을 변경했습니다. 다시 확인해 주세요.";
inline constexpr std::string_view options_write_protected =
    "설정 파일 또는 백업이 쓰기 금지 상태입니다.";
}  // namespace sentence

// The answer of a read: the ids as stored, the revision, and the ZIP entries that name no
// enabled ZIP any more (switched off or gone since the game saved them); an apply may drop them.
struct ResourceOrder {
    std::vector<std::string> order;
    std::string revision;
    std::vector<std::string> unavailable;

    static constexpr std::string_view record_name = "ResourceOrder";
    static constexpr auto fields() {
        return std::make_tuple(record::field("order", &ResourceOrder::order),
                               record::field("revision", &ResourceOrder::revision),
                               record::field("unavailable", &ResourceOrder::unavailable));
    }
};

struct PackOrderState {
    std::vector<std::string> ids;
    std::string revision;
    std::string text;
    std::vector<std::string> enabled;
    bool before_1_13 = false;
    std::vector<std::string> base_entries;
    std::vector<std::string> unavailable;
};

// The game names ZIPs without "file/" before 1.13: version "1.<n>" with n below 13.
bool is_before_1_13(std::string_view version);

// options.txt of the game folder: a regular file of at most 1 MiB, UTF-8 without NUL.
Result<std::string> read_options_file(const std::filesystem::path& game_dir);
// The ids of the one "resourcePacks:" line.
Result<std::vector<std::string>> parse_resource_packs_line(std::string_view text);

struct PackCheck {
    std::vector<std::string> base_entries;  // in order
    std::vector<std::string> unavailable;   // ZIP ids naming no enabled ZIP (lenient only)
};
// The ids' base entries. Every ZIP id must name an enabled ZIP, unless `lenient`, which reports
// such ids instead.
Result<PackCheck> validate_pack_order(const std::vector<std::string>& ids,
                                      const std::vector<std::string>& enabled, bool before_1_13,
                                      bool lenient = false);

// The text with the value of every "resourcePacks:" line replaced; each line keeps its ending.
std::string resource_packs_line(std::string_view text, std::string_view value);

// Replaces folder/name by `content` through a fresh temporary file, refusing a target that is no
// regular file or has no write bit.
Status write_pack_file(const std::filesystem::path& folder, std::string_view name,
                       std::string_view content);

// Writes the ids into options.txt, which must still hold `expected` byte for byte.
Status write_pack_order(const std::filesystem::path& game_dir, std::string_view expected,
                        const std::vector<std::string>& ids, const StepHook& at_step = {});

// The state of the instance's order; the caller holds the change lock and found storage idle.
Result<PackOrderState> read_pack_order_state(const storage::StoragePaths& paths,
                                             std::string_view instance_id);

// Applies `order` when the revision still holds and it changes something; the caller holds the
// change lock and found storage idle.
Status apply_pack_order(const storage::StoragePaths& paths, std::string_view instance_id,
                        std::string_view revision, const std::vector<std::string>& order,
                        const StepHook& at_step = {});

}  // namespace varuno::resources
