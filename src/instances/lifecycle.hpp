#pragma once
// Creating, changing, cloning and deleting instances: the create and update input with its
// rules, the check of extra JVM arguments, the instance folder instances/<id>, and the way a
// deleted instance leaves: its record written beside its data and the whole folder moved into
// the trash before the row goes. No guard and no lock here; the command layer adds both.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace varuno::instances {

inline constexpr std::string_view kCloneNameSuffix = " 복사본";
inline constexpr std::string_view kTrashedRecordFile = "instance.json";

inline constexpr std::size_t kNameLimit = 80;  // code points, surrounding white space counted
inline constexpr std::size_t kVersionLimit = 120;
inline constexpr std::size_t kLoaderVersionLimit = 140;
inline constexpr std::size_t kNotesLimit = 2000;  // code points
inline constexpr std::uint32_t kMinMemoryMb = 512;
inline constexpr std::uint32_t kMaxMemoryMb = 65536;
inline constexpr std::uint32_t kMinWidth = 640, kMaxWidth = 7680;
inline constexpr std::uint32_t kMinHeight = 360, kMaxHeight = 4320;

inline constexpr std::array<std::string_view, 5> kLoaders = {"vanilla", "fabric", "forge", "neoforge",
                                                             "optifine"};
inline constexpr std::array<std::string_view, 3> kLaunchBehaviors = {"keep", "minimize", "hide"};

namespace sentence {
inline constexpr std::string_view loader_on_custom =
    "가져온 버전에는 실행 구성이 포함되어 있습니다. 추가 로더를 겹쳐 설치하지 마세요.";
inline constexpr std::string_view unsupported_loader = "지원하지 않는 로더입니다.";
inline constexpr std::string_view choose_loader_version = "로더 버전을 선택해 주세요.";
inline constexpr std::string_view display_out_of_range = "화면 또는 실행 설정이 지원 범위를 벗어났습니다.";
inline constexpr std::string_view bad_name = "이름은 1~80자로 입력해 주세요.";
inline constexpr std::string_view bad_version = "올바른 버전을 선택해 주세요.";
inline constexpr std::string_view bad_memory = "메모리는 512~65536 MiB 범위여야 합니다.";
inline constexpr std::string_view bad_jvm_argument =
    "지원하지 않는 JVM 옵션입니다. 메모리는 RAM 설정을 이용해 주세요.";
inline constexpr std::string_view environment_change =
    "데이터 환경 변경은 새 인스턴스 생성에서 선택해 주세요. 기존 월드와 폴더는 유지합니다.";
inline constexpr std::string_view delete_not_confirmed = "삭제 확인이 필요합니다.";
inline constexpr std::string_view shared_by_prefix = "이 환경을 공유 중인 인스턴스가 있습니다: ";
inline constexpr std::string_view shared_by_suffix = ". 공유 인스턴스를 먼저 정리해 주세요.";
}  // namespace sentence

// What create_instance and update_instance receive as `input`.
struct InstanceInput {
    Environment environment;
    std::string loader = default_loader_name();
    std::optional<std::string> loader_version;
    std::string name;
    std::string version;
    std::string java_path;
    std::uint32_t memory_mb = 0;
    std::vector<std::string> jvm_args;
    std::optional<std::string> account_id;
    InstanceDisplay display;

    static constexpr std::string_view record_name = "InstanceInput";
    static constexpr auto fields() {
        return std::make_tuple(record::defaulted("environment", &InstanceInput::environment),
                               record::defaulted("loader", &InstanceInput::loader),
                               record::field("loader_version", &InstanceInput::loader_version),
                               record::field("name", &InstanceInput::name),
                               record::field("version", &InstanceInput::version),
                               record::field("java_path", &InstanceInput::java_path),
                               record::field("memory_mb", &InstanceInput::memory_mb),
                               record::field("jvm_args", &InstanceInput::jvm_args),
                               record::field("account_id", &InstanceInput::account_id),
                               record::defaulted("display", &InstanceInput::display));
    }
};

// The members an input sets, on create and update alike (the name trimmed).
void take_input(Instance& instance, const InstanceInput& input);
// The input that sets a record's own settings and environment again.
InstanceInput input_of(const Instance& instance);

// The first broken rule of the input, in a fixed order.
Status validate_instance_input(const InstanceInput& input);
// Refuses the first argument that sets memory, the class path, an agent or the library path, or
// that is no option at all.
Status check_jvm_argument(const std::vector<std::string>& arguments);

using TimePoint = std::chrono::system_clock::time_point;

// Validates, makes instances/<id> with the game folder and share links, and stores the record.
Result<Instance> create_instance_record(const storage::StoragePaths& paths, const InstanceInput& input,
                                        TimePoint now = std::chrono::system_clock::now());
// Validates and stores the changed record; the environment must stay as it is. No folder is
// touched.
Result<Instance> update_instance_record(const storage::StoragePaths& paths, std::string_view id,
                                        const InstanceInput& input,
                                        TimePoint now = std::chrono::system_clock::now());
// Refuses while other instances take data from it; otherwise removes its share links, writes
// instance.json into its folder, moves the folder to trash/<uuid> and deletes the row, putting
// everything back when the row cannot be deleted.
Status delete_instance_record(const storage::StoragePaths& paths, std::string_view id, bool confirmed);
// A copy under a new id named "<name> 복사본"; an isolated game folder is copied except the
// folders it shares, other environments use the source's folder.
Result<Instance> clone_instance_record(const storage::StoragePaths& paths, std::string_view source_id,
                                       TimePoint now = std::chrono::system_clock::now());

}  // namespace varuno::instances
