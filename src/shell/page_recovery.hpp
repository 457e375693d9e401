#pragma once
// What the window does when its web process dies: the page is loaded again a few times, with
// a banner that says so; past that budget a static page asks for a restart.

#include <chrono>
#include <deque>
#include <string>

namespace varuno::shell {

// At most this many reloads within the window; one more crash shows the static page.
inline constexpr std::size_t kMaxPageReloads = 3;
inline constexpr std::chrono::minutes kPageReloadWindow{5};

// The mark on the page's address after a reload; the page shows its banner for it.
inline constexpr const char* kReloadedFragment = "#reloaded";

class ReloadBudget {
  public:
    using Clock = std::chrono::steady_clock;
    // Whether one more reload fits at `now`; a reload that fits is counted.
    bool take(Clock::time_point now);

  private:
    std::deque<Clock::time_point> taken_;
};

// The page shown once the budget is spent; plain HTML with no script of its own.
std::string unrecoverable_page_html();

}  // namespace varuno::shell
