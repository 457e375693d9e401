// The floor of the window memory bench: the least GTK + WebKit program of the launcher's kind,
// linking nothing of the launcher, whose page draws Korean text in the page's own fonts and
// repaints its whole window once. It prints "ready" once that frame is drawn and ends when its
// standard input closes.
//
//   memory_floor [always|never|on-demand]

#include <gtk/gtk.h>
#include <glib-unix.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The font stack and sizes of the launcher's page, the words of its sidebar and a paragraph of
// its kind; the second colour is painted over the whole window once the fonts are in.
constexpr const char* kPage = R"(<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>floor</title><style>
@font-face { font-family: "Varuno Arrows"; src: local("Noto Sans"), local("DejaVu Sans"),
  local("Liberation Sans"); unicode-range: U+2190-21FF; }
:root { --font: "Varuno Arrows", "Noto Sans KR", "Noto Sans CJK KR", "NanumGothic", system-ui,
  sans-serif; }
html, body { margin: 0; height: 100%; }
body { font-family: var(--font); font-size: 14px; color: #e6e8eb; background: #181a1e; }
body.repainted { background: #1c1f24; }
nav { display: flex; flex-direction: column; gap: 8px; padding: 16px; width: 180px; float: left; }
main { padding: 16px; }
h1 { font-size: 22px; font-weight: 700; }
p { line-height: 1.6; }
strong { font-weight: 600; }
</style></head><body>
<nav><span>홈</span><span>인스턴스</span><span>서버</span><span>친구</span><span>다운로드</span>
<span>설정</span></nav>
<main><h1>바루노 런처 → 홈</h1>
<p>인스턴스를 선택하고 <strong>플레이</strong>를 누르면 게임이 시작됩니다. 다운로드가 끝나면 알림으로
알려 드립니다. 설정에서 화면 모드와 강조 색을 바꿀 수 있습니다.</p>
<p>저장 후 설치 · 모드 업데이트 확인 · 백업 만들기 · 서버 시작 · 친구 초대</p></main>
<script>
document.fonts.ready.then(() => {
  document.body.classList.add('repainted');
  requestAnimationFrame(() => requestAnimationFrame(() =>
    window.webkit.messageHandlers.floor.postMessage('drawn')));
});
</script></body></html>)";

void serve_page(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, -1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)),
                                     "text/html");
    g_object_unref(stream);
}

void drawn(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

gboolean input_closed(gint fd, GIOCondition, gpointer) {
    char buf[64];
    if (read(fd, buf, sizeof buf) > 0) return G_SOURCE_CONTINUE;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "floor", &serve_page, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "floor");
    g_signal_connect(content, "script-message-received::floor", G_CALLBACK(&drawn), nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    if (argc > 1) {
        const std::string policy = argv[1];
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
        if (policy == "always")
            webkit_settings_set_hardware_acceleration_policy(
                settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
        else if (policy == "never")
            webkit_settings_set_hardware_acceleration_policy(
                settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        else if (policy == "on-demand")
            webkit_settings_set_hardware_acceleration_policy(
                settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1240, 820);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                  &input_closed, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://app/index.html");
    gtk_main();
    gtk_widget_destroy(window);
    g_object_unref(content);
    g_object_unref(context);
    return 0;
}
