#include "diagnostics/instance_log.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>
#include <vector>

#include "base/text.hpp"
#include "diagnostics/mask_secrets.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::diagnostics {

namespace fs = std::filesystem;

namespace {

const RE2& crash_name_pattern() {
    static const RE2 pattern(R"(^crash-[A-Za-z0-9_.-]+-(client|server|fml)\.txt$)");
    return pattern;
}

// Reads up to `limit` bytes from where the descriptor stands.
Result<std::string> read_up_to(int fd, std::size_t limit) {
    std::string out(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, out.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail_os();
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

// A path with "/" between its parts and no "." or ".." among them ("/srv/./crash-reports/x"
// as older servers print it is "/srv/crash-reports/x").
std::string normalized(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return fs::path(text).lexically_normal().generic_string();
}

std::string note_unlinked(std::string_view text) {
    return mask_secrets(
        fmt::format("{}\n[Varuno] 로그의 충돌 보고서 경로를 안전하게 연결하지 못했습니다. 원본은 "
                    "변경하지 않았습니다.",
                    text));
}

std::string note_unread(std::string_view text, std::string_view name) {
    return mask_secrets(
        fmt::format("{}\n[Varuno] 로그가 가리킨 충돌 보고서 {}을 읽지 못했습니다. 파일/권한/안전한 "
                    "경로를 확인해 주세요. 원본은 변경하지 "
                    "않았습니다.",
                    text, name));
}

// The last `count` code points of a UTF-8 text, fewer where the cut would split a credential.
std::string_view last_characters(std::string_view text, std::size_t count) {
    std::size_t at = text.size();
    for (std::size_t seen = 0; at > 0 && seen < count; ++seen) {
        do --at;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    }
    return text.substr(secret_free_start(text, at));
}

struct LogEntry {
    std::string name;
    std::optional<fs::file_time_type> modified;
};

}  // namespace

namespace {

// Bytes from `offset` on, as many as `limit`.
Result<std::string> read_bytes(int fd, std::size_t offset, std::size_t limit) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return fail_os();
    return read_up_to(fd, limit);
}

// Bytes decoded; when they start inside the file, a character cut at their start shows as one
// replacement character, not one per leftover byte.
std::string decoded(std::string_view bytes, bool inside) {
    std::size_t cut = 0;
    if (inside)
        while (cut < 3 && cut < bytes.size() &&
               (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            ++cut;
    return (cut > 0 ? std::string("\uFFFD") : std::string()) +
           base::decode_output_line(bytes.substr(cut));
}

// The last `count` of the bytes, decoded; `inside` when the bytes themselves start inside the file.
// The bytes before them are looked at so that the cut never leaves a credential without its label.
std::string decoded_tail(std::string_view bytes, std::size_t count, bool inside) {
    const std::size_t from = bytes.size() > count ? bytes.size() - count : 0;
    return decoded(bytes.substr(secret_free_start(bytes, from)), inside || from > 0);
}

Result<std::size_t> size_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_os();
    return static_cast<std::size_t>(st.st_size);
}

}  // namespace

Result<std::string> read_log_tail(const fs::path& file) {
    VARUNO_TRY(fd, platform::open_file(file, O_RDONLY | O_NONBLOCK));
    VARUNO_TRY(size, size_of(fd.get()));
    const std::size_t offset = size > kLogTailBytes ? size - kLogTailBytes : 0;
    const std::size_t context = std::min(offset, kSecretLookBehind);
    VARUNO_TRY(bytes, read_bytes(fd.get(), offset - context, context + kLogTailBytes));
    return decoded_tail(bytes, bytes.size() > context ? bytes.size() - context : 0, offset > 0);
}

Result<LogReads> read_log_reads(const fs::path& file, std::size_t limit, std::size_t tail) {
    VARUNO_TRY(fd, platform::open_file(file, O_RDONLY | O_NONBLOCK));
    VARUNO_TRY(size, size_of(fd.get()));
    // What the file holds now; a game still writing to it adds lines later.
    if (size <= limit) {
        VARUNO_TRY(bytes, read_bytes(fd.get(), 0, size));
        return LogReads{.tail = decoded_tail(bytes, tail, false), .bounded = decoded(bytes, false)};
    }
    VARUNO_TRY(head, read_bytes(fd.get(), 0, limit / 2));
    const std::size_t context = std::min(size - limit / 2, kSecretLookBehind);
    VARUNO_TRY(end, read_bytes(fd.get(), size - limit / 2 - context, context + limit / 2));
    const std::string_view after(std::string_view(end).substr(secret_free_start(end, context)));
    return LogReads{.tail = decoded_tail(end, tail, true),
                    .bounded = decoded(head, false) + "\n" + decoded(after, true)};
}

std::optional<std::string> find_crash_report_path(std::string_view text) {
    // The loaders write their own report with no colon ("Crash report saved to ./crash-…").
    static constexpr std::array<std::string_view, 3> kPhrases = {
        "Crash report saved to:", "This crash report has been saved to:", "Crash report saved to "};
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (auto phrase : kPhrases) {
            const auto at = line.find(phrase);
            if (at == std::string_view::npos) continue;
            std::string path(line.substr(at + phrase.size()));
            for (std::size_t m; (m = path.find("#@!@#")) != std::string::npos;) path.erase(m, 5);
            std::string_view trimmed = base::trim_white_space(path);
            while (!trimmed.empty() && (trimmed.front() == '"' || trimmed.front() == '\''))
                trimmed.remove_prefix(1);
            while (!trimmed.empty() && (trimmed.back() == '"' || trimmed.back() == '\''))
                trimmed.remove_suffix(1);
            return std::string(trimmed);
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<std::string> check_crash_report_name(std::string_view path_text,
                                                   std::string_view kind) {
    const auto slash = path_text.find_last_of("/\\");
    const std::string_view name =
        slash == std::string_view::npos ? path_text : path_text.substr(slash + 1);
    std::string found;
    // The loader's report ("crash-…-fml.txt") is the game's or the server's alike.
    if (name.size() > kCrashNameLimit || !RE2::FullMatch(name, crash_name_pattern(), &found) ||
        (found != kind && found != "fml"))
        return std::nullopt;
    return std::string(name);
}

namespace {

// What a text's line naming a crash report leads to: the report's head, or the note said instead.
struct CrashLink {
    enum class State { none, unlinked, unread, linked } state = State::none;
    std::string name;
    std::string head;
    bool cut = false;
};

CrashLink find_crash_link(const fs::path& dir, const std::optional<std::string>& path_text,
                          std::string_view kind) {
    if (!path_text) return {};
    const auto name = check_crash_report_name(*path_text, kind);
    if (!name) return {.state = CrashLink::State::unlinked};
    const CrashLink unread{.state = CrashLink::State::unread, .name = *name};
    const std::string relative = "crash-reports/" + *name;
    auto target = platform::resolve_safe_path(dir, relative);
    if (!target) return unread;
    const std::string given = normalized(*path_text);
    const bool accepted = (given.starts_with('/') && given == normalized(target->string())) ||
                          given == *name || given == relative;
    if (!accepted) return unread;
    auto opened = platform::open_no_follow(*target);
    if (!opened || !S_ISREG(opened->status.st_mode) ||
        static_cast<std::size_t>(opened->status.st_size) > kCrashReportLimit)
        return unread;
    auto head = read_up_to(opened->fd.get(), kCrashReportHead);
    if (!head) return unread;
    return {.state = CrashLink::State::linked,
            .name = *name,
            .head = base::decode_output_line(*head),
            .cut = static_cast<std::size_t>(opened->status.st_size) > kCrashReportHead};
}

std::string linked_text(const CrashLink& link, std::string_view text, std::size_t behind) {
    switch (link.state) {
        case CrashLink::State::none:
            return mask_secrets(text);
        case CrashLink::State::unlinked:
            return note_unlinked(text);
        case CrashLink::State::unread:
            return note_unread(text, link.name);
        case CrashLink::State::linked:
            break;
    }
    return mask_secrets(fmt::format("[로그가 연결한 충돌 보고서: {}{}]\n{}\n[실행 로그]\n{}",
                                    link.name, link.cut ? " · 앞부분 96 KiB" : "", link.head,
                                    last_characters(text, behind)));
}

}  // namespace

std::string link_crash_report(const fs::path& dir, std::string_view text, std::string_view kind,
                              std::size_t behind) {
    return linked_text(find_crash_link(dir, find_crash_report_path(text), kind), text, behind);
}

RunTexts link_crash_reports(const fs::path& dir, std::string_view shown, std::string_view searched,
                            std::string_view kind) {
    const auto shown_path = find_crash_report_path(shown);
    const auto searched_path = find_crash_report_path(searched);
    const CrashLink shown_link = find_crash_link(dir, shown_path, kind);
    const CrashLink other =
        searched_path == shown_path ? CrashLink{} : find_crash_link(dir, searched_path, kind);
    const CrashLink& searched_link = searched_path == shown_path ? shown_link : other;
    return {linked_text(shown_link, shown, kLogTailBytes),
            linked_text(searched_link, searched, std::numeric_limits<std::size_t>::max())};
}

namespace {

// The names of the latest run's files in `folder`, oldest first; none when it has none.
Result<std::vector<std::string>> latest_run_files(const fs::path& folder, std::string_view id) {
    const std::array<std::string, 3> prefixes = {
        fmt::format("game-{}-", id), fmt::format("loader-{}-", id), fmt::format("task-{}-", id)};
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(os_error_text(ec.value()));
    std::vector<LogEntry> entries;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = base::decode_output_line(it->path().filename().native());
        if (std::none_of(prefixes.begin(), prefixes.end(),
                         [&](const auto& p) { return name.starts_with(p); }))
            continue;
        std::error_code time_error;
        const auto modified = it->last_write_time(time_error);
        entries.push_back(
            {it->path().filename().native(), time_error ? std::nullopt : std::optional(modified)});
    }
    if (entries.empty()) return std::vector<std::string>();
    std::stable_sort(entries.begin(), entries.end(), [](const LogEntry& a, const LogEntry& b) {
        if (!a.modified || !b.modified) return !a.modified && b.modified;
        return *a.modified < *b.modified;
    });

    std::string_view newest = entries.back().name;
    for (const auto& p : prefixes) {
        if (newest.starts_with(p)) {
            newest.remove_prefix(p.size());
            break;
        }
    }
    const std::string key = fs::path(newest).stem().string();
    if (key.empty() || key == "." || key == "..") return fail("실행 로그 이름 확인 실패");

    std::vector<std::string> names;
    for (auto& entry : entries) {
        if (std::none_of(prefixes.begin(), prefixes.end(),
                         [&](const auto& p) { return entry.name.starts_with(p + key + "."); }))
            continue;
        if (!base::is_valid_utf8(entry.name)) return fail("로그 파일 이름 확인 실패");
        names.push_back(std::move(entry.name));
    }
    return names;
}

std::string file_section(std::string_view name, std::string_view text) {
    return fmt::format("[{}]\n{}\n", name, text);
}

}  // namespace

Result<std::string> read_run_logs(const fs::path& data_root, std::string_view id,
                                  const fs::path& game_dir) {
    VARUNO_TRY(folder, platform::resolve_safe_path(data_root, "logs"));
    VARUNO_TRY(names, latest_run_files(folder, id));
    if (names.empty()) return std::string(kNoLogText);
    std::string run;
    bool all_empty = true, unwritten_record = false;
    for (const auto& name : names) {
        VARUNO_TRY(file, platform::resolve_safe_path(folder, name));
        VARUNO_TRY(text, read_log_tail(file));
        all_empty = all_empty && text.empty();
        unwritten_record = unwritten_record || (text.empty() && name.starts_with("task-"));
        run += file_section(name, text);
    }
    if (all_empty && unwritten_record) return std::string(kUnwrittenLogText);
    return link_crash_report(game_dir, run, "client");
}

Result<RunTexts> read_run_texts(const fs::path& data_root, std::string_view id,
                                const fs::path& game_dir) {
    VARUNO_TRY(folder, platform::resolve_safe_path(data_root, "logs"));
    VARUNO_TRY(names, latest_run_files(folder, id));
    if (names.empty()) return RunTexts{std::string(kNoLogText), std::string(kNoLogText)};
    std::string shown, searched;
    for (const auto& name : names) {
        VARUNO_TRY(file, platform::resolve_safe_path(folder, name));
        VARUNO_TRY(reads, read_log_reads(file));
        shown += file_section(name, reads.tail);
        searched += file_section(name, reads.bounded);
    }
    return link_crash_reports(game_dir, shown, searched, "client");
}

}  // namespace varuno::diagnostics
