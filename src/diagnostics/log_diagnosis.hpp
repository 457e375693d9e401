#pragma once
// Rule-based diagnosis of a run's log: a fixed table of known failures matched by substrings of
// the lowered, masked text where they state the failure, with the cause and the steps in Korean.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"

namespace varuno::diagnostics {

inline constexpr std::size_t kDiagnosisHeadChars = 196'608;
inline constexpr std::size_t kEvidenceLines = 3;
inline constexpr std::size_t kEvidenceLineChars = 400;

struct Finding {
    std::string id;
    std::string title;
    std::string observed;
    std::string possible_cause;
    std::vector<std::string> evidence;
    std::vector<std::string> steps;
    std::optional<std::string> action;  // the screen the window offers; null when none
    static constexpr std::string_view record_name = "Finding";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("id", &Finding::id), record::field("title", &Finding::title),
            record::field("observed", &Finding::observed),
            record::field("possible_cause", &Finding::possible_cause),
            record::field("evidence", &Finding::evidence), record::field("steps", &Finding::steps),
            record::field("action", &Finding::action));
    }
};

struct LogDiagnosis {
    std::vector<Finding> findings;  // never empty
    bool recognized = false;        // a rule matched (not the fallback)
    std::string log;                // the masked head that was diagnosed
    static constexpr std::string_view record_name = "LogDiagnosis";
    static constexpr auto fields() {
        return std::make_tuple(record::field("findings", &LogDiagnosis::findings),
                               record::field("recognized", &LogDiagnosis::recognized),
                               record::field("log", &LogDiagnosis::log));
    }
};

// Whether the game or the server of the diagnosed run is still running, as the launcher tracks
// it: a session that has not ended has no last error that it ended with.
enum class Session { ended, running };

// Whose log it is: a game's run, or a dedicated server's session (told also where no line says
// the server started: an excerpt, a console behind a panel's or a container's prefix). A game's
// log that holds a server's start is read as a server's from there all the same.
enum class Origin { game, server };

// Pure; never fails. Reads the first 196,608 characters of `text`, masked.
LogDiagnosis diagnose_log(std::string_view text, Session session = Session::ended,
                          Origin origin = Origin::game);

// The same for texts that are masked already (as the log readers answer them), masked no
// more: the needles are sought in `searched` (the whole run, which callers bound) while the
// result's `log` is the head of `shown`.
LogDiagnosis diagnose_masked_log(std::string_view shown, std::string_view searched,
                                 Session session = Session::ended, Origin origin = Origin::game);

// The Java major version of a class-file version number text (45 is Java 1, 69 is Java 25), or
// nothing outside that range or for anything but ASCII digits.
std::optional<std::uint32_t> class_version_to_java(std::optional<std::string_view> version);

}  // namespace varuno::diagnostics
