#include "shell/first_paint.hpp"

#include <array>
#include <cctype>
#include <chrono>

#include "base/record.hpp"
#include "platform/sqlite.hpp"
#include "storage/data_root.hpp"

namespace varuno::shell {

namespace {

struct ThemeBackground {
    std::string_view theme;
    std::string_view dark;
    std::string_view light;
};

// As the page's tokens give --bg; a theme that sets none keeps the first row's.
constexpr std::array<ThemeBackground, 4> kBackgrounds{{
    {"forest", "#181a1e", "#f3f4f6"},
    {"conversation", "#1a1d1a", "#f4f6f1"},
    {"studio", "#15171c", "#f5f6f8"},
    {"arcade", "#1b1916", "#f6f3ec"},
}};

}  // namespace

std::string page_background(const storage::Preferences& preferences, bool system_dark) {
    const bool dark = preferences.color_mode == "system" ? system_dark : preferences.color_mode != "light";
    const ThemeBackground* row = &kBackgrounds[0];
    for (const auto& candidate : kBackgrounds)
        if (candidate.theme == preferences.theme) row = &candidate;
    return std::string(dark ? row->dark : row->light);
}

bool desktop_prefers_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    std::string name = theme ? theme : "";
    g_free(theme);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prefer_dark || name.ends_with("-dark") || name.ends_with(":dark");
}

std::string stored_page_background(const std::filesystem::path& data_root) {
    storage::Preferences preferences;
    // Opened only where it is: a first start creates nothing here before Core does.
    const std::filesystem::path file = data_root / storage::kDatabaseFile;
    std::error_code missing;
    auto db = std::filesystem::is_regular_file(file, missing)
                  ? platform::Database::open(file, std::chrono::milliseconds(50))
                  : Result<platform::Database>(fail(std::string()));
    if (db) {
        auto text = platform::query_single_text(*db, "SELECT value FROM settings WHERE key=?1",
                                                storage::kPreferencesKey);
        if (text && *text)
            if (auto stored = record::read<storage::Preferences>(**text)) preferences = std::move(*stored);
    }
    return page_background(preferences, desktop_prefers_dark());
}

void paint_background(GtkWidget* window, WebKitWebView* view, std::string_view colour) {
    GdkRGBA rgba{};
    const std::string text(colour);
    if (!gdk_rgba_parse(&rgba, text.c_str())) return;
    webkit_web_view_set_background_color(view, &rgba);
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rule = "window { background-color: " + text + "; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

}  // namespace varuno::shell
