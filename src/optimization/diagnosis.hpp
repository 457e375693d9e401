#pragma once
// The optimization diagnosis of one instance on this machine: hardware facts, the game
// folder's disk, the launch-argument findings, the graphics values, the game's required Java,
// the installed mods, the shader state, a safe memory cap and the three profiles. Changes
// nothing.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "instances/instance_record.hpp"
#include "java/java_runtime.hpp"
#include "java/probe_cache.hpp"
#include "optimization/settings_files.hpp"
#include "platform/system_info.hpp"
#include "storage/database.hpp"
#include "storage/volume.hpp"

namespace varuno::optimization {

inline constexpr std::uint32_t kMemoryCapCeilingMb = 32768;
inline constexpr std::uint32_t kMemoryCapStepMb = 256;
inline constexpr std::uint64_t kMemoryReserveMb = 1024;
inline constexpr std::size_t kShaderPackNameLimit = 160;
inline constexpr std::size_t kAdapterLimit = 32;

namespace sentence {
inline constexpr const char* unknown = "확인 필요";
inline constexpr const char* java_unchecked =
    "게임 요구 Java와 실행 환경을 확인해야 합니다. 자동 설치·교체하지 않습니다.";
}  // namespace sentence

struct Hardware {
    std::string cpu;
    std::optional<std::uint32_t> physical_cores;
    std::uint32_t logical_cores = 0;
    std::vector<std::string> gpus;
    std::uint64_t total_mb = 0;
    std::uint64_t available_mb = 0;
    std::string os;
    std::optional<storage::DiskSpace> disk;

    static constexpr std::string_view record_name = "Hardware";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("cpu", &Hardware::cpu),
            record::field("physical_cores", &Hardware::physical_cores),
            record::field("logical_cores", &Hardware::logical_cores),
            record::field("gpus", &Hardware::gpus), record::field("total_mb", &Hardware::total_mb),
            record::field("available_mb", &Hardware::available_mb),
            record::field("os", &Hardware::os), record::field("disk", &Hardware::disk));
    }
};

struct ModState {
    std::string name;
    bool enabled = true;

    static constexpr std::string_view record_name = "ModState";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &ModState::name),
                               record::field("enabled", &ModState::enabled));
    }
};

struct OptimizationDiagnosis {
    std::string instance_id;
    std::string instance_revision;
    std::string version;
    std::string loader;
    std::string scanned_at;
    Hardware hardware;
    std::uint32_t current_memory_mb = 0;
    std::optional<std::uint32_t> memory_limit_mb;
    std::optional<std::uint32_t> required_java;
    std::optional<java::JavaRuntime> java;
    std::string java_note;
    std::vector<std::string> jvm_args;
    std::optional<std::vector<ModState>> mods;
    std::string shader;
    std::vector<GraphicsProfile> profiles;
    std::vector<std::string> warnings;
    std::map<std::string, std::string> graphics_values;
    std::string java_path;  // carried to the Java stage, not answered

    static constexpr std::string_view record_name = "OptimizationDiagnosis";
    static constexpr auto fields() {
        using D = OptimizationDiagnosis;
        return std::make_tuple(
            record::field("instance_id", &D::instance_id),
            record::field("instance_revision", &D::instance_revision),
            record::field("version", &D::version), record::field("loader", &D::loader),
            record::field("scanned_at", &D::scanned_at), record::field("hardware", &D::hardware),
            record::field("current_memory_mb", &D::current_memory_mb),
            record::field("memory_limit_mb", &D::memory_limit_mb),
            record::field("required_java", &D::required_java), record::field("java", &D::java),
            record::field("java_note", &D::java_note), record::field("jvm_args", &D::jvm_args),
            record::field("mods", &D::mods), record::field("shader", &D::shader),
            record::field("profiles", &D::profiles), record::field("warnings", &D::warnings),
            record::field("graphics_values", &D::graphics_values));
    }
};

// The machine as the system reports it.
struct MachineFacts {
    std::optional<platform::MemoryInfo> memory;
    platform::ProcessorInfo processors;
    std::optional<std::string> os;
    std::vector<platform::MountedDisk> disks;
};
MachineFacts read_machine_facts(std::optional<platform::MemoryInfo> memory);

// The largest allocation that leaves room for the system: none when the figures make no sense
// or leave less than 512 MiB.
std::optional<std::uint32_t> safe_memory_cap(std::uint64_t total_mb, std::uint64_t available_mb);
std::optional<std::uint32_t> safe_memory_cap(const std::optional<platform::MemoryInfo>& memory);
std::uint32_t java_base_mb(std::optional<std::uint32_t> required_java);
std::uint32_t mod_addition_mb(std::size_t enabled_mods);

// The size of a mounted file system.
using MountSize = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
// The disk whose mount point is the longest leading part of `path` (whole components; the later
// of equal ones), and its kind when its size is the volume's; only that disk's size is asked.
std::string disk_kind_for(const std::vector<platform::MountedDisk>& disks,
                          const std::filesystem::path& path, std::uint64_t volume_total,
                          const MountSize& size_of);
// The sentence on the shader loader's settings from iris.properties' text (none: not readable).
std::string shader_state(const std::optional<std::string>& iris_properties);
// The Java major a version document requires, when its "id" is `version`.
std::optional<std::uint32_t> required_java_of(std::string_view document, std::string_view version);

// The blocking stage, for a loaded instance and its game folder; the Java stage is left.
OptimizationDiagnosis diagnose_instance_setup(
    const storage::StoragePaths& paths, const instances::Instance& instance,
    const std::filesystem::path& game_dir, const MachineFacts& facts,
    const std::function<std::optional<storage::VolumeSpace>(const std::filesystem::path&)>& volume,
    std::chrono::system_clock::time_point now);

// The adapters (none on Linux) and the Java stage: the runtime the game would run, chosen and
// asked in `place` (where the game runs), checked against the one it needs.
void finish_diagnosis(OptimizationDiagnosis& diagnosis, const std::filesystem::path& data_root,
                      java::ProbeCache& probes, const java::RunPlace& place);

}  // namespace varuno::optimization
