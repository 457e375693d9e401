// A run's log diagnosed: masked, lowered and split, matched against the rules, each finding told.
#include "diagnostics/log_diagnosis.hpp"

#include <algorithm>
#include <charconv>
#include <span>

#include "base/text.hpp"
#include "diagnostics/log_findings.hpp"
#include "diagnostics/log_lines.hpp"
#include "diagnostics/log_matching.hpp"
#include "diagnostics/log_records.hpp"
#include "diagnostics/log_rules.hpp"
#include "diagnostics/mask_secrets.hpp"

namespace varuno::diagnostics {

namespace {

using log_detail::counted_lines;
using log_detail::fallback;
using log_detail::kRules;
using log_detail::Line;
using log_detail::lines_of;
using log_detail::lower_lines;
using log_detail::refine_java_version;
using log_detail::refine_memory;
using log_detail::refine_mods;
using log_detail::Rule;
using log_detail::weigh_records;

std::vector<std::string> evidence_of(const std::vector<Line>& lines,
                                     const std::vector<std::size_t>& counted) {
    std::vector<std::string> evidence;
    for (std::size_t i = 0; i < counted.size() && evidence.size() < kEvidenceLines; ++i)
        evidence.emplace_back(base::first_characters(lines[counted[i]].masked, kEvidenceLineChars));
    return evidence;
}

std::vector<std::string> texts(std::span<const std::string_view> from) {
    return {from.begin(), from.end()};
}

// The matched rules in table order, except that a server which could not bind its port stops
// there: what fails after that is the port's after-effect, so the port goes before it.
std::vector<std::size_t> finding_order(
    const std::array<std::vector<std::size_t>, kRules.size()>& counted) {
    std::vector<std::size_t> order;
    std::size_t port = kRules.size();
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        if (counted[r].empty()) continue;
        if (kRules[r].id == "port") port = r;
        order.push_back(r);
    }
    if (port == kRules.size()) return order;
    const std::size_t bound = counted[port].front();
    const auto after = std::find_if(order.begin(), order.end(),
                                    [&](std::size_t r) { return counted[r].front() > bound; });
    const auto at = std::find(order.begin(), order.end(), port);
    if (after < at) std::rotate(after, at, at + 1);
    return order;
}

}  // namespace

std::optional<std::uint32_t> class_version_to_java(std::optional<std::string_view> version) {
    if (!version || version->empty()) return std::nullopt;
    if (!std::all_of(version->begin(), version->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t number = 0;
    const auto [end, ec] =
        std::from_chars(version->data(), version->data() + version->size(), number);
    if (ec != std::errc() || end != version->data() + version->size() || number < 45 || number > 69)
        return std::nullopt;
    return number - 44;
}

LogDiagnosis diagnose_log(std::string_view text, Session session, Origin origin) {
    const std::string masked = mask_secrets(base::first_characters(text, kDiagnosisHeadChars));
    return diagnose_masked_log(masked, masked, session, origin);
}

LogDiagnosis diagnose_masked_log(std::string_view shown, std::string_view masked, Session session,
                                 Origin origin) {
    LogDiagnosis result;
    result.log = std::string(base::first_characters(shown, kDiagnosisHeadChars));
    const std::string lowered = lower_lines(masked);
    std::vector<Line> lines = lines_of(masked, lowered);
    weigh_records(lines, session, origin);
    const auto counted = counted_lines(lines);
    for (const std::size_t r : finding_order(counted)) {
        const Rule& rule = kRules[r];
        Finding finding{std::string(rule.id),
                        std::string(rule.title),
                        std::string(rule.observed),
                        std::string(rule.possible_cause),
                        evidence_of(lines, counted[r]),
                        texts(rule.steps),
                        rule.action ? std::optional<std::string>(*rule.action) : std::nullopt};
        if (rule.id == "java_version") refine_java_version(finding, masked);
        if (rule.id == "memory") refine_memory(finding, lowered);
        if (rule.id == "mods") refine_mods(finding, lines, counted[r]);
        result.findings.push_back(std::move(finding));
    }
    result.recognized = !result.findings.empty();
    if (!result.recognized) result.findings.push_back(fallback(result.log));
    return result;
}

}  // namespace varuno::diagnostics
