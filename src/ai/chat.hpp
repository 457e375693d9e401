#pragma once
// One chat message to the helper: its limits, the target it is about, and the local intents that
// are answered without the model (greetings and help, the memory setting, memory commands that
// become a draft, fixed phrases that pick a tool). Every other message is routed by the model
// (tool_routing.hpp). Nothing here changes anything: a draft or a screen is a proposal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "ai/context.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "diagnostics/log_diagnosis.hpp"

namespace varuno::ai {

inline constexpr std::size_t kChatTextMaxChars = 1000;
inline constexpr std::size_t kChatPreviousMaxChars = 300;
inline constexpr std::uint32_t kDraftMinMb = 512;
inline constexpr std::uint32_t kDraftMaxMb = 16'384;

namespace message {
inline constexpr std::string_view previous_too_long = "이전 요청이 너무 깁니다.";
inline constexpr std::string_view chat_length = "요청은 1~1000자로 입력하세요.";
inline constexpr std::string_view ram_ambiguous =
    "변경 후의 메모리 용량을 하나만 정확히 적어 주세요. 예: 메모리를 4GB로 바꿔줘.";
inline constexpr std::string_view ram_server =
    "서버가 선택되어 있습니다. 게임의 RAM을 바꾸려면 채팅 상단에서 인스턴스를 먼저 선택하세요. "
    "서버 RAM은 서버 "
    "설정에서 바꿀 수 있습니다.";
inline constexpr std::string_view ram_no_instance =
    "바꿀 인스턴스를 채팅 상단에서 선택한 뒤 다시 요청해 주세요.";
inline constexpr std::string_view memory_unknown = "현재 여유 메모리를 확인할 수 없습니다.";
inline constexpr std::string_view memory_no_target =
    "채팅 상단에서 메모리 설정을 확인할 인스턴스나 서버를 선택하세요.";
}  // namespace message

enum class AiTool {
    diagnose,
    search_mods,
    configure_instance,
    open_instance_settings,
    open_backups,
    open_server_settings,
    server_status,
    open_optimization,
    open_downloads,
    open_settings,
    help,
};

}  // namespace varuno::ai

template <>
struct varuno::record::enum_words<varuno::ai::AiTool> {
    using T = varuno::ai::AiTool;
    static constexpr std::string_view name = "AiTool";
    static constexpr std::array<std::pair<T, std::string_view>, 11> words{{
        {T::diagnose, "diagnose"},
        {T::search_mods, "search_mods"},
        {T::configure_instance, "configure_instance"},
        {T::open_instance_settings, "open_instance_settings"},
        {T::open_backups, "open_backups"},
        {T::open_server_settings, "open_server_settings"},
        {T::server_status, "server_status"},
        {T::open_optimization, "open_optimization"},
        {T::open_downloads, "open_downloads"},
        {T::open_settings, "open_settings"},
        {T::help, "help"},
    }};
};

namespace varuno::ai {

struct ChatInput {
    std::string model_id;
    std::string backend;
    std::string id;
    bool server = false;
    std::string text;
    std::optional<std::string> previous;

    static constexpr std::string_view record_name = "Input";
    static constexpr bool closed = true;
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("model_id", &ChatInput::model_id),
            record::field("backend", &ChatInput::backend), record::field("id", &ChatInput::id),
            record::field("server", &ChatInput::server), record::field("text", &ChatInput::text),
            record::field("previous", &ChatInput::previous));
    }
};

struct ChatProposal {
    AiTool tool = AiTool::help;
    std::string id;
    bool server = false;
    std::optional<std::string> revision;
    std::optional<std::uint32_t> before_memory_mb;
    std::optional<std::uint32_t> memory_mb;

    static constexpr std::string_view record_name = "ChatProposal";
    static constexpr auto fields() {
        return std::make_tuple(record::field("tool", &ChatProposal::tool),
                               record::field("id", &ChatProposal::id),
                               record::field("server", &ChatProposal::server),
                               record::field("revision", &ChatProposal::revision),
                               record::field("before_memory_mb", &ChatProposal::before_memory_mb),
                               record::field("memory_mb", &ChatProposal::memory_mb));
    }
};

struct ChatReply {
    std::string text;
    std::optional<ChatProposal> proposal;
    std::optional<std::string> query;
    std::vector<diagnostics::Finding> findings;

    static constexpr std::string_view record_name = "ChatReply";
    static constexpr auto fields() {
        return std::make_tuple(record::field("text", &ChatReply::text),
                               record::field("proposal", &ChatReply::proposal),
                               record::field("query", &ChatReply::query),
                               record::field("findings", &ChatReply::findings));
    }
};

// A tool and its amount of memory in MiB (0 for every tool but configure_instance).
struct ToolDecision {
    AiTool tool = AiTool::help;
    std::uint32_t memory_mb = 0;
    bool operator==(const ToolDecision&) const = default;
};

struct RamAmbiguous {
    bool operator==(const RamAmbiguous&) const = default;
};
// None: not a memory command; ambiguous; or the amount in MiB.
using RamCommand = std::variant<std::monostate, RamAmbiguous, std::uint32_t>;

ChatReply text_reply(std::string text);
std::optional<ChatReply> match_help_intent(std::string_view text, bool server, bool has_target,
                                           std::uint32_t target_memory_mb);
RamCommand parse_ram_command(std::string_view text);
std::optional<AiTool> open_screen_phrases(std::string_view text, bool server_target);
// The safe ceiling of a memory draft for these figures, or none when they cannot be trusted.
std::optional<std::uint32_t> memory_ceiling(std::uint64_t total_mb, std::uint64_t available_mb);
Result<ChatReply> build_memory_draft(const AiContext& context, std::string_view instance_id,
                                     std::uint32_t amount);

// The whole command.
Result<ChatReply> ai_chat(const AiContext& context, ChatInput input);

}  // namespace varuno::ai
