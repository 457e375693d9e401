#include "optimization/launch_lint.hpp"

#include <set>
#include <string_view>

namespace varuno::optimization {

std::vector<std::string> lint_jvm_arguments(const std::vector<std::string>& arguments) {
    std::set<std::string> messages;
    std::set<std::string_view> keys;
    std::set<std::string_view> collectors;
    for (const std::string& argument : arguments) {
        const std::string_view whole = argument;
        if (!keys.insert(whole.substr(0, whole.find('='))).second)
            messages.insert("같은 JVM 옵션이 반복됩니다. 고급 실행 설정에서 중복 값을 검토하세요.");
        if (whole.starts_with("-XX:+Use") && whole.ends_with("GC")) collectors.insert(whole);
        if (whole.find("UseConcMarkSweepGC") != std::string_view::npos ||
            whole.find("PermSize") != std::string_view::npos)
            messages.insert("이전 Java 세대의 옵션이 있습니다. 현재 Java 지원 여부를 검토하세요.");
        if (whole.starts_with("-Xmx") || whole.starts_with("-Xms"))
            messages.insert(
                "RAM 설정과 겹치는 힙 옵션이 있습니다. 고급 JVM 인자 대신 RAM 설정을 사용하세요.");
    }
    if (collectors.size() >= 2)
        messages.insert(
            "서로 다른 GC 선택 옵션이 함께 있습니다. Java 시작 오류가 발생할 수 있습니다.");
    return {messages.begin(), messages.end()};
}

}  // namespace varuno::optimization
