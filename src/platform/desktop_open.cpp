/*
 * Finds the handlers registered for a content type or URL scheme through GIO and starts them one
 * by one until a launch succeeds. Both public functions build a handler list, fall back to a
 * second GIO lookup when it is empty, and pass it to launch_first. GIO's references and error
 * objects are owned here, so each is wrapped or released on the way.
 */
#include "platform/desktop_open.hpp"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/child_environment.hpp"
#include "platform/files.hpp"

namespace varuno::platform {

namespace {

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over the error and frees it; the message is copied out first because it belongs to the
// error. Null gives empty text.
std::string take_error(GError* error) {
    std::string text = error && error->message ? error->message : "";
    if (error) g_error_free(error);
    return text;
}

// The handlers for a content type, the default first, each once.
std::vector<GPtr<GAppInfo>> handlers_for(const char* content_type) {
    std::vector<GPtr<GAppInfo>> out;
    auto seen = [&](GAppInfo* app) {
        for (const auto& known : out)
            if (g_app_info_equal(known.get(), app)) return true;
        return false;
    };
    if (GAppInfo* first = g_app_info_get_default_for_type(content_type, FALSE)) out.emplace_back(first);
    // The list and a reference to each entry are ours. An entry is either moved into `out` or, as
    // a duplicate, unreferenced, so the g_list_free at the end has only the list's nodes left to
    // free.
    GList* all = g_app_info_get_all_for_type(content_type);
    for (GList* l = all; l; l = l->next) {
        auto* app = G_APP_INFO(l->data);
        if (seen(app))
            g_object_unref(app);
        else
            out.emplace_back(app);
    }
    g_list_free(all);
    return out;
}

bool launch(GAppInfo* app, const char* uri, int quiet_fd, std::string& error_text) {
    // A list of one node on the stack, which must not be freed; the cast is there because GList
    // holds plain non-const pointers.
    GList uris{const_cast<char*>(uri), nullptr, nullptr};
    GError* error = nullptr;
    gboolean ok = FALSE;
    // The handler gets the environment we were started with.
    GPtr<GAppLaunchContext> context(g_app_launch_context_new());
    // This changes only the context's own copy of the environment; our process keeps the
    // variables.
    for (const std::string& name : web_view_only_names()) g_app_launch_context_unsetenv(context.get(), name.c_str());
    if (G_IS_DESKTOP_APP_INFO(app)) {
        // GLib's spawn closes every descriptor above 2 and reaps the child itself.
        ok = g_desktop_app_info_launch_uris_as_manager_with_fds(
            G_DESKTOP_APP_INFO(app), &uris, context.get(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
            nullptr, quiet_fd, quiet_fd, quiet_fd, &error);
    } else {
        ok = g_app_info_launch_uris(app, &uris, context.get(), &error);
    }
    if (ok) return true;
    error_text = take_error(error);
    return false;
}

// Tries each handler in turn; the first that starts wins.
Status launch_first(const std::vector<GPtr<GAppInfo>>& handlers, const char* uri) {
    // Opened for reading and writing because the one descriptor serves as the handler's standard
    // input as well as its output and error.
    auto quiet = open_file("/dev/null", O_RDWR);
    if (!quiet) return std::unexpected(quiet.error());
    std::string last_error;
    // Each failed launch overwrites the error text, so the sentence returned below carries the
    // last handler's.
    for (const auto& app : handlers)
        if (launch(app.get(), uri, quiet->get(), last_error)) return {};
    return fail(kOpenFailedPrefix + last_error);
}

}  // namespace

Status open_with_desktop(const std::filesystem::path& path) {
    GPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GError* error = nullptr;
    GPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                           G_FILE_QUERY_INFO_NONE, nullptr, &error));
    if (!info) return fail(kOpenFailedPrefix + take_error(error));
    const char* type = g_file_info_get_content_type(info.get());
    auto handlers = handlers_for(type ? type : "application/octet-stream");
    if (handlers.empty()) {
        // GIO's own wording for the same lookup.
        GAppInfo* none = g_file_query_default_handler(file.get(), nullptr, &error);
        if (none) {
            handlers.emplace_back(none);
        } else {
            return fail(kOpenFailedPrefix + take_error(error));
        }
    }
    std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), &g_free);
    return launch_first(handlers, uri.get());
}

Status open_url_with_desktop(const std::string& url) {
    std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(url.c_str()), &g_free);
    if (!scheme) return fail(std::string(kOpenFailedPrefix) + url);
    // A scheme of "https" is looked up as "x-scheme-handler/https", the content type under which
    // desktops register URL handlers.
    const std::string type = std::string("x-scheme-handler/") + scheme.get();
    auto handlers = handlers_for(type.c_str());
    if (handlers.empty()) {
        GAppInfo* none = g_app_info_get_default_for_uri_scheme(scheme.get());
        if (!none) return fail(std::string(kOpenFailedPrefix) + type);
        handlers.emplace_back(none);
    }
    return launch_first(handlers, url.c_str());
}

}  // namespace varuno::platform
