// The findings' own words: a Java, memory or mod finding made specific, and the fallback finding.
#include "diagnostics/log_findings.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstdint>

#include "base/text.hpp"
#include "diagnostics/instance_log.hpp"
#include "diagnostics/log_records.hpp"

namespace varuno::diagnostics::log_detail {

namespace {

const RE2& class_file_pattern() {
    static const RE2 pattern(R"((?i)class file version (\d+)\.0[^\r\n]{0,600}?up to (\d+)\.0)");
    return pattern;
}

constexpr std::size_t kModNameChars = 100;

std::string mod_name(std::string_view text) {
    return std::string(base::first_characters(base::trim_white_space(text), kModNameChars));
}

}  // namespace

void refine_java_version(Finding& finding, std::string_view masked) {
    std::string required_text, running_text;
    if (!RE2::PartialMatch(masked, class_file_pattern(), &required_text, &running_text)) return;
    const auto required = class_version_to_java(required_text);
    const auto running = class_version_to_java(running_text);
    if (!required || !running || *required <= *running) return;
    finding.observed = fmt::format(
        "이 클래스는 Java {} 이상을 요구하며, 현재 런타임은 Java {} 클래스까지만 읽을 수 있습니다.",
        *required, *running);
    finding.possible_cause = "선택한 Java 런타임이 게임 또는 모드의 요구 버전보다 낮습니다.";
    finding.steps.front() = fmt::format(
        "설정 → Java에서 Java {} 이상의 64비트 런타임을 확인하고, 게임·로더가 지원하는 버전을 "
        "선택하세요.",
        *required);
}

void refine_memory(Finding& finding, std::string_view lowered) {
    const auto has = [&](std::string_view n) { return lowered.find(n) != std::string_view::npos; };
    const bool heap = has("java heap space") || has("gc overhead limit exceeded");
    const bool start_up = has("could not reserve enough space") || has("native memory allocation");
    if (start_up && !heap) {
        finding.observed = "로그에 Java가 시작에 필요한 메모리를 확보하지 못한 오류가 있습니다.";
        finding.possible_cause =
            "요청한 메모리가 너무 크거나, PC의 여유 메모리·런타임 아키텍처가 영향을 줄 수 "
            "있습니다.";
        finding.steps = {
            "사용하지 않는 앱을 정상 종료한 뒤 인스턴스 메모리 할당을 낮춰 보세요.",
            "설정 → Java에서 64비트 런타임을 선택했는지 확인하세요.",
            "계속 실패하면 로그에 기록된 요청 메모리와 PC의 여유 메모리를 함께 확인하세요."};
    } else if (heap && !start_up) {
        finding.observed = "로그에 Java 힙 공간 부족이 기록되어 있습니다.";
        finding.possible_cause =
            "할당한 게임 메모리에 비해 월드·모드가 사용하는 메모리가 클 수 있습니다.";
        finding.steps = {"다른 앱을 정상 종료하고 PC의 여유 메모리를 확인하세요.",
                         "인스턴스의 메모리 할당을 여유 범위에서 늘려 보세요. PC의 메모리 전체를 "
                         "할당하지 마세요.",
                         "반복되면 복제한 인스턴스에서 모드 호환성과 메모리 사용량을 확인하세요."};
    }
}

namespace {

// How much of a failing record is searched for the mod's name: its head, where loaders put it.
constexpr std::size_t kRecordNameBytes = 32 * 1024;

std::string_view record_text(const std::vector<Line>& lines, std::size_t record) {
    std::size_t last = record;
    while (last + 1 < lines.size() && lines[last + 1].record == record) ++last;
    const char* begin = lines[record].masked.data();
    const char* end = lines[last].masked.data() + lines[last].masked.size();
    return std::string_view(begin, std::min<std::size_t>(end - begin, kRecordNameBytes));
}

std::string_view file_name(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr std::size_t kFileListChars = 300;
// How many records after a failing one its group is searched for the loader's refusal.
constexpr std::size_t kGroupRecords = 16;

std::string needs_observed(std::string_view mod, std::string_view need) {
    return fmt::format(
        "로그에 '{}' 모드가 요구하는 '{}' 모드가 없거나 버전이 맞지 않는다는 기록이 있습니다.",
        mod_name(mod), mod_name(need));
}

// The loaders' refusal of a mod whose dependency is missing ("ModLoadingException: Mod x
// requires y 1.2 or above", or an item of NeoForge's "Loading errors encountered:" list), which
// may follow the record of the missing dependencies; colour codes skipped.
std::optional<std::string> requires_observed(std::string_view text) {
    static const RE2 form(
        R"((?m)(?:ModLoadingException: |^[ \t]*- )(?:§.)*Mod (?:§.)*([A-Za-z0-9_.-]{1,64})(?:§.)* requires (?:§.)*([A-Za-z0-9_.-]{1,64}))");
    std::string mod, need;
    if (!RE2::PartialMatch(text, form, &mod, &need)) return std::nullopt;
    return needs_observed(mod, need);
}

// The mod a failing record names, and the one it needs, in the loader's or the server's words.
std::optional<std::string> mod_observed(std::string_view text) {
    static const RE2 fabric(
        R"(Mod '([^\n]{1,100}?)' \([^)\n]*\)[^\n]*? requires [^\n]*? of (?:mod '([^\n]{1,100}?)' \([^)\n]*\)|(?:mod )?([A-Za-z0-9_.-]{1,64})), which is missing!)");
    static const RE2 quilt(
        R"((?m)^[ \t-]*([^\s'][^\n]{0,99}?) requires [^\n]*? of ([A-Za-z0-9_.-]{1,64}), which is missing!)");
    static const RE2 fabric_old(
        R"(Could not find required mod: ([A-Za-z0-9_.-]{1,64}) requires [{\[]?([A-Za-z0-9_.-]{1,64}))");
    static const RE2 forge_old(
        R"(Mod ([A-Za-z0-9_.-]{1,64}) \([^)\n]*\) requires \[([A-Za-z0-9_.-]{1,64})@)");
    static const RE2 forge(R"(Mod ID: '([^'\n]{1,100})', Requested by: '([^'\n]{1,100})')");
    static const RE2 forge_needs(R"(Mod (\S{1,64}) requires mods \[([^\]\n]{1,100})\])");
    static const RE2 plugin_needs(
        R"(Unknown/missing dependency plugins: \[([^\]\n]{1,100})\]\. Please download and install these plugins to run '([^'\n]{1,100})')");
    static const RE2 other_loader(R"(File ([^\n]{1,300}?) is a Fabric mod and cannot be loaded)");
    // Forge's list of one mod id carried by several files.
    static const RE2 duplicate(R"(Mod ID: '([^'\n]{1,100})' from mod files: ([^\n]{1,300}))");
    std::string mod, need, need_id;
    if (RE2::PartialMatch(text, fabric, &mod, &need, &need_id))
        return needs_observed(mod, need.empty() ? need_id : need);
    if (RE2::PartialMatch(text, quilt, &mod, &need)) return needs_observed(mod, need);
    if (RE2::PartialMatch(text, fabric_old, &mod, &need)) return needs_observed(mod, need);
    if (RE2::PartialMatch(text, forge_old, &mod, &need)) return needs_observed(mod, need);
    if (RE2::PartialMatch(text, forge, &need, &mod)) return needs_observed(mod, need);
    if (RE2::PartialMatch(text, forge_needs, &mod, &need)) return needs_observed(mod, need);
    if (RE2::PartialMatch(text, plugin_needs, &need, &mod)) return needs_observed(mod, need);
    if (auto observed = requires_observed(text)) return observed;
    if (RE2::PartialMatch(text, other_loader, &mod))
        return fmt::format(
            "로그에 '{}' 파일이 다른 로더용 모드라서 불러오지 못했다는 기록이 있습니다.",
            mod_name(file_name(mod)));
    if (RE2::PartialMatch(text, duplicate, &mod, &need))
        return fmt::format(
            "로그에 '{}' 모드가 여러 파일({})에 중복으로 들어 있다는 기록이 있습니다.",
            mod_name(mod), base::first_characters(base::trim_white_space(need), kFileListChars));
    // The one mod or plugin the failure belongs to; a file's name where only the file is told.
    static const RE2 named[] = {
        RE2(R"((?m)^-- Mod loading issue for: (\S{1,64}) --)"),
        RE2(R"(Failed to create mod instance\. ModID: ([A-Za-z0-9_.-]{1,64}))"),
        // Fabric's other refusals of one mod: a break, a conflict, the game's version.
        RE2(R"(Mod '([^\n]{1,100}?)' \([A-Za-z0-9_.-]{1,64}\))"),
        RE2(R"((?:Failure message|ModLoadingException): (?:§.)*([^\n§]{1,100}?)(?:§.)* has (?:failed to load correctly|class loading errors))"),
        RE2(R"((?m)^-- MOD (\S{1,64}) --)"), RE2(R"(Caught exception from ([^\n]{1,100}))"),
        RE2(R"(entrypoint [^\n]*?provided by '([^'\n]{1,100})')"),
        RE2(R"(Error occurred while (?:enabling|loading) (\S{1,100}))"),
        RE2(R"(Ambiguous plugin name [`']([^'\n]{1,100})')"),
        RE2(R"(Mixin apply for mod ([A-Za-z0-9_.-]{1,64}) failed)"),
        // JEI's plugin of a mod, by the namespace of the plugin's id.
        RE2(R"(Caught an error from mod plugin: class \S{1,200} ([a-z0-9_.-]{1,64}):)"),
        // A word that opens a list ("from mod files:", "from mod plugin:") names no mod.
        RE2(R"(from mod ([A-Za-z0-9_.-]{1,64})(?:[^:A-Za-z0-9_.-]|$))")};
    for (const RE2& form : named)
        if (RE2::PartialMatch(text, form, &mod))
            return fmt::format("로그에 '{}' 모드의 로딩 오류가 있습니다.", mod_name(mod));
    static const RE2 files[] = {RE2(R"(Could not load (?:plugin )?'([^'\n]{1,300})' in folder)"),
                                RE2(R"(Error initializing plugin '([^'\n]{1,300})')"),
                                RE2(R"(Mod File ([^\n]{1,300}?) needs language provider)")};
    for (const RE2& form : files)
        if (RE2::PartialMatch(text, form, &mod))
            return fmt::format("로그에 '{}' 모드의 로딩 오류가 있습니다.",
                               mod_name(file_name(mod)));
    return std::nullopt;
}

}  // namespace

// Names the mod from the failing records alone: a warning about another mod is no failure.
void refine_mods(Finding& finding, const std::vector<Line>& lines,
                 const std::vector<std::size_t>& counted) {
    std::size_t tried = SIZE_MAX;
    for (const std::size_t at : counted) {
        // A mod's own reader of class files, named by its frame.
        if (auto reader = reading_mod(lines, at)) {
            finding.observed =
                fmt::format("로그에 '{}' 모드의 로딩 오류가 있습니다.", mod_name(*reader));
            return;
        }
        if (lines[at].record == tried) continue;
        tried = lines[at].record;
        if (auto observed = mod_observed(record_text(lines, tried))) {
            finding.observed = std::move(*observed);
            return;
        }
    }
    // The loader's refusal later in the failing group (the records logged at ERROR or above
    // after a failing one, such as its list of optional dependencies), in its one form.
    tried = SIZE_MAX;
    for (const std::size_t at : counted) {
        if (lines[at].record == tried) continue;
        tried = lines[at].record;
        std::size_t next = tried;
        for (std::size_t group = 0; group < kGroupRecords; ++group) {
            const std::size_t record = next;
            while (next < lines.size() && lines[next].record == record) ++next;
            if (next == lines.size() || lines[next].level == Level::quiet) break;
            if (auto observed = requires_observed(record_text(lines, next))) {
                finding.observed = std::move(*observed);
                return;
            }
        }
    }
}

Finding fallback(std::string_view masked) {
    const std::string_view trimmed = base::trim_white_space(masked);
    const bool no_log = trimmed.empty() || trimmed == kNoLogText;
    return {no_log ? "no_log" : "unknown",
            no_log ? "분석할 실행 로그가 없어요" : "현재 로그에서 알려진 오류를 찾지 못했습니다",
            no_log ? "아직 이 실행의 로그가 수집되지 않았습니다."
                   : "현재 진단 규칙과 일치하는 오류 기록이 없습니다.",
            "이 결과만으로 원인이나 실행 성공 여부를 확정할 수 없습니다.",
            {},
            {"오류가 발생한 실행의 최신 로그와 충돌 보고서를 확인해 주세요."},
            std::nullopt};
}

}  // namespace varuno::diagnostics::log_detail
