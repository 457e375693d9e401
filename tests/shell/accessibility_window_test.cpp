// The real launcher started five times in one desktop session: every start shows its web
// content in the accessibility tree (AT-SPI) the way a screen reader reads it.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/testing.hpp"

extern char** environ;

namespace vt = varuno::testing;

namespace {

constexpr int kStarts = 5;
constexpr auto kPatience = std::chrono::seconds(60);  // a loaded machine, not a speed check
constexpr const char* kNavigationName = "주 메뉴";    // the page's primary navigation

// Whether the subtree holds a web document with the page's navigation inside it.
bool holds_page(AtspiAccessible* node, bool in_document, int depth) {
    if (!node || depth > 64) return false;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(node, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    in_document = in_document || role == ATSPI_ROLE_DOCUMENT_WEB;
    if (in_document) {
        gchar* name = atspi_accessible_get_name(node, nullptr);
        const bool found = name && std::strcmp(name, kNavigationName) == 0;
        g_free(name);
        if (found) return true;
    }
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        const bool found = holds_page(child, in_document, depth + 1);
        if (child) g_object_unref(child);
        if (found) return true;
    }
    return false;
}

// Whether the application of this process shows the page to assistive technology.
bool page_in_tree(pid_t pid) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    bool found = false;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) continue;
        if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == pid)
            found = holds_page(app, false, 0);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

// The launcher with its own home and data folder; the display and the session bus stay.
pid_t start_launcher(const vt::TempDir& dir) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_DATA_HOME=") ||
            entry.starts_with("TMPDIR="))
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("XDG_DATA_HOME=" + (dir / "data").string());
    env.push_back("TMPDIR=" + (dir / "tmp").string());
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string binary = VARUNO_BINARY;
    char* argv[] = {binary.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return 0;
    return pid;
}

bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void stop_launcher(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!exited(pid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

TEST(AccessibilityWindow, EveryOfFiveStartsShowsItsPageToAssistiveTechnology) {
    if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a display and a session bus";
    if (atspi_init() > 1) GTEST_SKIP() << "no accessibility bus";
    vt::TempDir dir;
    for (const char* folder : {"home", "data", "tmp"})
        std::filesystem::create_directories(dir / folder);
    for (int start = 1; start <= kStarts; ++start) {
        const pid_t pid = start_launcher(dir);
        ASSERT_GT(pid, 0) << start;
        bool shown = false;
        bool gone = false;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!shown && !gone && std::chrono::steady_clock::now() < deadline) {
            shown = page_in_tree(pid);
            gone = !shown && exited(pid);
            if (!shown && !gone) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_TRUE(shown) << "start " << start
                           << (gone ? ": the launcher ended" : ": no page in the tree");
        if (!gone) stop_launcher(pid);
    }
}
