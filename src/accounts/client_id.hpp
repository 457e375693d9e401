#pragma once
// The OAuth client id of the application registration, fixed when the program is built.

#include <string_view>

namespace varuno::accounts {

// Empty unless the build set one.
std::string_view built_in_client_id();

// Sign-in is offered only with a client id that reads as a UUID.
bool client_id_configured(std::string_view client_id);

}  // namespace varuno::accounts
