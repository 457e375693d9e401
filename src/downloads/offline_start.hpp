#pragma once
// The one rule by which an installed game or server starts without its hosts: when a request of
// a job that allows it gets no answer at all, what was stored and checked when it was installed
// serves, and the job asks no more. Any answer, even an error, is the host's word and fails as
// it always did.

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "platform/http.hpp"

namespace varuno::downloads {

// `ask` reaches the host; `stored` reads what was kept of its answer, checked, or fails.
template <class Ask, class Stored>
auto asked_or_stored(const JobControl* control, Ask&& ask, Stored&& stored) -> decltype(ask()) {
    if (!control || !control->offline_start_allowed) return ask();
    if (control->started_offline) {
        if (auto kept = stored()) return kept;
    }
    auto asked = ask();
    if (asked || !platform::got_no_answer(asked.error())) return asked;
    auto kept = stored();
    if (!kept) return asked;
    control->started_offline = true;
    return kept;
}

}  // namespace varuno::downloads
