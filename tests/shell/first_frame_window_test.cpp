// The window's first frame: before the page has drawn anything (its files held back, as the
// program holds them while Core starts), the window is already the page's background for the
// stored appearance, never white; and the shell's colours are the ones the page's style sheet
// gives every theme and mode. The first frame is saved as a PNG.
#include <gtest/gtest.h>

#include <string>

#include "shell/first_paint.hpp"
#include "storage/preferences.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;

namespace {

// The colour of the pixel at the middle of the window as it is on screen, as "#rrggbb"; the
// window's picture is saved under `name`.
std::string first_frame(GtkWindow* window, const std::string& name) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk) return "";
    const int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, width, height);
    if (!shot) return "";
    const std::filesystem::path file =
        std::filesystem::path(VARUNO_BUILD_DIR) / "window-views" / (name + ".png");
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr));
    const guchar* pixel = gdk_pixbuf_get_pixels(shot) + (height / 2) * gdk_pixbuf_get_rowstride(shot) +
                          (width / 2) * gdk_pixbuf_get_n_channels(shot);
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", pixel[0], pixel[1], pixel[2]);
    g_object_unref(shot);
    return text;
}

// "rgb(r, g, b)" as the page computes it, from "#rrggbb".
std::string css_rgb(const std::string& hex) {
    const auto part = [&](int at) { return std::stoi(hex.substr(at, 2), nullptr, 16); };
    return "rgb(" + std::to_string(part(1)) + ", " + std::to_string(part(3)) + ", " +
           std::to_string(part(5)) + ")";
}

class FirstFrameWindowTest : public vt::WindowHarness {};

}  // namespace

TEST_F(FirstFrameWindowTest, TheWindowIsThePagesBackgroundFromItsFirstFrame) {
    // Every theme and mode the page knows: the shell's colour is the page's own.
    for (const char* theme : {"forest", "conversation", "studio", "arcade"}) {
        for (const char* mode : {"dark", "light"}) {
            storage::Preferences preferences;
            preferences.theme = theme;
            preferences.color_mode = mode;
            const std::string page =
                eval("const root = document.documentElement; root.dataset.theme = " + vt::js_text(theme) +
                     "; root.dataset.mode = " + vt::js_text(mode) +
                     "; return getComputedStyle(root).backgroundColor;");
            EXPECT_EQ(page, "\"" + css_rgb(shell::page_background(preferences, false)) + "\"")
                << theme << " " << mode;
        }
    }

    // The player chose 아케이드 in light; the next start's window is that before the page draws.
    storage::Preferences chosen;
    chosen.theme = "arcade";
    chosen.color_mode = "light";
    ASSERT_TRUE(storage::store_preferences(dispatcher.core()->storage, chosen));
    TearDown();
    auto created = shell::Shell::create(context, dispatcher);
    ASSERT_TRUE(created) << created.error().message;
    window = std::move(*created);
    shell::paint_background(GTK_WIDGET(window->window()), window->web_view(),
                            shell::stored_page_background(dir.path()));
    window->hold_page_requests();
    window->load_page();
    window->show();
    vt::pump_a_while();
    EXPECT_EQ(first_frame(window->window(), "start-first-frame"), "#f6f3ec");

    // A data folder with no database yet (the first start) is the default dark page.
    vt::TempDir fresh;
    EXPECT_EQ(shell::stored_page_background(fresh.path()), "#181a1e");
    window->release_page_requests();
}

