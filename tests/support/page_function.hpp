#pragma once
// Runs an async function body in a web view's page and waits for its result, for the window
// tests and the window benchmarks alike.
#include <webkit2/webkit2.h>

#include <string>

namespace varuno::testing {

struct PageAnswer {
    std::string json_text;  // the result as JSON text
    std::string error;      // why the call failed; empty when it did not
};

// `arguments`, when given, is an a{sv} of the function's parameters; the call takes it over.
inline PageAnswer run_page_function(WebKitWebView* view, const std::string& body,
                                    GVariant* arguments = nullptr) {
    struct Evaluation {
        GMainLoop* loop;
        PageAnswer answer;
    } ev{g_main_loop_new(nullptr, FALSE), {}};
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, arguments, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* e = static_cast<Evaluation*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                char* text = jsc_value_to_json(value, 0);
                e->answer.json_text = text ? text : "null";
                g_free(text);
                g_object_unref(value);
            } else {
                e->answer.error = error ? error->message : "unknown";
                if (error) g_error_free(error);
            }
            g_main_loop_quit(e->loop);
        },
        &ev);
    g_main_loop_run(ev.loop);
    g_main_loop_unref(ev.loop);
    return ev.answer;
}

}  // namespace varuno::testing
