#include <fmt/format.h>

#include <string>
#include <string_view>

#include "accounts/redirect_listener.hpp"

namespace varuno::accounts {

namespace {

constexpr std::string_view kTemplate = R"html(<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>{{TITLE}} · Varuno</title>
<style>
*{box-sizing:border-box}
body{margin:0;min-height:100dvh;display:grid;place-items:center;padding:24px;background:#222;color:#f2f3f2;font:15px/1.7 "Segoe UI","Malgun Gothic",sans-serif}
main{width:min(100%,520px);background:#2c2e2c;border:1px solid #484e49;border-radius:24px;box-shadow:0 24px 90px rgba(0,0,0,.267);overflow:hidden}
header{padding:24px 28px;display:flex;align-items:center;gap:12px;border-bottom:1px solid #414642;font-size:18px;font-weight:700}
header svg{width:36px;height:36px}
header span{flex:1}
header small{font-size:11px;font-weight:500;color:#b8c1ba}
.content{padding:44px 32px;text-align:center}
.status-icon{width:76px;height:76px;border-radius:50%;display:grid;place-items:center;margin:0 auto 28px;background:#005f10;border:1px solid #3f7c49}
.status-icon svg{width:32px;height:32px}
main[data-state="error"] .status-icon{background:#4c443a;border-color:#78684e}
h1{font-size:26px;line-height:1.4;letter-spacing:-.8px;margin:0 0 14px}
p{margin:0;color:#c4ccc5}
p.detail{font-size:13px;color:#a1aaa3;margin-top:22px}
.hint{display:inline-flex;align-items:center;gap:10px;margin-top:30px;padding:10px 16px;border:1px solid #515b53;border-radius:10px;color:#d2dbd4;font-size:13px}
kbd{border:1px solid #667168;padding:0 6px;border-radius:4px;font:inherit}
footer{padding:18px;text-align:center;border-top:1px solid #414642;font-size:11px;color:#9ca69e}
@media (prefers-reduced-motion:no-preference){
main{animation:arrive .45s cubic-bezier(.2,.8,.2,1) both}
.status-icon{animation:arrive .5s cubic-bezier(.2,.8,.2,1) .1s both}
}
@keyframes arrive{from{opacity:0;transform:translateY(18px) scale(.97)}to{opacity:1;transform:none}}
@media (max-width:480px){
body{padding:16px}
.content{padding:32px 20px}
header{padding:20px}
h1{font-size:23px}
}
</style>
</head>
<body>
<main data-state="{{STATE}}">
<header>{{MARK}}<span>Varuno</span><small>MINECRAFT JAVA</small></header>
<div class="content">
<div class="status-icon" aria-hidden="true">{{ICON}}</div>
<h1>{{TITLE}}</h1>
<p>{{MESSAGE}}</p>
<p class="detail">{{DETAIL}}</p>
<div class="hint">이 탭 닫기<kbd>Ctrl</kbd>+<kbd>W</kbd></div>
</div>
<footer>Varuno로 돌아가 계속하세요.</footer>
</main>
</body>
</html>
)html";

constexpr std::string_view kCheckIcon =
    R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"><path d="m5 12 4 4L19 6"/></svg>)";
constexpr std::string_view kCrossIcon =
    R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round"><path d="m6 6 12 12M18 6 6 18"/></svg>)";
constexpr std::string_view kBrandMark =
    R"(<svg viewBox="0 0 64 64" width="256" height="256"><title>Varuno</title><rect width="64" height="64" rx="14" fill="#005f10"/><path d="M17 17h8l7 20 7-20h8L36 47h-8z" fill="#fff"/></svg>)";

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string render_login_page(bool success) {
    std::string page(kTemplate);
    replace_all(page, "{{STATE}}", success ? "success" : "error");
    replace_all(page, "{{TITLE}}", success ? "로그인이 완료되었습니다" : "로그인을 완료하지 못했습니다");
    replace_all(page, "{{MESSAGE}}", "이 창을 닫으셔도 됩니다.");
    replace_all(page, "{{DETAIL}}", success ? "Varuno에 계정을 연결했습니다. 런처로 돌아가 플레이를 준비하세요."
                                            : "Varuno에서 오류 안내를 확인하고 다시 로그인해 주세요.");
    replace_all(page, "{{ICON}}", success ? kCheckIcon : kCrossIcon);
    replace_all(page, "{{MARK}}", kBrandMark);
    return page;
}

std::string login_response(bool success) {
    const std::string page = render_login_page(success);
    return fmt::format(
        "HTTP/1.1 200 OK\r\n"
        "Content-Type: text/html; charset=utf-8\r\n"
        "Cache-Control: no-store\r\n"
        "Referrer-Policy: no-referrer\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; "
        "frame-ancestors 'none'; form-action 'none'\r\n"
        "Content-Length: {}\r\n"
        "Connection: close\r\n"
        "\r\n{}",
        page.size(), page);
}

}  // namespace varuno::accounts
