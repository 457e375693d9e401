#include "accounts/client_id.hpp"

#include "base/uuid.hpp"

#ifndef VARUNO_OAUTH_CLIENT_ID
#define VARUNO_OAUTH_CLIENT_ID ""
#endif

namespace varuno::accounts {

std::string_view built_in_client_id() { return VARUNO_OAUTH_CLIENT_ID; }

bool client_id_configured(std::string_view client_id) {
    return base::parse_uuid(client_id).has_value();
}

}  // namespace varuno::accounts
