#pragma once
// Chat messages that no local intent answers: the model picks one of ten tools under a grammar,
// the decision is checked against the chat's target, and the tool runs. Three tools ask the
// model again (diagnose, search_mods, help); the others answer from the launcher's records or
// return a button that opens a screen.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "ai/chat.hpp"
#include "ai/context.hpp"
#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::ai {

extern const std::string_view kToolPrompt;
extern const std::string_view kToolGrammar;

namespace message {
inline constexpr std::string_view chat_ai_busy = "다른 AI 작업을 마친 뒤 다시 요청하세요.";
inline constexpr std::string_view chat_data_busy = "데이터 작업을 마친 뒤 다시 요청하세요.";
inline constexpr std::string_view needs_target = "먼저 도움받을 인스턴스나 서버를 선택하세요.";
inline constexpr std::string_view instance_tool =
    "이 도구는 인스턴스용입니다. 서버에는 서버 설정·상태·오류 진단 도구를 사용하세요.";
inline constexpr std::string_view server_tool = "이 도구를 사용하려면 서버를 선택하세요.";
inline constexpr std::string_view bad_memory =
    "설정할 메모리를 구체적으로 알려주세요. 예: 메모리를 4GB로 바꿔줘.";
inline constexpr std::string_view bad_tool_argument =
    "AI 도구 인자가 올바르지 않습니다. 다시 요청해 주세요.";
inline constexpr std::string_view screen_text =
    "이 도구는 해당 관리 화면을 엽니다. 파일 변경·설치·복원·서버 실행은 그 화면에서 내용을 "
    "검토하고 직접 "
    "선택하세요.";
inline constexpr std::string_view fallback_note =
    "도구는 실행하지 않았습니다. 아래는 읽기 전용 안내입니다.";
}  // namespace message

// The model's answer.
struct ToolRequest {
    AiTool tool = AiTool::help;
    std::uint32_t memory_mb = 0;

    static constexpr std::string_view record_name = "Request";
    static constexpr bool closed = true;
    static constexpr auto fields() {
        return std::make_tuple(record::field("tool", &ToolRequest::tool),
                               record::field("memory_mb", &ToolRequest::memory_mb));
    }
};

// The user message of the model step, masked.
std::string tool_user_message(const ChatInput& input);
std::optional<ToolRequest> parse_tool_choice(std::string_view output);
Status check_tool_target(const ToolDecision& decision, bool server, bool has_target);

// The model's tool decision; `fallback` is set when its answer was unusable.
Result<ToolDecision> choose_tool(const AiContext& context, const ChatInput& input, bool& fallback);
Result<ChatReply> run_tool(const AiContext& context, const ChatInput& input,
                           const ToolDecision& decision, bool fallback);

}  // namespace varuno::ai
