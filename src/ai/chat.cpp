#include "ai/chat.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "ai/catalog.hpp"
#include "ai/tool_routing.hpp"
#include "base/ascii.hpp"
#include "base/text.hpp"
#include "instances/instance_store.hpp"
#include "servers/server_store.hpp"

namespace varuno::ai {

namespace {

constexpr std::array<std::string_view, 6> kHelpPhrases = {
    "안녕", "안녕하세요", "도움말", "뭐 할 수 있어", "무엇을 할 수 있나요", "help"};
constexpr std::array<std::string_view, 8> kMemoryPhrases = {
    "램 얼마야",       "램 몇 기가야",       "메모리 얼마야",           "현재 램 알려줘",
    "현재 ram 알려줘", "현재 메모리 알려줘", "현재 메모리 설정 알려줘", "what is my ram setting"};

struct ScreenPhrase {
    std::string_view phrase;
    AiTool tool;
    bool server_only = false;
};
constexpr std::array<ScreenPhrase, 12> kScreenPhrases = {{
    {"인스턴스 설정 열기", AiTool::open_instance_settings},
    {"인스턴스 설정 열어줘", AiTool::open_instance_settings},
    {"백업 열기", AiTool::open_backups},
    {"백업 화면 열어줘", AiTool::open_backups},
    {"인스턴스 백업 복원 화면 열어줘", AiTool::open_backups},
    {"다운로드 열기", AiTool::open_downloads},
    {"다운로드 열어줘", AiTool::open_downloads},
    {"다운로드 화면 열어줘", AiTool::open_downloads},
    {"런처 설정 열기", AiTool::open_settings},
    {"런처 설정 열어줘", AiTool::open_settings},
    {"서버 상태", AiTool::server_status, true},
    {"서버 상태 알려줘", AiTool::server_status, true},
}};

constexpr std::string_view kHelpServerTip = "‘서버 상태 알려줘’로 서버 상태를 확인할 수 있어요.";
constexpr std::string_view kHelpInstanceTip =
    "‘현재 램 알려줘’로 설정값을 확인하거나 ‘램을 4GB로 바꿔줘’로 변경안을 열 수 있어요. 설정 "
    "화면에서 ‘저장’을 "
    "눌러야 적용돼요.";
constexpr std::string_view kHelpDownloads = "‘다운로드 열어줘’로 다운로드 화면도 열 수 있어요.";
constexpr std::uint32_t kCeilingCap = 32'768;
constexpr std::uint32_t kCeilingStep = 256;
constexpr std::uint64_t kSystemReserveMb = 1024;

// Unicode white space, for the patterns below (RE2's \s is ASCII only).
constexpr std::string_view kWhiteSpace =
    R"([\t-\r \x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}])";
constexpr std::string_view kAmount =
    R"([0-9]{1,5}(?:\.[0-9]{1,3})?\s*(?:gib|gb|기가바이트|기가|g|mib|mb|메가바이트|메가))";

std::string with_white_space(std::string pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            out += kWhiteSpace;
            ++i;
        } else if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            out += pattern.substr(i, 2);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string fill_amount(std::string_view pattern) {
    std::string out(pattern);
    for (std::size_t at = out.find("{0}"); at != std::string::npos;
         at = out.find("{0}", at + kAmount.size()))
        out.replace(at, 3, kAmount);
    return with_white_space(out);
}

// The extended pattern's lines, joined without the layout that extended mode ignores.
const re2::RE2& korean_command() {
    static const re2::RE2 pattern(fill_amount(
        R"((?i)\A)"
        R"((?:(?:(?:이|현재|선택한)\s*)?인스턴스(?:의)?\s*|마인크래프트\s*)?)"
        R"(\s*(?:(?:ram|램)(?:\s+메모리)?|메모리)(?:\s*설정)?(?:을|를)?\s*)"
        R"((?P<amount>{0}(?:\s*(?:또는|아니면|나|/|or)\s*{0})?))"
        R"(\s*(?P<to>으?로|에)?\s*)"
        R"((?:바꿔|바꾸어|(?P<relative>줄여|낮춰|올려|늘려)|맞춰|잡아|설정해|변경해|해))"
        R"(\s*(?:줘(?:요)?|주세요|주십시오|주라)?\s*[.!。！]*\z)"));
    return pattern;
}

const re2::RE2& english_command() {
    static const re2::RE2 pattern(fill_amount(
        R"((?i)\A(?:please\s+)?set\s+(?:the\s+)?(?:ram|memory)\s+to\s+(?P<amount>{0})[.!]*\z)"));
    return pattern;
}

const re2::RE2& single_amount() {
    static const re2::RE2 pattern(with_white_space(
        R"((?i)\A([0-9]{1,5})(?:\.([0-9]{1,3}))?\s*(gib|gb|기가바이트|기가|g|mib|mb|메가바이트|메가)\z)"));
    return pattern;
}

// The whole-text match's named groups; a group that took no part has no data.
std::optional<std::vector<re2::StringPiece>> match_whole(const re2::RE2& re,
                                                         std::string_view text) {
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(re.NumberOfCapturingGroups()) +
                                         1);
    if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::ANCHOR_BOTH,
                  groups.data(), static_cast<int>(groups.size())))
        return std::nullopt;
    return groups;
}

