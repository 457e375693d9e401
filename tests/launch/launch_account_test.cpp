// The launch account and its token against the fake identity platform and sign-in chain.
#include "launch/launch_account.hpp"

#include <gtest/gtest.h>

#include <future>

#include "accounts/account_fixture.hpp"
#include "accounts/microsoft_login.hpp"
#include "accounts/token_refresh.hpp"
#include "app/account_services.hpp"
#include "base/record.hpp"
#include "downloads/job.hpp"
#include "storage/db_support.hpp"
#include "support/secret_store_needed.hpp"

using namespace varuno;
namespace vt = varuno::testing;
namespace fk = varuno::fakes;

namespace {

// A queued launch job and a signed-in Microsoft account; which account is active is the test's.
struct LaunchAccount : vt::AccountFixture {
    downloads::CreatedJob created = *core->downloads->create_job("instance-1");
    std::string job = created.id;
    std::string id = microsoft_id();
    storage::Account row{id, "Steve", "microsoft", profile_id, false};

    explicit LaunchAccount(std::optional<std::string> client_id = std::string(vt::kClientId),
                           const std::string& stored_client = vt::kClientId)
        : vt::AccountFixture(std::move(client_id)) {
        EXPECT_TRUE(storage::upsert_account(core->storage, row));
        EXPECT_TRUE(accounts::store_credential(core->secrets, id, stored_client, "seed-token"));
        services.grant_refresh_token("seed-token", profile_id);
    }
    void activate(const std::string& account) {
        ASSERT_TRUE(storage::put_setting(core->storage, storage::kActiveAccountKey, account));
    }
    Result<launch::LaunchIdentity> run() {
        return launch::resolve_launch_identity(app::account_services(*core), *core->downloads, job,
                                               *created.control);
    }
    downloads::Job job_record() const { return *core->downloads->find_job(job); }
    std::size_t requests() const {
        std::size_t n = 0;
        for (const auto& url :
             {fk::kTokenUrl, fk::kXboxUrl, fk::kXstsUrl, fk::kGameLoginUrl, fk::kProfileUrl})
            n += https.request_count(url);
        return n;
    }
    std::string token() const { return "mc-token-" + profile_id; }
    std::optional<std::string> credential_token() const {
        auto text = secret(id);
        if (!text) return std::nullopt;
        return nlohmann::json::parse(*text).at("refresh_token").get<std::string>();
    }
};

}  // namespace

TEST(LaunchAccount, AMicrosoftAccountIsRefreshedAndItsSkinKept) {
    VARUNO_NEEDS_SECRET_STORE();
    LaunchAccount f;
    f.activate(f.id);
    f.services.script([](auto& s) { s.name = "Renamed"; });
    auto identity = f.run();
    ASSERT_TRUE(identity) << identity.error().message;
    EXPECT_EQ(identity->access_token, f.token());
    EXPECT_EQ(identity->account.name, "Renamed");
    ASSERT_TRUE(identity->skin_url);
    EXPECT_EQ(f.accounts().at(0).name, "Renamed");
    EXPECT_EQ(*storage::get_setting(f.core->storage, "skin_url:" + f.id), *identity->skin_url);
    EXPECT_EQ(f.credential_token(), f.services.refresh_tokens().back());
    const auto job = f.job_record();
    EXPECT_EQ(job.phase, "account");
    EXPECT_EQ(job.message, "실행 계정 확인 중");
    EXPECT_FALSE(job.failure_hint);
    EXPECT_EQ(record::write(job).find(f.token()), std::string::npos);

    // A skin address that cannot be stored does not stop the launch.
    LaunchAccount g;
    g.activate(g.id);
    for (const char* when : {"INSERT", "UPDATE"})
        ASSERT_EQ(vt::exec(g.core->storage, std::string("CREATE TRIGGER no_skin_") + when +
                                                " BEFORE " + when +
                                                " ON settings WHEN NEW.key LIKE 'skin_url:%' BEGIN "
                                                "SELECT RAISE(ABORT, 'refused'); END"),
                  "");
    auto kept = g.run();
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(kept->access_token, g.token());
    EXPECT_EQ(*storage::get_setting(g.core->storage, "skin_url:" + g.id), "");
}

TEST(LaunchAccount, AnOfflineProfileNeedsNoRequest) {
    VARUNO_NEEDS_SECRET_STORE();
    LaunchAccount f;
    const storage::Account offline{"offline:alex", "Alex", "offline", "5c1e", false};
    ASSERT_TRUE(storage::upsert_account(f.core->storage, offline));
    f.activate(offline.id);
    auto identity = f.run();
    ASSERT_TRUE(identity) << identity.error().message;
    EXPECT_EQ(identity->account, offline);
    EXPECT_EQ(identity->access_token, "0");
    EXPECT_FALSE(identity->skin_url);
    EXPECT_EQ(f.requests(), 0u);
}

