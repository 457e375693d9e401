#include "optimization/launch_lint.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using varuno::optimization::lint_jvm_arguments;

namespace {

const std::string kHeap =
    "RAM 설정과 겹치는 힙 옵션이 있습니다. 고급 JVM 인자 대신 RAM 설정을 사용하세요.";
const std::string kRepeat = "같은 JVM 옵션이 반복됩니다. 고급 실행 설정에서 중복 값을 검토하세요.";
const std::string kCollectors =
    "서로 다른 GC 선택 옵션이 함께 있습니다. Java 시작 오류가 발생할 수 있습니다.";
const std::string kOld = "이전 Java 세대의 옵션이 있습니다. 현재 Java 지원 여부를 검토하세요.";

TEST(LaunchLint, MessagesForEachCombination) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> messages;
    } cases[] = {
        {{}, {}},
        {{"-Xmx4G"}, {kHeap}},
        {{"-Xmx4G", "-Xmx4G"}, {kHeap, kRepeat}},
        {{"-Xms1G", "-Xmx4G"}, {kHeap}},
        {{"-XX:+UseG1GC", "-XX:+UseZGC"}, {kCollectors}},
        {{"-XX:+UseG1GC", "-XX:+UseG1GC"}, {kRepeat}},
        {{"-Dfoo=1", "-Dfoo=2"}, {kRepeat}},
        {{"-XX:+UseConcMarkSweepGC", "-XX:+UseG1GC"}, {kCollectors, kOld}},
        {{"-XX:MaxPermSize=256m"}, {kOld}},
        {{"-XX:+UseStringDeduplication", "-XX:+UseG1GC"}, {}},
        {{"-xmx4G", "-XX:+useg1gc", "-XX:+UseZGC "}, {}},
        {{"-Xmx2G", "-Xmx2G", "-XX:+UseParallelGC", "-XX:+UseConcMarkSweepGC"},
         {kHeap, kRepeat, kCollectors, kOld}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += a + " ";
        EXPECT_EQ(lint_jvm_arguments(c.arguments), c.messages) << shown;
    }
}

}  // namespace