re2::StringPiece named(const re2::RE2& re, const std::vector<re2::StringPiece>& groups,
                       const std::string& name) {
    const auto& names = re.NamedCapturingGroups();
    const auto found = names.find(name);
    if (found == names.end()) return {};
    return groups[static_cast<std::size_t>(found->second)];
}

std::uint32_t decimal(re2::StringPiece digits) {
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

RamCommand read_amount(re2::StringPiece amount) {
    re2::StringPiece whole, fraction, unit;
    if (!re2::RE2::FullMatch(amount, single_amount(), &whole, &fraction, &unit))
        return RamAmbiguous{};
    const std::string lower = base::ascii_lower(std::string(unit));
    const std::uint32_t factor =
        (lower == "mib" || lower == "mb" || lower == "메가" || lower == "메가바이트") ? 1 : 1024;
    std::uint32_t amount_mb = decimal(whole) * factor;
    if (!fraction.empty()) {
        std::uint32_t scale = 1;
        for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
        const std::uint32_t part = decimal(fraction) * factor;
        if (part % scale != 0) return RamAmbiguous{};
        amount_mb += part / scale;
    }
    return amount_mb;
}

std::string normalise_phrase(std::string_view text) {
    std::string_view t = base::trim_white_space(text);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::string_view mark : {"?", "!", ".", "？", "！"}) {
            if (t.ends_with(mark)) {
                t.remove_suffix(mark.size());
                changed = true;
            }
        }
    }
    // Only the end is trimmed again.
    const std::string_view trimmed = base::trim_white_space(t);
    t = t.substr(0, static_cast<std::size_t>(trimmed.data() - t.data()) + trimmed.size());
    std::string out(t);
    for (char& ch : out) ch = base::ascii_lower(ch);
    return out;
}

// What a target says about itself: its memory.
struct Target {
    bool present = false;
    std::uint32_t memory_mb = 0;
};

Result<Target> load_target(const AiContext& c, const ChatInput& input) {
    if (input.id.empty()) return Target{};
    if (input.server) {
        VARUNO_TRY(server, servers::load_server(c.storage, input.id));
        return Target{true, server.memory_mb};
    }
    VARUNO_TRY(instance, instances::load_instance(c.storage, input.id));
    return Target{true, instance.memory_mb};
}

}  // namespace

ChatReply text_reply(std::string text) {
    return ChatReply{std::move(text), std::nullopt, std::nullopt, {}};
}

std::optional<ChatReply> match_help_intent(std::string_view text, bool server, bool has_target,
                                           std::uint32_t target_memory_mb) {
    const std::string phrase = normalise_phrase(text);
    if (std::ranges::find(kHelpPhrases, phrase) != kHelpPhrases.end())
        return text_reply(fmt::format("안녕하세요! {}\n{}",
                                      server ? kHelpServerTip : kHelpInstanceTip, kHelpDownloads));
    if (std::ranges::find(kMemoryPhrases, phrase) != kMemoryPhrases.end()) {
        if (!has_target) return text_reply(std::string(message::memory_no_target));
        return text_reply(fmt::format("선택한 {}의 메모리 설정은 {} MiB입니다.",
                                      server ? "서버" : "인스턴스", target_memory_mb));
    }
    return std::nullopt;
}

