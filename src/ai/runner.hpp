#pragma once
// One run of the local engine for one prompt: the model and the engine files checked again, the
// prompt written to a file, the engine started with a fixed command line, its output read with a
// time limit, an output cap and the cancel flag watched, and the output cleaned into the answer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_state.hpp"
#include "ai/catalog.hpp"
#include "base/result.hpp"

namespace varuno::ai {

inline constexpr std::chrono::seconds kDeviceProbeLimit{20};
inline constexpr std::size_t kDeviceListingLimit = 16'384;
inline constexpr std::uint64_t kDeviceMinFreeMb = 512;
inline constexpr std::chrono::seconds kEngineRunLimit{120};
inline constexpr std::chrono::milliseconds kCancelPoll{100};
inline constexpr std::size_t kAnswerLimit = 65'536;

// One ASCII letter, then at most 79 letters, digits, spaces, underscores or hyphens.
inline constexpr std::string_view kSearchGrammar = "root ::= [a-zA-Z] [a-zA-Z0-9 _-]{0,79}";
inline constexpr std::string_view kEndOfText = "[end of text]";

namespace message {
inline constexpr std::string_view cancelled = "AI 생성을 취소했습니다.";
inline constexpr std::string_view bad_backend = "AI 실행 방식을 선택하세요.";
inline constexpr std::string_view probe_timeout = "GPU 확인 제한 시간 초과";
inline constexpr std::string_view probe_failed =
    "GPU 초기화에 실패했습니다. 드라이버의 Vulkan 지원을 확인하거나 직접 CPU 방식을 선택하세요.";
inline constexpr std::string_view no_device =
    "실행기가 사용 가능한 Vulkan GPU를 찾지 못했습니다. 자동으로 CPU로 전환하지 않았습니다.";
inline constexpr std::string_view start_failed = "로컬 AI 실행 실패";
inline constexpr std::string_view output_too_large = "AI 출력 한도 초과";
inline constexpr std::string_view engine_failed = "AI 응답을 생성하지 못했습니다.";
inline constexpr std::string_view unfinished_thought =
    "AI가 설명을 완성하지 못했습니다. 질문을 짧게 바꾸거나 다른 모델을 선택하세요.";
inline constexpr std::string_view empty_answer = "AI 응답이 비어 있습니다.";
inline constexpr std::string_view run_timeout = "AI 응답 제한 시간을 초과했습니다.";
inline constexpr std::string_view cut_note =
    "[길이 제한으로 답변이 끊겼을 수 있습니다. 아래 기존 진단 근거를 우선 확인하세요.]";
}  // namespace message

struct EngineRequest {
    ModelSpec model;
    std::string backend;
    std::string prompt;
    std::optional<std::string> grammar;
    bool machine_read = false;
};

// The Vulkan device of a listing to run on: dedicated before integrated, then the most free
// memory, the later line on a tie; none without a device of at least 512 MiB free.
std::optional<std::string> pick_vulkan_device(std::string_view listing);
// The answer in the engine's output, or why there is none.
Result<std::string> clean_answer(std::string_view output, bool machine_read);
// The engine's arguments after the executable.
std::vector<std::string> engine_arguments(const std::optional<std::string>& grammar,
                                          bool machine_read,
                                          const std::optional<std::string>& device,
                                          const std::filesystem::path& model_file,
                                          const std::filesystem::path& prompt_file);
// The prompt file's content: Qwen3 gets an empty thinking block after the prompt.
std::string prompt_file_text(const ModelSpec& model, std::string_view prompt);

// Runs the started engine's part of a run: waits for its output under the time limit and the
// cancel flag, removes the prompt file (except after a time-out or a failed start) and cleans
// the answer. Blocking.
struct EngineLimits {
    std::chrono::milliseconds run{kEngineRunLimit};
    std::size_t answer = kAnswerLimit;
};
Result<std::string> run_engine_process(const std::filesystem::path& executable,
                                       const std::vector<std::string>& arguments,
                                       const std::filesystem::path& prompt_file,
                                       const std::atomic<bool>& cancel, bool machine_read,
                                       const EngineLimits& limits = {});

// The device to run on, from the engine's own listing. Blocking.
Result<std::string> probe_vulkan_device(const std::filesystem::path& executable);

// A whole run. Blocking: the callers hold the AI gate and run it on the blocking pool.
Result<std::string> run_engine(const std::filesystem::path& data_root, const AiState& state,
                               const EngineRequest& request);

}  // namespace varuno::ai
