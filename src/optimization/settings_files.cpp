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

}  // namespace varuno::optimization