RamCommand parse_ram_command(std::string_view text) {
    text = base::trim_white_space(text);
    if (auto groups = match_whole(korean_command(), text)) {
        const re2::StringPiece relative = named(korean_command(), *groups, "relative");
        const re2::StringPiece to = named(korean_command(), *groups, "to");
        if (relative.data() != nullptr && to != "로" && to != "으로") return RamAmbiguous{};
        return read_amount(named(korean_command(), *groups, "amount"));
    }
    if (auto groups = match_whole(english_command(), text))
        return read_amount(named(english_command(), *groups, "amount"));
    return std::monostate{};
}

std::optional<AiTool> open_screen_phrases(std::string_view text, bool server_target) {
    text = base::trim_white_space(text);
    for (const auto& entry : kScreenPhrases)
        if (entry.phrase == text && (!entry.server_only || server_target)) return entry.tool;
    return std::nullopt;
}

std::optional<std::uint32_t> memory_ceiling(std::uint64_t total_mb, std::uint64_t available_mb) {
    if (total_mb == 0 || available_mb > total_mb) return std::nullopt;
    const std::uint64_t spare =
        available_mb >= kSystemReserveMb ? available_mb - kSystemReserveMb : 0;
    const std::uint64_t limit = std::min(total_mb / 2, spare);
    if (limit < kDraftMinMb) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, kCeilingCap) / kCeilingStep *
                                      kCeilingStep);
}

Result<ChatReply> build_memory_draft(const AiContext& c, std::string_view instance_id,
                                     std::uint32_t amount) {
    VARUNO_TRY(instance, instances::load_instance(c.storage, instance_id));
    VARUNO_TRY(scan, scan_ai(c.storage.data_root, *c.state));
    const auto ceiling = memory_ceiling(scan.total_mb, scan.available_mb);
    if (!ceiling) return fail(std::string(message::memory_unknown));
    if (amount > *ceiling)
        return fail(fmt::format(
            "AI 제안 {} MiB는 현재 안전한 권장 한도 {} MiB를 넘습니다. 여유 메모리를 확보하거나 더 "
            "작은 값을 요청하세요.",
            amount, *ceiling));
    ChatReply reply =
        text_reply(fmt::format("‘{}’의 메모리를 {} MiB에서 {} MiB로 바꾸는 초안입니다. 아래 버튼은 "
                               "설정 화면에만 값을 넣습니다. 실제 저장은 "
                               "변경 내용을 확인하고 저장 버튼을 눌러야 합니다.",
                               instance.name, instance.memory_mb, amount));
    reply.proposal = ChatProposal{AiTool::configure_instance, instance.id,        false,
                                  instance.updated_at,        instance.memory_mb, amount};
    return reply;
}

Result<ChatReply> ai_chat(const AiContext& c, ChatInput input) {
    if (input.previous && base::scalar_count(*input.previous) > kChatPreviousMaxChars)
        return fail(std::string(message::previous_too_long));
    if (base::trim_white_space(input.text).empty() ||
        base::scalar_count(input.text) > kChatTextMaxChars)
        return fail(std::string(message::chat_length));
    VARUNO_TRY(target, load_target(c, input));
    if (auto reply = match_help_intent(input.text, input.server, target.present, target.memory_mb))
        return *reply;

    std::optional<ToolDecision> decision;
    const RamCommand ram = parse_ram_command(input.text);
    if (std::holds_alternative<RamAmbiguous>(ram))
        return text_reply(std::string(message::ram_ambiguous));
    if (const auto* amount = std::get_if<std::uint32_t>(&ram)) {
        if (input.server) return text_reply(std::string(message::ram_server));
        if (input.id.empty()) {
            VARUNO_TRY(list, instances::list_instances(c.storage));
            if (list.size() != 1) return text_reply(std::string(message::ram_no_instance));
            input.id = list.front().id;
        }
        decision = ToolDecision{AiTool::configure_instance, *amount};
    }
    if (!decision) {
        if (auto tool = open_screen_phrases(input.text, input.server && !input.id.empty()))
            decision = ToolDecision{*tool, 0};
    }
    bool fallback = false;
    if (!decision) {
        VARUNO_TRY(chosen, choose_tool(c, input, fallback));
        decision = chosen;
    }
    return run_tool(c, input, *decision, fallback);
}

}  // namespace varuno::ai
