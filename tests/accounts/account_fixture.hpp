#pragma once
// A Core whose sign-in services are the fakes, with the fake browser as its web-address opener,
// and the account commands called through the dispatcher.

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "accounts/accounts.hpp"
#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/fake_sign_in.hpp"
#include "platform/random.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

inline constexpr const char* kClientId = "9a1f3c2e-5b7d-4e8f-a0b1-c2d3e4f5a6b7";

struct AccountFixture {
    TempDir dir;
    fakes::FakeHttps https;
    fakes::FakeSignIn services{https, kClientId};
    fakes::FakeBrowser browser{https.client_options()};
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    std::shared_ptr<app::AppHandle> app;  // the calls' window, when a test needs one

    explicit AccountFixture(std::optional<std::string> client_id = std::string(kClientId),
                            std::shared_ptr<base::Clock> clock = nullptr) {
        app::CoreOptions options;
        options.http = https.client_options();
        options.url_opener = browser.opener();
        options.oauth_client_id = std::move(client_id);
        options.clock = std::move(clock);
        auto created = app::Core::create(dir / "root", options);
        EXPECT_TRUE(created) << created.error().message;
        core = *created;
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        // Each fixture has its own profile, so parallel tests never share a keyring item.
        profile_id = platform::new_uuid_v4();
        std::erase(profile_id, '-');
        services.script([&](auto& s) { s.profile_id = profile_id; });
    }
    ~AccountFixture() {
        browser.join();
        for (const auto& account : accounts()) (void)accounts::delete_account_secret(core->secrets, account.id);
        (void)accounts::delete_account_secret(core->secrets, microsoft_id());
    }

    std::string profile_id;
    std::string microsoft_id() const { return std::string(accounts::kMicrosoftPrefix) + profile_id; }

    // The reply of a call: ok with the result JSON, or the failure sentence.
    app::Reply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto promise = std::make_shared<std::promise<app::Reply>>();
        auto answer = promise->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), app,
                                        [promise](app::Reply r) { promise->set_value(std::move(r)); }));
        return answer.get();
    }
    // The sentence of a refused call, or "" when it succeeded.
    std::string refusal(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto reply = call(name, std::move(args));
        return reply.ok ? std::string() : nlohmann::json::parse(reply.json).get<std::string>();
    }

    std::vector<storage::Account> accounts() const { return *storage::list_accounts(core->storage); }
    std::string active() const { return *storage::get_setting(core->storage, storage::kActiveAccountKey); }
    std::optional<std::string> secret(const std::string& id) const {
        return *core->secrets.read(accounts::kCredentialService, id);
    }
};

}  // namespace varuno::testing
