#include "shell/page_recovery.hpp"

namespace varuno::shell {

bool ReloadBudget::take(Clock::time_point now) {
    while (!taken_.empty() && now - taken_.front() >= kPageReloadWindow) taken_.pop_front();
    if (taken_.size() >= kMaxPageReloads) return false;
    taken_.push_back(now);
    return true;
}

std::string unrecoverable_page_html() {
    return R"(<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<title>Varuno</title>
<style>
  body { margin: 0; min-height: 100vh; display: grid; place-items: center; background: #181a1e; color: #e8e9ec;
         font-family: "Noto Sans CJK KR", "Noto Sans KR", sans-serif; }
  main { max-width: 34rem; padding: 2rem; }
  h1 { font-size: 1.4rem; margin: 0 0 0.8rem; }
  p { line-height: 1.6; color: #b7bac2; margin: 0.4rem 0; }
</style>
</head>
<body>
<main role="alert">
  <h1>화면을 복구하지 못했습니다</h1>
  <p>런처 화면이 짧은 시간 안에 여러 번 멈춰 더 이상 다시 불러오지 않습니다.</p>
  <p>런처를 닫은 뒤 다시 시작해 주세요.</p>
</main>
</body>
</html>
)";
}

}  // namespace varuno::shell
