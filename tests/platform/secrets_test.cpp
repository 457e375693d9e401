// The secret store against the real Secret Service of the test session (an unlocked throw-away
// gnome-keyring), and against session buses that are missing or never answer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "platform/random.hpp"
#include "platform/secrets.hpp"
#include "support/testing.hpp"
#include "support/secret_store_needed.hpp"
#include "support/session_bus.hpp"

using namespace varuno;
namespace vt = varuno::testing;

namespace {

constexpr std::string_view kService = "Varuno-Test";

}  // namespace

TEST(SecretStore, WritesReadsReplacesAndRemovesOneItem) {
    VARUNO_NEEDS_SECRET_STORE();
    const platform::SecretStore store;
    const std::string user = "user-" + platform::new_uuid_v4();
    auto absent = store.read(kService, user);
    ASSERT_TRUE(absent) << absent.error().message;
    EXPECT_FALSE(*absent);

    ASSERT_TRUE(store.write(kService, user, R"({"a":"first"})"));
    ASSERT_TRUE(store.write(kService, user, R"({"a":"second"})"));
    EXPECT_EQ(store.read(kService, user)->value_or(""), R"({"a":"second"})");
    // Items of other user names and services are apart.
    EXPECT_FALSE(*store.read(kService, user + "x"));
    EXPECT_FALSE(*store.read("Varuno-Other", user));

    EXPECT_EQ(store.remove(kService, user), Result<bool>(true));
    EXPECT_FALSE(*store.read(kService, user));
    EXPECT_EQ(store.remove(kService, user), Result<bool>(false));
}

TEST(SecretStore, ALateWriteTakesBackAnItemItCreatedUnlessItIsStillWanted) {
    VARUNO_NEEDS_SECRET_STORE();
    using namespace std::chrono_literals;
    const platform::SecretStore store;
    struct Case {
        const char* name;
        bool existed;
        bool wanted;
        std::optional<std::string> left;
    } cases[] = {
        {"created, not wanted", false, false, std::nullopt},
        {"created, still wanted", false, true, "late"},
        {"replaced", true, false, "late"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string user = "user-" + platform::new_uuid_v4();
        if (c.existed) {
            ASSERT_TRUE(store.write(kService, user, "earlier"));
        }
        // The store's answer is held back past the time limit.
        auto open = std::make_shared<std::promise<void>>();
        const platform::SecretStore slow(500ms,
                                         [opened = open->get_future().share()] { opened.wait(); });
        auto asked = std::make_shared<std::promise<void>>();
        auto wrote = slow.write(kService, user, "late",
                                [asked, wanted = c.wanted](const std::function<void()>& take_back) {
                                    asked->set_value();
                                    if (!wanted) take_back();
                                });
        ASSERT_FALSE(wrote);
        EXPECT_EQ(wrote.error().message, platform::kSecretStoreTimedOut);
        auto question = asked->get_future();
        open->set_value();
        if (!c.existed) {
            ASSERT_EQ(question.wait_for(10s), std::future_status::ready);
            // Removed, if at all, right after the question.
            for (int i = 0; i < 1000 && *store.read(kService, user) != c.left; ++i)
                std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(*store.read(kService, user), c.left);
        EXPECT_EQ(question.wait_for(0s) == std::future_status::ready, !c.existed);
        (void)store.remove(kService, user);
    }
}

TEST(SecretStore, AMissingSessionBusFailsWithItsDescription) {
    vt::TempDir dir;
    vt::in_child_with_bus("unix:path=" + (dir / "no-bus").string(), dir.path(), [] {
        const platform::SecretStore store;
        auto read = store.read(kService, "someone");
        auto wrote = store.write(kService, "someone", "x");
        auto removed = store.remove(kService, "someone");
        return !read && !read.error().message.empty() && !wrote && !removed;
    });
}

TEST(SecretStore, NoSessionBusAtAllFailsAtOnceWithoutWaiting) {
    vt::TempDir dir;
    vt::in_child_with_bus("", dir.path(), [] {
        // A time limit far beyond the test's own: only an answer without waiting passes.
        const platform::SecretStore store(std::chrono::minutes(10));
        const auto missing = [](const auto& r) {
            return !r && r.error().message == platform::kSecretStoreMissing;
        };
        return missing(store.reachable()) && missing(store.read(kService, "someone")) &&
               missing(store.write(kService, "someone", "x")) &&
               missing(store.remove(kService, "someone"));
    });
}

// A test that keeps secrets skips without a store, unless the test script promised its keyring.
TEST(SecretStore, AMissingStoreFailsTheTestsThatNeedItWhereTheKeyringWasPromised) {
    struct Case {
        const char* promise;  // the variable's value; null: unset
        bool fails;
    };
    for (const Case c : {Case{nullptr, false}, Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.promise ? c.promise : "unset");
        vt::TempDir dir;
        vt::in_child_with_bus("", dir.path(), [&] {
            if (c.promise)
                ::setenv(vt::kKeyringPromise, c.promise, 1);
            else
                ::unsetenv(vt::kKeyringPromise);
            const auto absent = vt::secret_store_absence();
            return absent && absent->why == platform::kSecretStoreMissing &&
                   absent->promised == c.fails;
        });
    }
}

TEST(SecretStore, ABusThatNeverAnswersEndsAtTheTimeLimit) {
    vt::TempDir dir;
    const auto path = dir / "silent-bus";
    // Accepts connections and says nothing, as a hung session bus would.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    vt::in_child_with_bus("unix:path=" + path.string(), dir.path(), [] {
        const platform::SecretStore store(std::chrono::milliseconds(300));
        auto read = store.read(kService, "someone");
        auto wrote = store.write(kService, "someone", "x");
        return !read && read.error().message == platform::kSecretStoreTimedOut && !wrote &&
               wrote.error().message == platform::kSecretStoreTimedOut;
    });
    ::close(listener);
}
