#include "optimization/settings_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::optimization {

namespace {

constexpr std::array<std::string_view, 7> kGraphicsKeys = {
    "renderDistance", "simulationDistance", "graphicsMode", "fancyGraphics",
    "maxFps",         "enableVsync",        "particles"};

struct Profile {
    std::string_view id;
    std::string_view name;
    bool fast;
    int render_distance;
    int simulation_distance;
    int particles;
    std::uint32_t ram_addition_mb;
};

constexpr std::array<Profile, 3> kProfiles = {{
    {"performance", "성능 우선", true, 8, 5, 2, 0},
    {"balanced", "균형", false, 12, 8, 1, 512},
    {"quality", "화질 우선", false, 16, 10, 0, 1024},
}};

}  // namespace

Result<std::optional<std::string>> read_settings_text_file(const std::filesystem::path& base,
                                                           std::string_view relative) {
    VARUNO_TRY(path, platform::resolve_safe_path(base, relative));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return std::optional<std::string>();
    if (fd < 0) return fail_os();
    const platform::UniqueFd file(fd);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return fail_os();
    if (!S_ISREG(st.st_mode)) return fail("설정 경로가 일반 파일이 아닙니다.");
    VARUNO_TRY(bytes, platform::read_fd_whole(file.get(), kSettingsFileLimit,
                                              "설정 파일이 진단 크기 제한을 초과했습니다."));
    if (!base::is_valid_utf8(bytes)) return fail("설정 파일 문자 형식을 확인할 수 없습니다.");
    return std::optional<std::string>(std::move(bytes));
}

std::map<std::string, std::string> parse_graphics_values(std::string_view options) {
    std::map<std::string, std::string> values;
    for (std::string_view line : base::split_at(options, '\n')) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        if (std::find(kGraphicsKeys.begin(), kGraphicsKeys.end(), key) == kGraphicsKeys.end())
            continue;
        // A CRLF file's "\r" is white space and goes with the trim.
        values[std::string(key)] = std::string(base::trim_white_space(line.substr(colon + 1)));
    }
    return values;
}

std::vector<GraphicsProfile> build_graphics_profiles(
    std::optional<std::uint32_t> memory_cap_mb, std::uint32_t java_base_mb,
    std::uint32_t mod_addition_mb, std::uint32_t current_memory_mb,
    const std::map<std::string, std::string>& values) {
    std::vector<GraphicsProfile> profiles;
    for (const Profile& p : kProfiles) {
        GraphicsProfile profile{std::string(p.id), std::string(p.name), std::nullopt, {}};
        if (memory_cap_mb) {
            const std::uint64_t wanted =
                std::uint64_t{p.ram_addition_mb} + java_base_mb + mod_addition_mb;
            profile.memory_mb =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, *memory_cap_mb));
            profile.changes.push_back(
                {"memory_mb", "게임 RAM", std::to_string(current_memory_mb),
                 std::to_string(*profile.memory_mb),
                 "전체·사용 가능 RAM, 게임 Java 세대와 활성 모드 수를 반영한 시작점입니다. "
                 "메모리를 늘려도 성능이 항상 좋아지지는 않습니다."});
        }
        const std::array<SettingChange, 5> options = {{
            {"renderDistance", "렌더 거리", std::nullopt, std::to_string(p.render_distance),
             "멀리 보이는 청크 수와 CPU·GPU 부하의 균형을 조절합니다."},
            {"simulationDistance", "시뮬레이션 거리", std::nullopt,
             std::to_string(p.simulation_distance), "주변 월드 계산 범위를 조절합니다."},
            {"particles", "입자 효과", std::nullopt, std::to_string(p.particles),
             "0: 모두, 1: 줄임, 2: 최소입니다."},
            {"graphicsMode", "그래픽 품질", std::nullopt, p.fast ? "0" : "1",
             "0: 빠르게, 1: 화려하게입니다. 셰이더 품질은 별도로 설정하세요."},
            {"fancyGraphics", "기본 그래픽", std::nullopt, p.fast ? "false" : "true",
             "기존 설정 키가 있을 때만 제안합니다."},
        }};
        for (const SettingChange& option : options) {
            const auto present = values.find(option.key);
            if (present == values.end()) continue;
            SettingChange change = option;
            change.before = present->second;
            profile.changes.push_back(std::move(change));
        }
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

}  // namespace varuno::optimization
