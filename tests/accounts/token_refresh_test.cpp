// The token refresh of a stored Microsoft account against the fake identity platform and chain.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "accounts/account_fixture.hpp"
#include "accounts/accounts.hpp"
#include "accounts/microsoft_login.hpp"
#include "accounts/service_reply.hpp"
#include "accounts/token_refresh.hpp"
#include "app/account_services.hpp"
#include "app/commands/account_commands.hpp"
#include "support/secret_store_needed.hpp"

using namespace varuno;
namespace vt = varuno::testing;
namespace fk = varuno::fakes;

namespace {

// A signed-in account: its row and a credential holding `token`, which the fake accepts.
struct Refresh : vt::AccountFixture {
    std::string id = microsoft_id();
    storage::Account row{id, "Steve", "microsoft", profile_id, false};

    explicit Refresh(const std::string& token = "seed-token", const std::string& client = vt::kClientId) {
        EXPECT_TRUE(storage::upsert_account(core->storage, row));
        EXPECT_TRUE(accounts::store_credential(core->secrets, id, client, token));
        services.grant_refresh_token("seed-token", profile_id);
    }
    Result<accounts::RefreshedAccount> run() { return app::refresh_account_token(*core, id); }
    std::string credential(const std::string& token) const {
        return R"({"client_id":")" + std::string(vt::kClientId) + R"(","refresh_token":")" + token + R"("})";
    }
    std::string skin() const { return *storage::get_setting(core->storage, "skin_url:" + id); }
};

}  // namespace

TEST(TokenRefresh, RotatesTheTokenAndUpdatesTheAccount) {
    VARUNO_NEEDS_SECRET_STORE();
    Refresh f;
    f.services.script([](auto& s) { s.name = "Renamed"; });
    auto refreshed = f.run();
    ASSERT_TRUE(refreshed) << refreshed.error().message;
    EXPECT_EQ(refreshed->access_token, "mc-token-" + f.profile_id);
    EXPECT_EQ(refreshed->account.name, "Renamed");
    EXPECT_EQ(f.accounts().at(0).name, "Renamed");
    EXPECT_EQ(f.secret(f.id), f.credential(f.services.refresh_tokens().back()));
    EXPECT_EQ(f.skin(), "http://textures.minecraft.net/texture/abc123");
    const auto form = accounts::form_decode(f.https.requests(fk::kTokenUrl).at(0).body);
    EXPECT_EQ(form, (std::vector<std::pair<std::string, std::string>>{{"client_id", vt::kClientId},
                                                                      {"grant_type", "refresh_token"},
                                                                      {"refresh_token", "seed-token"},
                                                                      {"scope", "XboxLive.signin offline_access"}}));

    // Without a new token in the answer the stored one stays; without a skin the old address stays.
    Refresh g;
    g.services.script([](auto& s) {
        s.refresh_tokens = false;
        s.skin_url.reset();
    });
    ASSERT_TRUE(storage::put_setting(g.core->storage, "skin_url:" + g.id, "https://textures.minecraft.net/texture/old"));
    ASSERT_TRUE(g.run());
    EXPECT_EQ(g.secret(g.id), g.credential("seed-token"));
    EXPECT_EQ(g.skin(), "https://textures.minecraft.net/texture/old");
}

TEST(TokenRefresh, TheRotatedTokenIsStoredBeforeTheChainRuns) {
    VARUNO_NEEDS_SECRET_STORE();
    Refresh f;
    f.services.script([](auto& s) { s.replies[fk::kProfileUrl] = {500, {}, "", "text/plain"}; });
    auto refreshed = f.run();
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().message,
              "Minecraft 프로필 조회 실패 (HTTP 500). 연결 상태와 계정 권한을 확인하고 다시 시도해 주세요.");
    EXPECT_EQ(f.secret(f.id), f.credential(f.services.refresh_tokens().back()));
    EXPECT_EQ(f.accounts().at(0), f.row);
}

