// The reload budget of a page whose web process died: three reloads within five minutes, and
// room again once the oldest is five minutes old.
#include "shell/page_recovery.hpp"

#include <gtest/gtest.h>

using varuno::shell::ReloadBudget;
using namespace std::chrono_literals;

TEST(ReloadBudget, ThreeReloadsFitInFiveMinutesAndTheOldestLeavesRoom) {
    ReloadBudget budget;
    const auto start = ReloadBudget::Clock::time_point{} + 1h;
    EXPECT_TRUE(budget.take(start));
    EXPECT_TRUE(budget.take(start + 1min));
    EXPECT_TRUE(budget.take(start + 4min));
    EXPECT_FALSE(budget.take(start + 4min + 59s));
    // A refused reload is not counted: the first leaves the window at five minutes.
    EXPECT_TRUE(budget.take(start + 5min));
    EXPECT_FALSE(budget.take(start + 5min + 30s));
    EXPECT_TRUE(budget.take(start + 6min));
}

TEST(ReloadBudget, TheStaticPageAsksForARestartInKorean) {
    const std::string page = varuno::shell::unrecoverable_page_html();
    EXPECT_NE(page.find("<html lang=\"ko\">"), std::string::npos);
    EXPECT_NE(page.find("런처를 닫은 뒤 다시 시작해 주세요."), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}
