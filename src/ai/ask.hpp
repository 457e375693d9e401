#pragma once
// One question to the local model: explain an instance's or a server's latest error from the
// rule-based diagnosis only, help with the launcher from a few known facts, or turn a request
// for mods into English catalog search words.

#include <string>
#include <string_view>
#include <tuple>

#include "ai/catalog.hpp"
#include "ai/context.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "diagnostics/log_diagnosis.hpp"

namespace varuno::ai {

inline constexpr std::size_t kQuestionMaxChars = 1000;
inline constexpr std::size_t kSearchQueryMaxBytes = 100;

namespace message {
inline constexpr std::string_view question_length = "질문은 1~1000자로 입력하세요.";
inline constexpr std::string_view ask_data_busy = "데이터 이동 중에는 AI를 사용할 수 없습니다.";
inline constexpr std::string_view unsupported_task = "지원하지 않는 AI 작업입니다.";
inline constexpr std::string_view bad_query =
    "AI가 유효한 검색어를 만들지 못했습니다. 더 구체적으로 요청하거나 직접 검색해 주세요.";
inline constexpr std::string_view search_answer =
    "AI가 만든 검색어입니다. 수정 후 검색하면 해당 게임/로더의 공식 카탈로그를 조회합니다.";
}  // namespace message

struct AskRequest {
    std::string model_id;
    std::string id;
    std::string mode;
    std::string backend;
    std::string text;
};

// The facts given to the model: one line per finding, or the sentence for none.
std::string diagnosis_facts(const std::vector<diagnostics::Finding>& findings);
// The search prompt with its three worked examples around the masked question.
std::string search_prompt(std::string_view masked);
// The search words in a model's answer, or none when they are not usable.
std::optional<std::string> search_candidate(std::string_view answer);

Result<AiAnswer> ask_ai(const AiContext& context, const AskRequest& request);

}  // namespace varuno::ai
