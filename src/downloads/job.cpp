#include "downloads/job.hpp"

#include <algorithm>

namespace varuno::downloads {

bool is_active_status(std::string_view word) {
    return word == status::queued || word == status::running || word == status::paused ||
           word == status::cancelling;
}

bool is_status_word(std::string_view word) {
    return std::find(kStatusWords.begin(), kStatusWords.end(), word) != kStatusWords.end();
}

bool is_live_phase(std::string_view word) {
    return word == phase::game_running || word == phase::server_starting;
}

}  // namespace varuno::downloads