TEST(TokenRefresh, RefusalsBeforeAndAfterTheExchange) {
    VARUNO_NEEDS_SECRET_STORE();
    {
        Refresh f("seed-token", "00000000-0000-4000-8000-000000000000");
        EXPECT_EQ(f.run().error().message, accounts::kClientIdChanged);
        EXPECT_EQ(f.https.request_count(fk::kTokenUrl), 0u);
    }
    {
        // The item holds the token of another account.
        Refresh f("other-token");
        f.services.grant_refresh_token("other-token", "ffffffffffffffffffffffffffffffff");
        EXPECT_EQ(f.run().error().message, accounts::kAccountMismatch);
        EXPECT_EQ(f.accounts().at(0), f.row);
    }
    {
        Refresh f("revoked-token");
        EXPECT_EQ(f.run().error().message,
                  "로그인 갱신 실패 (HTTP 400). 로그인 동의가 만료되었거나 취소되었습니다. 다시 로그인해 주세요.");
    }
    {
        Refresh f;
        ASSERT_TRUE(accounts::delete_account_secret(f.core->secrets, f.id));
        EXPECT_EQ(f.run().error().message, accounts::kNoStoredCredential);
        ASSERT_TRUE(f.core->secrets.write(accounts::kCredentialService, f.id, "not json"));
        EXPECT_FALSE(f.run());
    }
}

