/*
 * Starts a Java executable with the settings flags and turns what it prints into a version, a
 * major number, an architecture and, when present, a home folder. ask_java runs the process and
 * hands the decoded text to parse_java_properties, which picks out lines with read_java_property
 * and derives the major number with java_major_version. probe_java is the same run in the
 * launcher's own place, without the home. The parsing functions share no state and can be used on
 * any text.
 */
#include "java/java_runtime.hpp"

#include <array>
#include <limits>

#include "base/text.hpp"
#include "platform/process.hpp"

namespace varuno::java {

namespace {

constexpr std::array<std::string_view, 3> k64BitArchs = {"x86_64", "amd64", "aarch64"};

// An unsigned 32-bit decimal number: one leading "+" allowed, then digits only.
Result<std::uint32_t> read_u32(std::string_view text) {
    if (text.empty()) return fail(sentence::major_empty);
    // A lone "+" becomes empty here and is reported as an invalid digit, unlike text that was
    // empty from the start.
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return fail(sentence::major_invalid_digit);
    std::uint64_t value = 0;
    bool too_large = false;
    for (char c : text) {
        if (c < '0' || c > '9') return fail(sentence::major_invalid_digit);
        // Adding stops at the first value over the limit, so the 64-bit sum cannot wrap. The loop
        // still reads on, because a later non-digit takes precedence: "99999999999x" is an invalid
        // digit, not too large.
        if (!too_large) {
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            too_large = value > std::numeric_limits<std::uint32_t>::max();
        }
    }
    if (too_large) return fail(sentence::major_too_large);
    return static_cast<std::uint32_t>(value);
}

}  // namespace

bool is_64bit_arch(std::string_view arch) {
    for (auto name : k64BitArchs)
        if (arch == name) return true;
    return false;
}

std::optional<std::string_view> read_java_property(std::string_view output, std::string_view key) {
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        const std::string_view line = base::trim_white_space(output.substr(0, end));
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        // The size test keeps both substr calls in range. Requiring " = " right after the key
        // keeps "java.version.date = ..." from answering for "java.version". Trimming has already
        // cut the space after an empty value, so such a line does not match. The result is a view
        // into `output`, which must outlive it.
        if (line.size() >= key.size() + 3 && line.starts_with(key) && line.substr(key.size(), 3) == " = ")
            return line.substr(key.size() + 3);
    }
    return std::nullopt;
}

Result<std::uint32_t> java_major_version(std::string_view version) {
    // The pieces between ".", "-" and "_"; only the first two matter.
    const std::size_t first_end = version.find_first_of(".-_");
    const std::string_view first = version.substr(0, first_end);
    // "1.8.0_402" has "1" first, so the major is read from the next piece, "8".
    if (first != "1") return read_u32(first);
    if (first_end == std::string_view::npos) return fail(sentence::bad_version);
    const std::string_view rest = version.substr(first_end + 1);
    return read_u32(rest.substr(0, rest.find_first_of(".-_")));
}

Result<JavaRuntime> parse_java_properties(std::string_view path_text, std::string_view output) {
    auto version = read_java_property(output, "java.version");
    if (!version) return fail(sentence::no_version);
    VARUNO_TRY(major, java_major_version(*version));
    auto arch = read_java_property(output, "os.arch");
    if (!arch) return fail(sentence::no_arch);
    return JavaRuntime{std::string(path_text), std::string(*version), major, std::string(*arch)};
}

std::string java_path_text(const std::filesystem::path& executable) {
    return base::decode_output_line(executable.native());
}

RunPlace run_place_in(const std::filesystem::path& folder) {
    std::filesystem::path at = folder;
    // The error code overload makes an unreadable folder count as missing instead of throwing.
    std::error_code ec;
    while (!std::filesystem::is_directory(at, ec) && at.has_relative_path()) at = at.parent_path();
    return {at, std::nullopt};
}

Result<ProbeAnswer> ask_java(const std::filesystem::path& executable, const RunPlace& place,
                             std::chrono::milliseconds deadline, std::function<void(pid_t)> on_output) {
    platform::ProcessSpec spec;
    spec.program = executable.native();
    spec.args = {"-XshowSettings:properties", "-version"};
    spec.working_directory = place.folder;
    spec.environment = place.environment;
    VARUNO_TRY(run, platform::run_captured(std::move(spec),
                                                    {deadline, kProbeOutputKept, std::move(on_output)}));
    // Tested before the exit status, so a late probe is reported as a timeout and not as a failed
    // run.
    if (run.timed_out) return fail(sentence::probe_timeout);
    if (!run.status.success()) return fail(sentence::probe_failed);
    // Java prints these settings to standard error.
    const std::string output = base::decode_output_line(run.err.bytes);
    VARUNO_TRY(runtime, parse_java_properties(java_path_text(executable), output));
    ProbeAnswer answer{std::move(runtime), std::nullopt};
    if (auto home = read_java_property(output, "java.home")) answer.home = std::string(*home);
    return answer;
}

Result<JavaRuntime> probe_java(const std::filesystem::path& executable, std::chrono::milliseconds deadline,
                               std::function<void(pid_t)> on_output) {
    VARUNO_TRY(answer, ask_java(executable, {}, deadline, std::move(on_output)));
    return std::move(answer.runtime);
}

}  // namespace varuno::java
