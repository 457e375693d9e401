#pragma once
// The one rule over the launch arguments a file brings (an official installation's documents, a
// custom version, a loader profile), which the game's command line applies once more: no option
// that loads code or writes files from outside the launcher's folders, opens the game to the
// network, turns a protection off, or places the account's token anywhere but its own flag.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace varuno::minecraft {

inline constexpr std::size_t kArgumentBytesLimit = 4096;

namespace argument_sentence {
inline constexpr std::string_view server_or_proxy =
    "자동 서버 접속·프록시 인자는 가져오지 않습니다.";
inline constexpr std::string_view protected_flag =
    "계정·저장 경로를 덮어쓰는 실행 구성은 가져오지 않습니다.";
inline constexpr std::string_view absolute_path =
    "원본 PC의 절대 경로가 들어간 실행 인자는 가져오지 않습니다.";
inline constexpr std::string_view agent_option =
    "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다.";
inline constexpr std::string_view class_path = "클래스 경로가 Varuno 관리 영역을 벗어납니다.";
inline constexpr std::string_view library_path = "네이티브 경로가 관리 영역을 벗어납니다.";
inline constexpr std::string_view security_option =
    "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다.";
}  // namespace argument_sentence

// A document's JVM and game arguments, each as text before its placeholders are filled.
struct LaunchArguments {
    std::vector<std::string> jvm;
    std::vector<std::string> game;
    // How many leading game words came from a whole document, where the oldest documents put
    // the session word by position. A list that is added after another's (a loader's or a custom
    // version's own) has none: its words follow the base's flags on the line.
    std::size_t whole_document_words = static_cast<std::size_t>(-1);
};

// The first refused argument of the two lists, with the sentence of its kind.
Status check_launch_arguments(const LaunchArguments& arguments);

// The arguments a document (a loader profile, say) brings itself: each list expanded for this
// system, the older single text split into words; a list it lacks is empty.
Result<LaunchArguments> own_launch_arguments(const VersionJson& document);

// Whether the argument names a placeholder whose value is the account's secret.
bool holds_secret_placeholder(std::string_view argument);
// Whether game[i], which holds a secret placeholder, is that placeholder alone where an official
// document puts it: right after its own flag, or the session word among the leading words of the
// oldest documents, before any flag.
bool secret_in_its_place(const std::vector<std::string>& game, std::size_t i,
                         std::size_t whole_document_words = static_cast<std::size_t>(-1));

}  // namespace varuno::minecraft
