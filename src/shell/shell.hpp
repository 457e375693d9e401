#pragma once
// The window: a GTK window holding the web view that shows the embedded front end, the
// asset scheme it is served from, and the command bridge between page and back end.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "shell/page_recovery.hpp"
#include "shell/shell_context.hpp"

namespace varuno::shell {

class Shell {
public:
    // Builds the window and web view (not yet shown or loaded). Needs an initialised GTK.
    static Result<std::unique_ptr<Shell>> create(const ShellContext& context, app::Dispatcher& dispatcher);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    void show();
    // Starts loading the page. While requests are held, the page's files are kept back, so no
    // script of the page runs (and no call can come) until `release_page_requests`.
    void load_page();
    void hold_page_requests();
    void release_page_requests();

    GtkWindow* window() const { return GTK_WINDOW(window_); }
    WebKitWebView* web_view() const { return view_; }
    // The handle commands and event tasks use; safe to call from any thread.
    std::shared_ptr<app::AppHandle> app_handle() const;
    // The per-user application data folder, for commands that write beside the data root.
    void set_app_data_dir(const std::filesystem::path& dir);

    // Decides a close request of the window; true lets it close. Unset: always close.
    std::function<bool()> close_request;
    // Called on the main thread after each answered command (the benchmark's probe).
    std::function<void(const std::string& command)> on_reply;

    // Delivers an event to the page if it listens to it. Main thread only.
    void deliver_event(const std::string& event, const std::string& payload_json);

private:
    class Handle;
    Shell(const ShellContext& context, app::Dispatcher& dispatcher);

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self);

    // A dead web process: its page's calls go unanswered, and the page comes back (or, past
    // the reload budget, the static page that asks for a restart).
    void recover_page();

    void answer_scheme_request(WebKitURISchemeRequest* request);
    bool page_is_ours() const;
    bool carries_bridge_token(const nlohmann::json& message) const;
    void handle_message(const std::string& text, WebKitScriptMessageReply* reply, JSCContext* js);

    const ShellContext& context_;
    app::Dispatcher& dispatcher_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    std::shared_ptr<Handle> handle_;
    std::map<std::string, int, std::less<>> listened_;  // event name -> listeners in the page
    std::uint64_t page_generation_ = 0;  // raised whenever the page's web process dies
    bool page_lost_ = false;             // the static page is shown; no calls, no events
    ReloadBudget reloads_;
    bool holding_requests_ = false;
    std::vector<WebKitURISchemeRequest*> held_requests_;  // referenced, in arrival order
};

// Queues `fn` as an idle source of the main context; it runs on the main thread at the loop's
// next iteration, never in place, from whichever thread it is queued.
void queue_on_main_thread(std::function<void()> fn);

// Whether a URI belongs to the embedded front end (the only place the view may go).
bool is_own_uri(std::string_view uri);

}  // namespace varuno::shell
