// `microsoft_login` end to end: the fake browser follows the authorization address, the fake
// identity platform checks PKCE and the state and redirects to the listener, and the command
// answers the account with the refresh token only in the keyring.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <fstream>

#include "accounts/account_fixture.hpp"
#include "accounts/microsoft_login.hpp"
#include "accounts/oauth.hpp"
#include "accounts/service_reply.hpp"
#include "fakes/test_pki.hpp"
#include "support/secret_store_needed.hpp"
#include "support/session_bus.hpp"

using namespace varuno;
namespace vt = varuno::testing;
namespace fk = varuno::fakes;
using nlohmann::json;

namespace {

// Every byte under a folder, for looking for a secret in it.
std::string all_bytes(const std::filesystem::path& root) {
    std::string out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        out.append(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

std::string value_of(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
    for (const auto& [n, v] : pairs)
        if (n == name) return v;
    return "<none>";
}

}  // namespace

TEST(MicrosoftLogin, SignsInThroughTheBrowserAndKeepsTheTokenInTheKeyringOnly) {
    VARUNO_NEEDS_SECRET_STORE();
    vt::AccountFixture f;
    auto reply = f.call("microsoft_login");
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, R"({"id":")" + f.microsoft_id() + R"(","name":"Steve","kind":"microsoft","uuid":")" +
                              f.profile_id + R"(","signed_out":false})");
    f.browser.join();
    EXPECT_EQ(f.browser.page_status(), 200);
    EXPECT_NE(f.browser.page().find("로그인이 완료되었습니다"), std::string::npos);

    // The authorization address: eight pairs in order, and the same redirect in the token request.
    ASSERT_EQ(f.browser.opened().size(), 1u);
    const std::string url = f.browser.opened()[0];
    ASSERT_TRUE(url.starts_with(fk::kAuthorizeUrl + "?"));
    const auto query = accounts::form_decode(url.substr(url.find('?') + 1));
    std::vector<std::string> names;
    for (const auto& [n, v] : query) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"client_id", "response_type", "redirect_uri", "scope", "code_challenge",
                                               "code_challenge_method", "state", "prompt"}));
    EXPECT_NE(url.find("scope=XboxLive.signin+offline_access"), std::string::npos);
    EXPECT_TRUE(RE2::FullMatch(value_of(query, "redirect_uri"), "http://localhost:[0-9]+"));
    EXPECT_EQ(value_of(query, "state").size(), 43u);
    const auto token_request = accounts::form_decode(f.https.requests(fk::kTokenUrl).at(0).body);
    EXPECT_EQ(value_of(token_request, "redirect_uri"), value_of(query, "redirect_uri"));
    EXPECT_EQ(accounts::pkce_challenge(value_of(token_request, "code_verifier")), value_of(query, "code_challenge"));
    EXPECT_NE(value_of(token_request, "code_verifier"), value_of(query, "state"));

    const std::string token = f.services.refresh_tokens().back();
    EXPECT_EQ(f.secret(f.microsoft_id()), R"({"client_id":")" + std::string(vt::kClientId) +
                                               R"(","refresh_token":")" + token + R"("})");
    EXPECT_EQ(*storage::get_setting(f.core->storage, "skin_url:" + f.microsoft_id()),
              "http://textures.minecraft.net/texture/abc123");
    EXPECT_EQ(f.active(), "");  // the page switches to it afterwards

    // Nowhere else: not in the database files, the logs, the jobs, the answers.
    const std::string snapshot = f.call("snapshot").json;
    for (const std::string& place : {all_bytes(f.core->data_root()), reply.json, snapshot})
        EXPECT_EQ(place.find(token), std::string::npos);

    // A second sign-in with a new state and verifier, after signing out, brings the row back.
    ASSERT_TRUE(f.call("create_offline_account", {{"name", "Alex"}, {"accepted", true}}).ok);
    ASSERT_TRUE(f.call("logout_account", {{"id", f.microsoft_id()}}).ok);
    EXPECT_FALSE(f.secret(f.microsoft_id()));
    f.services.script([](auto& s) { s.name = "Steve2"; });
    auto again = f.call("microsoft_login");
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_EQ(json::parse(again.json)["signed_out"], false);
    EXPECT_EQ(f.accounts()[0].id, f.microsoft_id());
    EXPECT_EQ(f.accounts()[0].name, "Steve2");
    EXPECT_NE(f.services.refresh_tokens().back(), token);
    EXPECT_NE(f.secret(f.microsoft_id())->find(f.services.refresh_tokens().back()), std::string::npos);
    f.browser.join();
    const auto second = accounts::form_decode(f.browser.opened()[1].substr(f.browser.opened()[1].find('?') + 1));
    EXPECT_NE(value_of(second, "state"), value_of(query, "state"));
    EXPECT_NE(value_of(second, "code_challenge"), value_of(query, "code_challenge"));
}