TEST(LaunchAccount, NoAccountToUseAsksForOne) {
    VARUNO_NEEDS_SECRET_STORE();
    struct Case {
        const char* name;
        std::function<void(LaunchAccount&)> setup;
        std::string sentence;
    } cases[] = {
        {"none active", [](LaunchAccount&) {},
         "상단 계정 메뉴에서 런처 기본 계정을 선택해 주세요."},
        {"a deleted account", [](LaunchAccount& f) { f.activate("microsoft:gone"); },
         "상단 계정 메뉴에서 런처 기본 계정을 선택해 주세요."},
        // Refused before the secret store is read: the item is gone and that is not the sentence.
        {"signed out",
         [](LaunchAccount& f) {
             f.row.signed_out = true;
             ASSERT_TRUE(storage::upsert_account(f.core->storage, f.row));
             ASSERT_TRUE(accounts::delete_account_secret(f.core->secrets, f.id));
             f.activate(f.id);
         },
         "로그아웃된 계정입니다. 상단 계정 메뉴에서 다시 로그인해 주세요."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchAccount f;
        c.setup(f);
        auto identity = f.run();
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error().message, c.sentence);
        EXPECT_EQ(f.job_record().failure_hint, downloads::FailureHint::select_account);
        EXPECT_EQ(f.requests(), 0u);
    }
}

TEST(LaunchAccount, RefreshFailuresAndWhatStaysStored) {
    VARUNO_NEEDS_SECRET_STORE();
    {
        LaunchAccount f;
        ASSERT_TRUE(accounts::delete_account_secret(f.core->secrets, f.id));
        f.activate(f.id);
        EXPECT_EQ(f.run().error().message,
                  "보안 저장소에 로그인 정보가 없습니다. 계정을 다시 추가해 주세요.");
        EXPECT_FALSE(f.job_record().failure_hint);
    }
    {
        // Issued to another client: refused without a single request.
        LaunchAccount f(std::string(vt::kClientId), "00000000-0000-4000-8000-000000000000");
        f.activate(f.id);
        EXPECT_EQ(f.run().error().message, "클라이언트 ID가 변경되었습니다. 다시 로그인해 주세요.");
        EXPECT_EQ(f.requests(), 0u);
    }
    {
        // A build without a client id cannot refresh.
        LaunchAccount f(std::nullopt);
        f.activate(f.id);
        EXPECT_EQ(f.run().error().message, accounts::kSignInNotConfigured);
        EXPECT_EQ(f.requests(), 0u);
    }
    {
        // The rotated refresh token is kept although the chain fails after it.
        LaunchAccount f;
        f.activate(f.id);
        f.services.script([](auto& s) {
            s.replies[fk::kProfileUrl] = {500, {}, "", "text/plain"};
        });
        auto identity = f.run();
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error().message,
                  "Minecraft 프로필 조회 실패 (HTTP 500). 연결 상태와 계정 권한을 확인하고 다시 "
                  "시도해 주세요.");
        EXPECT_NE(f.credential_token(), "seed-token");
        EXPECT_EQ(f.credential_token(), f.services.refresh_tokens().back());
        EXPECT_EQ(f.accounts(), std::vector<storage::Account>{f.row});
    }
    {
        // The stored token signs in another player.
        LaunchAccount f;
        f.activate(f.id);
        ASSERT_TRUE(
            accounts::store_credential(f.core->secrets, f.id, vt::kClientId, "other-token"));
        f.services.grant_refresh_token("other-token", "ffffffffffffffffffffffffffffffff");
        auto identity = f.run();
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error().message,
                  "로그인 계정이 일치하지 않습니다. 다시 로그인해 주세요.");
        EXPECT_EQ(f.accounts(), std::vector<storage::Account>{f.row});
        EXPECT_EQ(identity.error().message.find("mc-token-"), std::string::npos);
    }
}

TEST(LaunchAccount, ACancelEndsTheRefreshAndKeepsARotatedToken) {
    VARUNO_NEEDS_SECRET_STORE();
    struct Case {
        const char* name;
        std::string at;  // the request that is out when the job is cancelled
        bool rotated;    // the token answer was read before the cancel
    } cases[] = {
        {"during the token request", fk::kTokenUrl, false},
        {"during the chain", fk::kXboxUrl, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchAccount f;
        f.activate(f.id);
        f.services.script([](auto& s) { s.name = "Renamed"; });
        // The service answers only once the launch has given up on it.
        auto given_up = std::make_shared<std::promise<void>>();
        auto control = f.created.control;
        f.services.script([&, given_up_future = given_up->get_future().share()](auto& s) {
            s.on_request = [&, given_up_future](const std::string& url) {
                if (url != c.at) return;
                control->cancelled = true;
                (void)given_up_future.wait_for(std::chrono::seconds(10));
            };
        });
        auto identity = f.run();
        given_up->set_value();
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error().message, downloads::message::cancelled);
        EXPECT_EQ(f.credential_token(),
                  c.rotated ? f.services.refresh_tokens().at(0) : "seed-token");
        EXPECT_EQ(f.accounts(), std::vector<storage::Account>{f.row});
    }
}
