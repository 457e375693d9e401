/*
 * Checks three kinds of outside text before the launcher uses them: the JSON player lists of a
 * server folder, a console line answering "list", and a requested player action. List files pass
 * through one bounded read, then a reader that parses, checks and sorts the entries; the first
 * failure ends it, so a caller gets all four lists or an error. The reply parser and the command
 * builder touch no files and share the readers' name and address rules. No state is kept between
 * calls beyond constant tables and patterns.
 */
#include "servers/run/players.hpp"

#include <arpa/inet.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::servers {

namespace {

bool is_player_name(std::string_view name) {
    return !name.empty() && name.size() <= 16 && base::only_ascii_alnum_or(name, "_");
}

std::optional<std::string> standard_address(std::string_view text) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    std::array<unsigned char, 16> bytes{};
    char out[INET6_ADDRSTRLEN] = {};
    for (const int family : {AF_INET, AF_INET6})
        if (::inet_pton(family, copy.c_str(), bytes.data()) == 1 &&
            ::inet_ntop(family, bytes.data(), out, sizeof out))
            return std::string(out);
    return std::nullopt;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The file's text, none when it does not exist; `too_large` when its size passes the limit.
Result<std::optional<std::string>> read_list_file(const std::filesystem::path& folder,
                                                  std::string_view name,
                                                  const std::string& too_large) {
    VARUNO_TRY(path, platform::resolve_safe_path(folder, name));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a missing file counts as no list; any other error is reported, so a list that
        // cannot be reached is not shown as empty.
        if (errno == ENOENT) return std::optional<std::string>();
        return fail_os();
    }
    if (static_cast<std::uint64_t>(st.st_size) > kPlayerFileLimit) return fail(too_large);
    // The limit goes along to the read too, since the file can grow after stat looked at it.
    VARUNO_TRY(text, platform::read_whole_file(path, kPlayerFileLimit, too_large));
    return std::optional<std::string>(std::move(text));
}

// An overlong reason in a file is shortened, while a bad name, ID or address fails the whole list.
void cut_reason(std::optional<std::string>& reason) {
    if (reason) *reason = base::truncate_chars(*reason, kReasonChars);
}

Result<std::vector<Member>> read_member_list(const std::filesystem::path& folder,
                                             std::string_view file) {
    const std::string name(file);
    VARUNO_TRY(text, read_list_file(folder, file, std::string(sentence::player_file_size) + name));
    if (!text) return std::vector<Member>{};
    auto members = record::read<std::vector<Member>>(*text);
    if (!members) return fail(name + std::string(sentence::player_file_unreadable));
    if (members->size() > kPlayerEntriesLimit)
        return fail(std::string(sentence::player_entries) + name);
    for (Member& member : *members) {
        if (!base::parse_uuid(member.uuid)) return fail(name + std::string(sentence::player_uuid));
        if (!is_player_name(member.name)) return fail(name + std::string(sentence::player_name));
        cut_reason(member.reason);
    }
    // Ignoring case puts "alex" before "Bob", which byte order would not; names equal but for case
    // keep their file order.
    std::stable_sort(members->begin(), members->end(), [](const Member& a, const Member& b) {
        return lower_ascii(a.name) < lower_ascii(b.name);
    });
    return std::move(*members);
}

Result<std::vector<IpMember>> read_ip_list(const std::filesystem::path& folder) {
    VARUNO_TRY(text,
               read_list_file(folder, "banned-ips.json", std::string(sentence::ip_file_size)));
    if (!text) return std::vector<IpMember>{};
    auto members = record::read<std::vector<IpMember>>(*text);
    if (!members) return fail(std::string(sentence::ip_file_unreadable));
    if (members->size() > kPlayerEntriesLimit) return fail(std::string(sentence::ip_entries));
    for (IpMember& member : *members) {
        // Only a check: the entry keeps the spelling the file has, not the standard form.
        if (!standard_address(member.ip)) return fail(std::string(sentence::ip_format));
        cut_reason(member.reason);
    }
    std::stable_sort(members->begin(), members->end(),
                     [](const IpMember& a, const IpMember& b) { return a.ip < b.ip; });
    return std::move(*members);
}

}  // namespace

Result<ServerPlayers> read_player_files(const std::filesystem::path& server_folder) {
    // `online` and `online_notice` stay unset here, as the files say nothing of who is connected.
    ServerPlayers players;
    VARUNO_TRY(operators, read_member_list(server_folder, "ops.json"));
    VARUNO_TRY(whitelist, read_member_list(server_folder, "whitelist.json"));
    VARUNO_TRY(banned, read_member_list(server_folder, "banned-players.json"));
    VARUNO_TRY(banned_ips, read_ip_list(server_folder));
    players.operators = std::move(operators);
    players.whitelist = std::move(whitelist);
    players.banned = std::move(banned);
    players.banned_ips = std::move(banned_ips);
    return players;
}

