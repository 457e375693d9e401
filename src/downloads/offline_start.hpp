#pragma once
// The one rule by which an installed game or server starts without its hosts: when a request of
// a job that allows it gets no usable answer (none at all, or one its reader marks as not what
// was asked for: an error page), what was stored and checked when it was installed serves, and
// the job asks no more. Any other answer is the host's word and fails as it always did.

#include <string_view>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "platform/http.hpp"

namespace varuno::downloads {

// Carried by the failure of an answer that is not the document asked for (an error status, a
// login page): for starting from what is stored, the host gave no answer.
inline constexpr std::string_view kUnusableAnswerCode = "HTTP_UNUSABLE_ANSWER";

inline bool got_no_usable_answer(const Failure& failure) {
    return platform::got_no_answer(failure) || failure.code == kUnusableAnswerCode;
}

// `ask` reaches the host; `stored` reads what was kept of its answer, checked, or fails.
template <class Ask, class Stored>
auto asked_or_stored(const JobControl* control, Ask&& ask, Stored&& stored) -> decltype(ask()) {
    if (!control || !control->offline_start_allowed) return ask();
    if (control->started_offline) {
        if (auto kept = stored()) return kept;
    }
    auto asked = ask();
    if (asked || !got_no_usable_answer(asked.error())) return asked;
    auto kept = stored();
    if (!kept) return asked;
    control->started_offline = true;
    return kept;
}

}  // namespace varuno::downloads
