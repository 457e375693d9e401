#pragma once
// Launch presets: named sets of memory, Java and game-window settings kept with one instance as
// one JSON array under the settings key "launch-presets:<instance id>". A preset is used for one
// launch (on an in-memory copy of the instance), written into the instance record, or exported
// as a shareable file that carries only its memory and screen settings. No guard and no lock
// here; the command layer adds both.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace varuno::instances::launch_presets {

inline constexpr std::string_view kSettingPrefix = "launch-presets:";
inline constexpr std::size_t kNameLimit = 80;  // code points, after trimming
inline constexpr std::size_t kJavaPathLimit = 32768;  // bytes
inline constexpr std::size_t kJvmArgumentCount = 64;
inline constexpr std::size_t kJvmArgumentLimit = 4096;  // bytes each

inline constexpr std::string_view kFileFormat = "varuno-launch-preset";
inline constexpr int kFileVersion = 1;
inline constexpr std::string_view kSaveDialogTitle = "공유용 실행 프리셋 저장";
inline constexpr std::string_view kProposedFileName = "varuno-launch-preset.json";
inline constexpr std::string_view kFilterName = "JSON";
inline constexpr std::string_view kFilterExtension = "json";

namespace sentence {
inline constexpr std::string_view unreadable_row = "저장된 실행 프리셋을 읽을 수 없습니다.";
inline constexpr std::string_view no_such_preset = "선택한 실행 프리셋이 없거나 삭제되었습니다.";
inline constexpr std::string_view nothing_to_replace = "수정할 실행 프리셋이 없습니다.";
inline constexpr std::string_view nothing_to_remove = "삭제할 실행 프리셋이 없습니다.";
inline constexpr std::string_view bad_name = "프리셋 이름은 1~80자로 입력해 주세요.";
inline constexpr std::string_view bad_screen = "지원하는 화면 크기는 640×360 ~ 7680×4320입니다.";
inline constexpr std::string_view bad_java_path = "올바른 Java 경로를 입력해 주세요.";
inline constexpr std::string_view bad_jvm_arguments = "저장할 JVM 인수가 너무 많거나 깁니다.";
inline constexpr std::string_view not_accepted = "기본 설정 변경을 확인해 주세요.";
inline constexpr std::string_view instance_changed = "인스턴스 설정이 바뀌었습니다. 작업을 다시 열어 주세요.";
}  // namespace sentence

// The settings of a preset; each has its namesake in the instance record.
struct Options {
    std::uint32_t memory_mb = 0;
    std::string java_path;  // empty: the launcher picks the Java runtime
    std::vector<std::string> jvm_args;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool fullscreen = false;

    bool operator==(const Options&) const = default;

    static constexpr std::string_view record_name = "Options";
    static constexpr auto fields() {
        return std::make_tuple(record::field("memory_mb", &Options::memory_mb),
                               record::field("java_path", &Options::java_path),
                               record::field("jvm_args", &Options::jvm_args), record::field("width", &Options::width),
                               record::field("height", &Options::height),
                               record::field("fullscreen", &Options::fullscreen));
    }
};

struct Preset {
    std::string id;  // lower-case UUID; empty in a save request: a new preset
    std::string name;
    Options options;

    bool operator==(const Preset&) const = default;

    static constexpr std::string_view record_name = "Preset";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Preset::id), record::field("name", &Preset::name),
                               record::field("options", &Preset::options));
    }
};

// The first broken range rule of the options, then the JVM argument check of instances.
Status validate_launch_overrides(const Options& options);
// Validates the options and only then writes them over the instance's six matching fields.
Status checked_preset_options(Options options, Instance& instance);

// The instance's presets in list order; none stored is an empty list.
Result<std::vector<Preset>> load_launch_presets(const storage::StoragePaths& paths, std::string_view instance_id);
Result<Preset> select_launch_preset(const storage::StoragePaths& paths, std::string_view instance_id,
                                    std::string_view preset_id);
// Trims and checks the name, validates, then replaces the preset of the same id in place or,
// with an empty id, appends it under a fresh id. The whole list afterwards.
Result<std::vector<Preset>> store_launch_preset(const storage::StoragePaths& paths, std::string_view instance_id,
                                                Preset preset);
Result<std::vector<Preset>> delete_launch_preset(const storage::StoragePaths& paths, std::string_view instance_id,
                                                 std::string_view preset_id);

// Writes the preset's settings into the stored instance when its `updated_at` is still
// `revision`; the instance is stamped `now`.
Status apply_launch_preset_record(const storage::StoragePaths& paths, std::string_view instance_id,
                                  std::string_view preset_id, std::string_view revision,
                                  std::chrono::system_clock::time_point now);

// The shareable file: two-space indented JSON with the keys in byte order, no Java settings.
std::string preset_file_text(const Preset& preset);
// Creates or truncates the chosen file.
Status write_preset_file(const std::filesystem::path& path, const Preset& preset);

}  // namespace varuno::instances::launch_presets