TEST(MicrosoftLogin, FailuresOfTheBrowserAndTheExchangeStoreNothing) {
    VARUNO_NEEDS_SECRET_STORE();
    struct Case {
        const char* name;
        std::function<void(vt::AccountFixture&)> arrange;
        std::string sentence;
        bool page_failed;  // the browser was shown the failure page
    } cases[] = {
        {"consent declined",
         [](auto& f) { f.services.script([](auto& s) { s.redirect_query = "error=access_denied&error_description=AADSTS65004:x"; }); },
         "Microsoft 인증 오류 (access_denied AADSTS65004). 동의가 거절되었거나 서비스 정책으로 제한되었습니다.", true},
        {"expired grant",
         [](auto& f) {
             f.services.script([](auto& s) { s.replies[fk::kTokenUrl] = {400, {}, R"({"error":"invalid_grant"})", "application/json"}; });
         },
         "Microsoft 인증 실패 (HTTP 400). 로그인 동의가 만료되었거나 취소되었습니다. 다시 로그인해 주세요.", true},
        {"token without access token",
         [](auto& f) { f.services.script([](auto& s) { s.replies[fk::kTokenUrl] = {200, {}, R"({"refresh_token":"r"})", "application/json"}; }); },
         "missing field `access_token` at line 1 column 21", true},
        {"no refresh token", [](auto& f) { f.services.script([](auto& s) { s.refresh_tokens = false; }); },
         std::string(accounts::kNoRefreshToken), true},
        {"chain failure",
         [](auto& f) { f.services.script([](auto& s) { s.replies[fk::kProfileUrl] = {404, {}, "{}", "application/json"}; }); },
         "Minecraft 프로필 조회 실패 (HTTP 404). 연결 상태와 계정 권한을 확인하고 다시 시도해 주세요.", true},
        {"no browser", [](auto& f) { f.browser.unavailable = true; }, std::string(accounts::kBrowserUnavailable), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::AccountFixture f;
        c.arrange(f);
        EXPECT_EQ(f.refusal("microsoft_login"), c.sentence);
        f.browser.join();
        if (c.page_failed) {
            EXPECT_NE(f.browser.page().find("로그인을 완료하지 못했습니다"), std::string::npos);
        }
        EXPECT_TRUE(f.accounts().empty());
        EXPECT_FALSE(f.secret(f.microsoft_id()));
    }
}

TEST(MicrosoftLogin, WithoutAUuidClientIdNothingOpens) {
    for (std::optional<std::string> id : {std::optional<std::string>(""), std::optional<std::string>("not-a-uuid"),
                                          std::optional<std::string>()}) {
        vt::AccountFixture f(id);
        EXPECT_EQ(f.refusal("microsoft_login"), accounts::kSignInNotConfigured);
        EXPECT_TRUE(f.browser.opened().empty());
        EXPECT_EQ(json::parse(f.call("snapshot").json)["authentication_ready"], false);
    }
    vt::AccountFixture configured;
    EXPECT_EQ(json::parse(configured.call("snapshot").json)["authentication_ready"], true);
}

TEST(MicrosoftLogin, WithoutASecretStoreNothingOpensAndTheStoreSaysWhy) {
    vt::TempDir dir;
    vt::in_child_with_bus("", dir.path(), [] {
        bool held = false;
        {
            vt::AccountFixture f;
            held = f.refusal("microsoft_login") == platform::kSecretStoreMissing &&
                   f.browser.opened().empty() && f.accounts().empty();
        }
        // The copy's own certificates: their owner's exit is one the copy never makes.
        std::error_code ec;
        std::filesystem::remove_all(fk::test_pki().ca_file.parent_path(), ec);
        return held;
    });
}

TEST(MicrosoftLogin, AnAbandonedBrowserEndsAfterFiveMinutesAndTheNextSignInWaitsForIt) {
    VARUNO_NEEDS_SECRET_STORE();
    auto clock = std::make_shared<base::FakeClock>();
    vt::AccountFixture f(std::string(vt::kClientId), clock);
    f.browser.abandon = true;
    const auto start = [&] {
        auto promise = std::make_shared<std::promise<app::Reply>>();
        f.dispatcher.dispatch("microsoft_login", json::object(), nullptr,
                              [promise](app::Reply r) { promise->set_value(std::move(r)); });
        return promise->get_future();
    };
    const auto opened = [&](std::size_t count) {
        while (f.browser.opened().size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    auto first = start();
    opened(1);
    // A second sign-in waits for the first before it opens its own tab.
    auto second = start();
    clock->advance(std::chrono::seconds(299));
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(f.browser.opened().size(), 1u);
    EXPECT_TRUE(f.core->sign_in_lock->is_held());
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(first.get().json, json(accounts::kBrowserTimedOut).dump());
    opened(2);
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    clock->advance(std::chrono::seconds(300));
    EXPECT_EQ(second.get().json, json(accounts::kBrowserTimedOut).dump());
    EXPECT_FALSE(f.core->sign_in_lock->is_held());
}

TEST(MicrosoftLogin, AnAccountRowThatCannotBeWrittenTakesBackTheNewSecret) {
    VARUNO_NEEDS_SECRET_STORE();
    vt::AccountFixture f;
    const auto refuse_rows = [&] {
        auto db = storage::open_database(f.core->storage);
        ASSERT_TRUE(db->execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON accounts BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                                "CREATE TRIGGER refuse_update BEFORE UPDATE ON accounts BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    };
    refuse_rows();
    EXPECT_EQ(f.refusal("microsoft_login"), "refused");
    EXPECT_FALSE(f.secret(f.microsoft_id()));
    f.browser.join();
    EXPECT_NE(f.browser.page().find("로그인을 완료하지 못했습니다"), std::string::npos);

    // A credential that was there before this sign-in is not this sign-in's to take back.
    ASSERT_TRUE(storage::open_database(f.core->storage)->execute("DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;"));
    ASSERT_TRUE(f.call("microsoft_login").ok);
    refuse_rows();
    EXPECT_EQ(f.refusal("microsoft_login"), "refused");
    EXPECT_TRUE(f.secret(f.microsoft_id()));
}

// A sign-in whose credential write landed after the store's time limit, and a retried sign-in of
// the same account: the late write's clean-up must not take back what the retry stored.
TEST(MicrosoftLogin, ALateCredentialIsTakenBackUnderTheAccountLock) {
    VARUNO_NEEDS_SECRET_STORE();
    using namespace std::chrono_literals;
    vt::AccountFixture f;
    const std::string id = f.microsoft_id();
    const storage::Account row{id, "Steve", "microsoft", f.profile_id, false};
    std::mutex& lock = *f.core->account_lock;
    // The retried sign-in, as finish_sign_in writes: credential, then row, under the account lock.
    auto retry = [&] {
        EXPECT_TRUE(accounts::store_credential(f.core->secrets, id, vt::kClientId, "retried"));
        EXPECT_TRUE(storage::upsert_account(f.core->storage, row));
    };
    bool retried_inside = false;
    auto cleaned = std::make_shared<std::promise<void>>();
    auto open = std::make_shared<std::promise<void>>();
    const platform::SecretStore slow(300ms, [opened = open->get_future().share()] { opened.wait(); });
    auto late = accounts::take_back_unless_wanted(f.core->storage, id, f.core->account_lock);
    auto wrote = accounts::store_credential(
        slow, id, vt::kClientId, "late", [&, late](const std::function<void()>& take_back) {
            late([&] {
                // Between the clean-up's question and its removal: can a sign-in write now?
                std::thread([&] {
                    if (!lock.try_lock()) return;
                    retry();
                    lock.unlock();
                    retried_inside = true;
                }).join();
                take_back();
            });
            cleaned->set_value();
        });
    ASSERT_FALSE(wrote);
    open->set_value();
    ASSERT_EQ(cleaned->get_future().wait_for(10s), std::future_status::ready);
    {
        std::lock_guard hold(lock);
        if (!retried_inside) retry();
    }
    for (int i = 0; i < 100 && f.secret(id) && retried_inside; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(retried_inside);
    EXPECT_EQ(f.secret(id), R"({"client_id":")" + std::string(vt::kClientId) + R"(","refresh_token":"retried"})");
}
