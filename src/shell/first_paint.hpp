#pragma once
// The colour the window and the web view are painted in before the page draws: the page's own
// background for the stored appearance, so a start never flashes white before the page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "storage/preferences.hpp"

namespace varuno::shell {

// The page's background ("#rrggbb") for a theme and colour mode; `system_dark` decides the
// "system" mode. Unknown themes take the default's, as the page's style sheet does.
std::string page_background(const storage::Preferences& preferences, bool system_dark);

// Whether the desktop asks applications for their dark look (what the page's
// prefers-color-scheme follows).
bool desktop_prefers_dark();

// The stored appearance's background, read before Core opens the data: one look at the
// preferences in the data root's database; a database missing, locked or unreadable gives the
// default appearance's.
std::string stored_page_background(const std::filesystem::path& data_root);

// Paints the window and the view in `colour` ("#rrggbb") from their first frame.
void paint_background(GtkWidget* window, WebKitWebView* view, std::string_view colour);

}  // namespace varuno::shell