TEST(TokenRefresh, AnOutageLeavesTheAccountAndItsSecretExactlyAsTheyWere) {
    VARUNO_NEEDS_SECRET_STORE();
    const std::string body = R"({"access_token":"ms","refresh_token":"never-stored"})";
    struct Case {
        const char* name;
        std::function<void(Refresh&)> outage;
        std::string sentence;
    } cases[] = {
        {"503",
         [](Refresh& f) { f.services.script([](auto& s) { s.replies[fk::kTokenUrl] = {503, {}, "", "text/plain"}; }); },
         "로그인 갱신 실패 (HTTP 503). 연결 상태와 계정 권한을 확인하고 다시 시도해 주세요."},
        {"connection closed", [&](Refresh& f) { f.https.serve(fk::kTokenUrl, body, fk::Quirk{.cut_after = 5}); },
         "서버와의 연결이 끊어졌습니다. 잠시 후 다시 시도해 주세요."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Refresh f;
        // A signed-out row shows that nothing of the row is touched.
        f.row.signed_out = true;
        ASSERT_TRUE(storage::upsert_account(f.core->storage, f.row));
        ASSERT_TRUE(storage::put_setting(f.core->storage, "skin_url:" + f.id, "https://textures.minecraft.net/texture/old"));
        c.outage(f);
        auto refreshed = f.run();
        ASSERT_FALSE(refreshed);
        EXPECT_EQ(refreshed.error().message, c.sentence);
        EXPECT_EQ(f.accounts(), std::vector<storage::Account>{f.row});
        EXPECT_EQ(f.secret(f.id), f.credential("seed-token"));
        EXPECT_EQ(f.skin(), "https://textures.minecraft.net/texture/old");
    }
}

TEST(TokenRefresh, ASignOutOrRemovalWhileItWaitsWins) {
    VARUNO_NEEDS_SECRET_STORE();
    struct Case {
        const char* name;
        std::string at;  // the request that is out when it happens
        std::function<Status(Refresh&)> change;
        std::string_view sentence;
        bool row_left, signed_out;
        std::optional<std::string> secret_left;
    } cases[] = {
        {"signed out during the token request", fk::kTokenUrl,
         [](Refresh& f) { return app::logout_account_body(*f.core, f.id); },
         accounts::kSignedOutAccount, true, true, std::nullopt},
        {"signed out during the chain", fk::kXstsUrl,
         [](Refresh& f) { return app::logout_account_body(*f.core, f.id); },
         accounts::kSignedOutAccount, true, true, std::nullopt},
        {"removed during the token request", fk::kTokenUrl,
         [](Refresh& f) { return app::remove_account_body(*f.core, f.id); },
         accounts::kNoActiveAccount, false, false, std::nullopt},
        {"removed during the chain", fk::kProfileUrl,
         [](Refresh& f) { return app::remove_account_body(*f.core, f.id); },
         accounts::kNoActiveAccount, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Refresh f;
        f.services.script([](auto& s) { s.name = "Renamed"; });
        ASSERT_TRUE(storage::put_setting(f.core->storage, "skin_url:" + f.id,
                                         "https://textures.minecraft.net/texture/old"));
        bool done = false;
        f.services.script([&](auto& s) {
            s.on_request = [&](const std::string& url) {
                if (url != c.at || done) return;
                done = true;
                EXPECT_TRUE(c.change(f));
            };
        });
        auto refreshed = f.run();
        ASSERT_FALSE(refreshed);
        EXPECT_EQ(refreshed.error().message, c.sentence);
        auto rows = f.accounts();
        ASSERT_EQ(rows.size(), c.row_left ? 1u : 0u);
        if (c.row_left) {
            EXPECT_EQ(rows[0].name, "Steve");
            EXPECT_EQ(rows[0].signed_out, c.signed_out);
        }
        EXPECT_EQ(f.secret(f.id), c.secret_left);
        if (c.row_left) {
            EXPECT_EQ(f.skin(), "https://textures.minecraft.net/texture/old");
        }
    }
}

TEST(TokenRefresh, ASignInAgainWhileItWaitsIsRetriedOnceWithTheNewCredential) {
    VARUNO_NEEDS_SECRET_STORE();
    struct Case {
        const char* name;
        std::string at;  // the request that is out when the user signs in again
        int sign_ins;    // how many times, one per refresh
        bool refreshed;
    } cases[] = {
        {"during the token request", fk::kTokenUrl, 1, true},
        {"during the chain", fk::kXboxUrl, 1, true},
        {"again during the retry", fk::kXboxUrl, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Refresh f;
        int signed_in = 0;
        f.services.script([&](auto& s) {
            s.on_request = [&](const std::string& url) {
                if (url != c.at || signed_in == c.sign_ins) return;
                const std::string token = "newer-" + std::to_string(++signed_in);
                f.services.grant_refresh_token(token, f.profile_id);
                EXPECT_TRUE(accounts::store_credential(f.core->secrets, f.id, vt::kClientId, token));
            };
        });
        auto refreshed = f.run();
        // Two refreshes: the first with the credential it read, the retry with the new one.
        const auto tokens = f.https.requests(fk::kTokenUrl);
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(accounts::form_decode(tokens[1].body).at(2).second, "newer-1");
        EXPECT_EQ(f.accounts().at(0).signed_out, false);
        if (c.refreshed) {
            ASSERT_TRUE(refreshed) << refreshed.error().message;
            EXPECT_EQ(refreshed->access_token, "mc-token-" + f.profile_id);
            EXPECT_EQ(f.secret(f.id), f.credential(f.services.refresh_tokens().back()));
        } else {
            ASSERT_FALSE(refreshed);
            EXPECT_EQ(refreshed.error(), Failure(std::string(accounts::kNoStoredCredential)));
            EXPECT_EQ(f.secret(f.id), f.credential("newer-2"));
        }
    }
}

TEST(TokenRefresh, SignOutsAndRemovalsRacingRefreshesAlwaysWin) {
    VARUNO_NEEDS_SECRET_STORE();
    Refresh f;
    const std::string points[] = {"",           fk::kTokenUrl,     fk::kXboxUrl,
                                  fk::kXstsUrl, fk::kGameLoginUrl, fk::kProfileUrl};
    constexpr int kRounds = 24;  // two at each starting point, for sign-out and for removal
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string seed = "seed-" + std::to_string(round);
        ASSERT_TRUE(storage::upsert_account(f.core->storage, f.row));
        ASSERT_TRUE(accounts::store_credential(f.core->secrets, f.id, vt::kClientId, seed));
        f.services.grant_refresh_token(seed, f.profile_id);
        const bool removal = round % 2 == 1;
        // The sign-out starts once the refresh's request of this round is out, and runs beside it.
        const std::string& start_at = points[(round / 2) % std::size(points)];
        auto reached = std::make_shared<std::promise<void>>();
        auto started = reached->get_future();
        if (start_at.empty()) reached->set_value();
        auto once = std::make_shared<std::once_flag>();
        f.services.script([&](auto& s) {
            s.on_request = [reached, once, start_at](const std::string& url) {
                if (url == start_at) std::call_once(*once, [&] { reached->set_value(); });
            };
        });
        std::thread refresh([&] { (void)f.run(); });
        EXPECT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto ended = removal ? app::remove_account_body(*f.core, f.id)
                                   : app::logout_account_body(*f.core, f.id);
        refresh.join();
        f.services.script([](auto& s) { s.on_request = nullptr; });
        ASSERT_TRUE(ended) << ended.error().message;

        // Whatever the refresh did, the account is as the sign-out or removal left it.
        const auto rows = f.accounts();
        if (removal)
            EXPECT_TRUE(rows.empty());
        else
            EXPECT_TRUE(rows.size() == 1 && rows[0].signed_out);
        EXPECT_FALSE(f.secret(f.id));
        if (HasFailure()) break;
    }
}
