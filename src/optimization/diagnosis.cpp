#include "optimization/diagnosis.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/record.hpp"
#include "base/text.hpp"
#include "instances/environments.hpp"
#include "java/discovery.hpp"
#include "mods/mods_folder.hpp"
#include "optimization/launch_lint.hpp"

namespace varuno::optimization {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint32_t kModernJava = 17;
constexpr const char* kShaderUnknown =
    "선택된 셰이더를 확인하지 못했습니다. 셰이더팩 파일 존재만으로 사용 중이라 판단하지 않습니다.";

namespace warning {
constexpr const char* no_options =
    "그래픽 설정 파일이 없습니다. 게임에서 설정을 저장한 뒤 다시 진단하세요.";
constexpr const char* unreadable_options =
    "그래픽 설정 파일을 읽을 수 없습니다. 설정 형식을 확인한 뒤 다시 진단하세요.";
constexpr const char* no_required_java =
    "로컬 게임 메타데이터에서 Java 요구 버전을 확인할 수 없습니다. 게임 파일 설치 후 다시 "
    "진단하세요. 버전 "
    "이름으로 추정하지 않습니다.";
constexpr const char* no_mods = "설치 모드를 읽을 수 없어 모드 수에 따른 RAM 보정은 생략했습니다.";
constexpr const char* no_cap =
    "사용 가능 RAM이 부족하거나 확인되지 않아 할당량을 추천하지 않습니다. 다른 앱을 정리한 뒤 다시 "
    "진단하세요.";
constexpr const char* rule_based =
    "이 결과는 규칙 기반 시작점입니다. GPU 모델만으로 성능을 등급화하지 않으며 FPS·프레임타임과 "
    "게임 성능은 "
    "측정하지 않았습니다.";
constexpr const char* kept_settings =
    "기본 추천에서는 VSync·프레임 제한과 셰이더 설정, 기존 JVM 옵션을 유지합니다. 그래픽과 성능 "
    "모드는 각각 "
    "변경 목록을 확인하고 동의한 후 적용하세요.";
constexpr const char* no_adapters =
    "GPU 목록을 확인하지 못했습니다. 그래픽 성능 등급은 추정하지 않습니다.";
}  // namespace warning

// Whether every component of `prefix` leads `path`.
bool leads(const std::filesystem::path& prefix, const std::filesystem::path& path) {
    auto p = path.begin();
    for (auto it = prefix.begin(); it != prefix.end(); ++it, ++p) {
        if (it->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *it) return false;
    }
    return true;
}

std::size_t component_count(const std::filesystem::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

std::optional<storage::DiskSpace> game_disk(
    const std::filesystem::path& game_dir, const MachineFacts& facts,
    const std::function<std::optional<storage::VolumeSpace>(const std::filesystem::path&)>&
        volume) {
    std::filesystem::path at = game_dir;
    std::error_code ec;
    while (!std::filesystem::exists(std::filesystem::symlink_status(at, ec)) &&
           at.has_relative_path())
        at = at.parent_path();
    if (!std::filesystem::exists(std::filesystem::symlink_status(at, ec))) at = game_dir;
    auto canonical = std::filesystem::canonical(at, ec);
    if (!ec) at = std::move(canonical);
    auto space = volume(at);
    if (!space) return std::nullopt;
    return storage::DiskSpace{
        disk_kind_for(facts.disks, at, space->total, platform::mount_size_bytes), space->available,
        space->total};
}

std::optional<std::vector<ModState>> mod_states(const storage::StoragePaths& paths,
                                                std::string_view instance_id) {
    auto installed = mods::installed_mod_files(paths, instance_id);
    if (!installed) return std::nullopt;
    std::vector<ModState> states;
    for (const auto& mod : *installed) states.push_back({mod.title, mod.enabled});
    return states;
}

}  // namespace

MachineFacts read_machine_facts(std::optional<platform::MemoryInfo> memory) {
    return {memory, platform::read_processors(), platform::os_long_version(),
            platform::list_disks()};
}

std::optional<std::uint32_t> safe_memory_cap(std::uint64_t total_mb, std::uint64_t available_mb) {
    if (total_mb == 0 || available_mb > total_mb) return std::nullopt;
    const std::uint64_t spare =
        available_mb >= kMemoryReserveMb ? available_mb - kMemoryReserveMb : 0;
    const std::uint64_t c = std::min(total_mb / 2, spare);
    if (c < 512) return std::nullopt;
    const std::uint64_t capped = std::min<std::uint64_t>(c, kMemoryCapCeilingMb);
    return static_cast<std::uint32_t>(capped / kMemoryCapStepMb * kMemoryCapStepMb);
}

std::optional<std::uint32_t> safe_memory_cap(const std::optional<platform::MemoryInfo>& memory) {
    if (!memory) return std::nullopt;
    return safe_memory_cap(memory->total_bytes / kMiB, memory->available_bytes / kMiB);
}

std::uint32_t java_base_mb(std::optional<std::uint32_t> required_java) {
    return required_java && *required_java >= kModernJava ? 3072 : 2048;
}

std::uint32_t mod_addition_mb(std::size_t enabled_mods) {
    if (enabled_mods == 0) return 0;
    if (enabled_mods <= 30) return 1024;
    if (enabled_mods <= 100) return 2048;
    return 4096;
}

std::string disk_kind_for(const std::vector<platform::MountedDisk>& disks,
                          const std::filesystem::path& path, std::uint64_t volume_total,
                          const MountSize& size_of) {
    const platform::MountedDisk* best = nullptr;
    for (const auto& disk : disks) {
        if (!leads(disk.mount_point, path)) continue;
        if (!best || component_count(disk.mount_point) >= component_count(best->mount_point))
            best = &disk;
    }
    if (!best || size_of(best->mount_point) != volume_total) return sentence::unknown;
    switch (best->kind) {
        case platform::DiskKind::hdd:
            return "HDD";
        case platform::DiskKind::ssd:
            return "SSD";
        case platform::DiskKind::unknown:
            break;
    }
    return sentence::unknown;
}

std::string shader_state(const std::optional<std::string>& iris_properties) {
    if (!iris_properties) return kShaderUnknown;
    std::optional<std::string_view> enable, pack;
    for (auto line : base::split_at(*iris_properties, '\n')) {
        if (!enable && line.starts_with("enableShaders=")) enable = line.substr(14);
        if (!pack && line.starts_with("shaderPack=")) pack = line.substr(11);
    }
    if (enable == "false") return "Iris 설정: 셰이더 꺼짐 (실제 실행 확인 전)";
    if (enable == "true" && pack && !base::trim_white_space(*pack).empty())
        return "Iris 설정: " + base::truncate_chars(*pack, kShaderPackNameLimit) +
               " (실제 실행 확인 전)";
    return kShaderUnknown;
}

std::optional<std::uint32_t> required_java_of(std::string_view document, std::string_view version) {
    auto read = record::read<nlohmann::json>(document);
    if (!read || !read->is_object()) return std::nullopt;
    const nlohmann::json& json = *read;
    auto id = json.find("id");
    if (id == json.end() || !id->is_string() || id->get_ref<const std::string&>() != version)
        return std::nullopt;
    auto java = json.find("javaVersion");
    if (java == json.end() || !java->is_object()) return std::nullopt;
    auto major = java->find("majorVersion");
    if (major == java->end() || !major->is_number_integer()) return std::nullopt;
    if (major->is_number_unsigned()) {
        const auto value = major->get<std::uint64_t>();
        if (value > UINT32_MAX) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    const auto value = major->get<std::int64_t>();
    if (value < 0 || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

OptimizationDiagnosis diagnose_instance_setup(
    const storage::StoragePaths& paths, const instances::Instance& instance,
    const std::filesystem::path& game_dir, const MachineFacts& facts,
    const std::function<std::optional<storage::VolumeSpace>(const std::filesystem::path&)>& volume,
    std::chrono::system_clock::time_point now) {
    OptimizationDiagnosis d;
    d.instance_id = instance.id;
    d.instance_revision = instance.updated_at;
    d.version = instance.version;
    d.loader = instance.loader;
    d.current_memory_mb = instance.memory_mb;
    d.jvm_args = instance.jvm_args;
    d.java_path = instance.java_path;

    auto& hw = d.hardware;
    hw.cpu = facts.processors.brands.empty()
                 ? std::string(sentence::unknown)
                 : std::string(base::trim_white_space(facts.processors.brands.front()));
    hw.physical_cores = facts.processors.physical_cores;
    hw.logical_cores = static_cast<std::uint32_t>(facts.processors.brands.size());
    if (facts.memory) {
        hw.total_mb = facts.memory->total_bytes / kMiB;
        hw.available_mb = facts.memory->available_bytes / kMiB;
    }
    hw.os = facts.os.value_or(sentence::unknown);
    hw.disk = game_disk(game_dir, facts, volume);

    d.warnings = lint_jvm_arguments(instance.jvm_args);

    if (auto options = read_settings_text_file(game_dir, "options.txt"); !options)
        d.warnings.push_back(warning::unreadable_options);
    else if (!*options)
        d.warnings.push_back(warning::no_options);
    else
        d.graphics_values = parse_graphics_values(**options);

    const auto version_file =
        std::filesystem::path("versions") / instance.version / (instance.version + ".json");
    if (auto document = read_settings_text_file(paths.data_root, version_file.string());
        document && *document)
        d.required_java = required_java_of(**document, instance.version);
    if (!d.required_java) d.warnings.push_back(warning::no_required_java);

    d.mods = mod_states(paths, instance.id);
    if (!d.mods) d.warnings.push_back(warning::no_mods);

    std::optional<std::string> iris;
    if (auto config = instances::resolve_shared_folder(paths, instance, "config")) {
        if (auto text = read_settings_text_file(*config, "iris.properties"); text && *text)
            iris = std::move(**text);
    }
    d.shader = shader_state(iris);

    d.memory_limit_mb = safe_memory_cap(hw.total_mb, hw.available_mb);
    const std::size_t enabled =
        d.mods ? static_cast<std::size_t>(std::ranges::count_if(*d.mods, &ModState::enabled)) : 0;
    d.profiles =
        build_graphics_profiles(d.memory_limit_mb, java_base_mb(d.required_java),
                                mod_addition_mb(enabled), instance.memory_mb, d.graphics_values);

    if (!d.memory_limit_mb) d.warnings.push_back(warning::no_cap);
    d.warnings.push_back(warning::rule_based);
    d.warnings.push_back(warning::kept_settings);

    d.java_note = sentence::java_unchecked;
    d.scanned_at = record::format_time(now);
    return d;
}

void finish_diagnosis(OptimizationDiagnosis& d, const std::filesystem::path& data_root,
                      java::ProbeCache& probes, const java::RunPlace& place) {
    // No adapter query on Linux: the list stays empty and says so last.
    d.hardware.gpus.clear();
    d.warnings.push_back(warning::no_adapters);

    // The Java is chosen and asked as the game's launch chooses and asks it.
    const java::JavaSearchPlaces places = java::java_search_places(data_root);
    if (!d.required_java) {
        if (base::trim_white_space(d.java_path).empty()) return;
        auto probed = java::probe_configured_java(places, d.java_path, probes, place);
        if (!probed) {
            d.java_note = probed.error().message;
            return;
        }
        d.java = std::move(*probed);
        d.java_note = "Java 실행은 확인했지만 게임 요구 버전은 확인이 필요합니다.";
        return;
    }
    auto chosen = java::select_java_runtime(places, d.java_path, *d.required_java, probes, place);
    if (!chosen) {
        d.java_note = chosen.error().message;
        return;
    }
    d.java = std::move(*chosen);
    d.java_note = "게임 메타데이터와 Java 버전·64비트 실행 검사를 통과했습니다.";
}

}  // namespace varuno::optimization
