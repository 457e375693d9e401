#pragma once
// The account commands: offline profiles, switching, sign-out, removal and Microsoft sign-in.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "storage/records.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

Result<storage::Account> create_offline_account_body(Core& core, std::string_view name, bool accepted);
Status switch_account_body(Core& core, std::string_view id);
Status logout_account_body(Core& core, std::string_view id);
Status remove_account_body(Core& core, std::string_view id);
Result<storage::Account> microsoft_login_body(Core& core);

// `create_offline_account`, `switch_account`, `logout_account`, `remove_account`, `microsoft_login`.
void register_account_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
