#pragma once
// The helper's fixed model catalog, its files under "local-ai", the scan of this machine that
// says which model fits and may run, and the ChatML framing of every prompt.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ai/ai_state.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "diagnostics/log_diagnosis.hpp"

namespace varuno::ai {

inline constexpr std::string_view kAiFolder = "local-ai";
inline constexpr std::string_view kEngineArchive = "local-ai/engine.zip";
inline constexpr std::string_view kEngineFolder = "local-ai/engine";
inline constexpr std::string_view kEngineExecutable = "llama-completion.exe";
inline constexpr std::string_view kPromptFile = "local-ai/request.txt";

inline constexpr std::uint64_t kEngineArchiveBytes = 37'891'837;
// The engine archive plus 768 MiB of headroom, asked for on top of a model's own size.
inline constexpr std::uint64_t kInstallHeadroomBytes = kEngineArchiveBytes + 805'306'368;

// This build's engine runs only on Windows x64 with AVX2.
#if defined(_WIN32) && defined(__AVX2__)
inline constexpr bool kPlatformSupported = true;
#else
inline constexpr bool kPlatformSupported = false;
#endif

namespace message {
inline constexpr std::string_view unsupported_model = "지원하지 않는 AI 모델입니다.";
inline constexpr std::string_view platform = "Windows x64·AVX2 CPU가 필요합니다.";
inline constexpr std::string_view no_storage =
    "AI 기능을 사용할 저장공간의 여유가 없습니다. 공간 확보 후 다시 스캔하세요.";
inline constexpr std::string_view ai_busy = "다른 AI 작업을 마친 후 다시 시도하세요.";
}  // namespace message

struct ModelSpec {
    std::string id;
    std::string parameters;
    std::uint64_t bytes = 0;
    std::string sha256;
    std::string url;
    std::uint64_t memory_mb = 0;

    bool operator==(const ModelSpec&) const = default;
    static constexpr std::string_view record_name = "ModelSpec";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &ModelSpec::id),
                               record::field("parameters", &ModelSpec::parameters),
                               record::field("bytes", &ModelSpec::bytes),
                               record::field("sha256", &ModelSpec::sha256),
                               record::field("url", &ModelSpec::url),
                               record::field("memory_mb", &ModelSpec::memory_mb));
    }
};

struct GpuInfo {
    std::string name;
    std::uint64_t dedicated_mb = 0;
    std::string warning;

    static constexpr std::string_view record_name = "GpuInfo";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &GpuInfo::name),
                               record::field("dedicated_mb", &GpuInfo::dedicated_mb),
                               record::field("warning", &GpuInfo::warning));
    }
};

struct ModelChoice {
    ModelSpec model;
    std::uint64_t required_bytes = 0;
    bool allowed = false;
    std::string reason;
    bool installed = false;

    static constexpr std::string_view record_name = "ModelChoice";
    static constexpr auto fields() {
        return std::make_tuple(record::field("model", &ModelChoice::model),
                               record::field("required_bytes", &ModelChoice::required_bytes),
                               record::field("allowed", &ModelChoice::allowed),
                               record::field("reason", &ModelChoice::reason),
                               record::field("installed", &ModelChoice::installed));
    }
};

struct AiScan {
    std::vector<GpuInfo> gpus;
    std::string gpu_note;
    std::string backend;
    std::uint64_t total_mb = 0;
    std::uint64_t available_mb = 0;
    std::uint64_t cores = 0;
    std::uint64_t free_bytes = 0;
    std::string recommended;
    std::vector<ModelChoice> choices;
    std::string reason;
    std::string path;

    static constexpr std::string_view record_name = "AiScan";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("gpus", &AiScan::gpus), record::field("gpu_note", &AiScan::gpu_note),
            record::field("backend", &AiScan::backend),
            record::field("total_mb", &AiScan::total_mb),
            record::field("available_mb", &AiScan::available_mb),
            record::field("cores", &AiScan::cores),
            record::field("free_bytes", &AiScan::free_bytes),
            record::field("recommended", &AiScan::recommended),
            record::field("choices", &AiScan::choices), record::field("reason", &AiScan::reason),
            record::field("path", &AiScan::path));
    }
};

struct AiAnswer {
    std::string text;
    std::optional<std::string> query;
    std::vector<diagnostics::Finding> findings;

    static constexpr std::string_view record_name = "AiAnswer";
    static constexpr auto fields() {
        return std::make_tuple(record::field("text", &AiAnswer::text),
                               record::field("query", &AiAnswer::query),
                               record::field("findings", &AiAnswer::findings));
    }
};

// The three models, smallest first.
const std::array<ModelSpec, 3>& model_catalog();
// The row whose id is exactly `id`.
Result<ModelSpec> find_model(std::string_view id);
// local-ai/<id>.gguf under the data root, joined by the safe-path rule.
Result<std::filesystem::path> model_path(const std::filesystem::path& data_root,
                                         const ModelSpec& model);

// The figures a recommendation and a choice's reason look at.
struct MachineFigures {
    std::uint64_t total_mb = 0;
    std::uint64_t available_mb = 0;
    std::uint64_t cores = 0;
    std::uint64_t free_bytes = 0;
};

// Why `model` cannot be installed and run with these figures; empty when it can.
std::string choice_reason(const MachineFigures& figures, bool platform_supported,
                          const ModelSpec& model);
// The id of the model that suits the figures and the graphics adapters.
std::string_view recommend_model(const MachineFigures& figures, const std::vector<GpuInfo>& gpus);
// Whether the model file has its exact size and the engine executable is there.
bool model_ready(const std::filesystem::path& data_root, const ModelSpec& model);

// Memory, processors, free space and the models of this machine. Blocking.
Result<AiScan> scan_ai(const std::filesystem::path& data_root, const AiState& state);
// Fails with the model's reason unless the scan allows it here.
Status require_model_allowed(const std::filesystem::path& data_root, const AiState& state,
                             const ModelSpec& model);

// The ChatML framing of one system text and one user text, ending with the open assistant turn.
std::string chat_prompt(std::string_view system, std::string_view user);

}  // namespace varuno::ai
