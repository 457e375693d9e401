#pragma once
// The skin commands: the skin view, choosing and uploading a new skin, and the local preview.

#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "skins/skin_change.hpp"
#include "skins/skin_image.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

Result<std::optional<skins::SkinImage>> account_skin_body(Core& core, std::string_view id);
// The data guards, the account listed, a Microsoft account that is signed in.
Status check_skin_account(const Core& core, std::string_view id);
Result<std::optional<skins::SkinDraft>> choose_account_skin_body(Core& core, AppHandle& app, std::string_view id);
Result<std::optional<skins::SkinDraft>> choose_skin_preview_body(AppHandle& app);
Result<std::string> apply_account_skin_body(Core& core, std::string_view id, std::string_view draft,
                                            std::string_view variant, bool consent);
Status save_skin_preview_body(AppHandle& app, std::string_view image);

// `account_skin`, `choose_account_skin`, `choose_skin_preview`, `apply_account_skin`, `save_skin_preview`.
void register_skin_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