std::optional<std::vector<std::string>> parse_online_reply(std::string_view line) {
    static const re2::RE2 ansi("\\x1b\\[[0-?]*[ -/]*[@-~]");
    // "[12:00:00 INFO]: There are 2 of a max of 20 players online: Alex, Steve" gives "2", "20"
    // and "Alex, Steve". The whole line must match, so a chat line quoting such a reply behind
    // "<Steve>" does not.
    static const re2::RE2 reply(
        "^(?:\\[[^\\]\\r\\n]{1,80}\\]\\s*)*:?\\s*There are (\\d+) of a max of (\\d+) players "
        "online:\\s*(.*?)\\s*$");
    std::string text(line);
    re2::RE2::GlobalReplace(&text, ansi, "");
    std::string_view rest = text;
    // The line's own trailing CR goes first; otherwise the search below would find that one and
    // drop the whole text. What remains after the last inner CR is the text written last over the
    // line.
    if (rest.ends_with('\r')) rest.remove_suffix(1);
    if (const auto cr = rest.rfind('\r'); cr != std::string_view::npos) rest.remove_prefix(cr + 1);
    rest = base::trim_white_space(rest);
    std::string count_text, max_text, names_text;
    if (!re2::RE2::FullMatch(re2::StringPiece(rest.data(), rest.size()), reply, &count_text,
                             &max_text, &names_text))
        return std::nullopt;
    std::uint64_t count = 0, max = 0;
    // Nineteen digits always fit in 64 bits, so stoull cannot throw on a longer number.
    if (!re2::RE2::FullMatch(count_text, "\\d{1,19}") ||
        !re2::RE2::FullMatch(max_text, "\\d{1,19}"))
        return std::nullopt;
    count = std::stoull(count_text);
    max = std::stoull(max_text);
    if (count > kPlayerEntriesLimit || max < count) return std::nullopt;
    std::vector<std::string> names;
    // Splitting an empty text would yield one empty name, and a valid reply of 0 players would
    // then fail the count.
    if (!names_text.empty()) {
        std::string_view all = names_text;
        for (;;) {
            const auto comma = all.find(',');
            names.emplace_back(base::trim_white_space(all.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            all.remove_prefix(comma + 1);
        }
    }
    // A reply cut short or spread over several lines fails here: "There are 3" followed by two
    // names gives none, not a partial list.
    if (names.size() != count) return std::nullopt;
    std::set<std::string> seen;
    // One bad name, or one repeated in another case ("Alex, alex"), refuses the whole line.
    for (const std::string& name : names)
        if (!is_player_name(name) || !seen.insert(lower_ascii(name)).second) return std::nullopt;
    return names;
}

Result<std::string> player_command(std::string_view action, std::string_view name,
                                   std::string_view reason, bool confirmed) {
    // `address` picks which check the target passes; `with_reason` tells whether the verb takes a
    // reason behind it.
    struct Verb {
        std::string_view action, verb;
        bool address, with_reason;
    };
    static constexpr std::array<Verb, 8> kVerbs = {
        {{"grant_op", "op", false, false},
         {"revoke_op", "deop", false, false},
         {"whitelist_add", "whitelist add", false, false},
         {"whitelist_remove", "whitelist remove", false, false},
         {"ban", "ban", false, true},
         {"pardon", "pardon", false, false},
         {"ban_ip", "ban-ip", true, true},
         {"pardon_ip", "pardon-ip", true, false}}};
    const auto verb = std::find_if(kVerbs.begin(), kVerbs.end(),
                                   [action](const Verb& v) { return v.action == action; });
    if (verb == kVerbs.end())
        return fail(std::string("unknown player action: ") + std::string(action));
    if (!confirmed) return fail(std::string(sentence::player_confirm));
    std::string target;
    if (verb->address) {
        auto address = standard_address(name);
        if (!address) return fail(std::string(sentence::player_ip));
        target = std::move(*address);
    } else {
        if (!is_player_name(name)) return fail(std::string(sentence::player_name_rule));
        target = std::string(name);
    }
    // The length 3 is given because the literal holds a NUL, where a plain string_view would end.
    // The raw reason is checked for every action, even one that drops it, so a line break at its
    // end fails rather than being trimmed away.
    if (base::scalar_count(reason) > kCommandReasonChars ||
        reason.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
        return fail(std::string(sentence::player_reason));
    std::string command = std::string(verb->verb) + " " + target;
    const std::string_view trimmed = base::trim_white_space(reason);
    // "ban" on Alex with " spam " gives "ban Alex spam", and with a blank reason "ban Alex";
    // "grant_op" gives "op Alex" whatever the reason.
    if (verb->with_reason && !trimmed.empty()) command += " " + std::string(trimmed);
    return command;
}

}  // namespace varuno::servers
