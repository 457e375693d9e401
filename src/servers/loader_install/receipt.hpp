#pragma once
// What a Forge or NeoForge server is started with: the install record "loader-install.json" of
// the server folder (the loader it is for, the launch arguments and every installed file with
// its digest), the check of the installer's arguments file, and the proof that a record still
// matches its server and the files on disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "servers/server_record.hpp"

namespace varuno::servers::loader_install {

inline constexpr std::string_view kReceiptFile = "loader-install.json";
inline constexpr std::size_t kReceiptLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kArgsFileLimit = 65'536;
inline constexpr std::size_t kArgsTokensLimit = 256;
inline constexpr std::size_t kReceiptFilesLimit = 4096;
inline constexpr std::uint64_t kInstalledFileLimit = 1024ull * 1024 * 1024;
inline constexpr std::string_view kBootstrapMainClass =
    "cpw.mods.bootstraplauncher.BootstrapLauncher";

namespace sentence {
inline constexpr std::string_view args_size = "서버 실행 인자 크기/형식 오류";
inline constexpr std::string_view args_token = "지원하지 않는 서버 실행 인자 형식";
inline constexpr std::string_view args_path = "서버 실행 인자 경로 오류";
inline constexpr std::string_view args_count = "서버 실행 인자 누락/개수 초과";
inline constexpr std::string_view args_jar = "서버 실행 JAR이 선택한 Forge와 일치하지 않습니다.";
inline constexpr std::string_view args_target = "공식 서버 실행 대상을 확인할 수 없습니다.";
inline constexpr std::string_view receipt_mismatch = "서버 로더 설치 기록이 일치하지 않습니다.";
inline constexpr std::string_view receipt_files = "서버 로더 설치 기록 오류";
inline constexpr std::string_view receipt_path = "서버 로더 기록 경로 오류";
inline constexpr std::string_view receipt_repeat_or_size = "서버 로더 기록 중복/크기 오류";
inline constexpr std::string_view file_changed =
    "서버 로더 파일이 없거나 변경되었습니다. 원본을 보존하고 새 테스트 서버에 다시 설치해 주세요: ";
inline constexpr std::string_view args_unrecorded = "서버 실행 인자 검증 기록 누락";
inline constexpr std::string_view args_changed = "서버 실행 인자가 설치 기록과 다릅니다.";
inline constexpr std::string_view receipt_size = "서버 설치 기록 크기 초과";
}  // namespace sentence

struct FileHash {
    std::string path;  // relative to the server folder, "/" separators
    std::string sha256;
    std::uint64_t bytes = 0;

    bool operator==(const FileHash&) const = default;

    static constexpr std::string_view record_name = "FileHash";
    static constexpr auto fields() {
        return std::make_tuple(record::field("path", &FileHash::path),
                               record::field("sha256", &FileHash::sha256),
                               record::field("bytes", &FileHash::bytes));
    }
};

struct Receipt {
    std::string kind;
    std::string game;
    std::string pin;
    std::vector<std::string> args;
    std::vector<FileHash> files;

    bool operator==(const Receipt&) const = default;

    static constexpr std::string_view record_name = "Receipt";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("kind", &Receipt::kind), record::field("game", &Receipt::game),
            record::field("pin", &Receipt::pin), record::field("args", &Receipt::args),
            record::field("files", &Receipt::files));
    }
};

// "forge-<pin>-shim.jar", the one recorded file outside libraries/.
std::string shim_jar_name(std::string_view pin);
// libraries/<group>/<kind>/<pin>/unix_args.txt, relative to the server folder.
std::string loader_args_file_path(std::string_view kind, std::string_view pin);

// The installer's arguments file as launch arguments ending with "nogui": plain tokens only,
// nothing that loads outside code, sets the memory, leaves the folder or starts another target.
Result<std::vector<std::string>> validate_server_args(std::string_view text, std::string_view kind,
                                                      std::string_view game, std::string_view pin);

// The record of the server folder; none when there is none.
Result<std::optional<Receipt>> read_receipt(const std::filesystem::path& server_folder);

// The launch arguments, when the record is this server's and every recorded file under `base`
// (the server folder or an install's working folder) is still exactly what was recorded. Reads
// and hashes files: run it on the blocking pool.
Result<std::vector<std::string>> verify_server_loader(const Receipt& receipt,
                                                      const LocalServer& server,
                                                      const std::filesystem::path& base);

}  // namespace varuno::servers::loader_install
