#include "updates/verified.hpp"

namespace varuno::updates {

// Set at configure time (VARUNO_UPDATE_SIGNING_KEY); never read from the data folder.
std::string_view update_signing_key() {
    return VARUNO_UPDATE_SIGNING_KEY;
}

}  // namespace varuno::updates
