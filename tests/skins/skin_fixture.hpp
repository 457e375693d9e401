#pragma once
// A Core with a signed-in Microsoft account, the fakes of the skin services and a recording
// stand-in for the file dialogs.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_fixture.hpp"
#include "accounts/microsoft_login.hpp"
#include "support/recording_dialogs.hpp"
#include "support/png_fixture.hpp"
#include "support/recording_dialogs.hpp"

namespace varuno::testing {

struct SkinFixture : AccountFixture {
    std::string id = microsoft_id();
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();

    SkinFixture() {
        app = dialogs;
        EXPECT_TRUE(storage::upsert_account(core->storage, {id, "Steve", "microsoft", profile_id, false}));
        EXPECT_TRUE(accounts::store_credential(core->secrets, id, kClientId, "seed-token"));
        services.grant_refresh_token("seed-token", profile_id);
    }

    std::filesystem::path cache_file() const { return core->data_root() / "avatars" / (profile_id + ".png"); }
    std::string skin_url() const { return *storage::get_setting(core->storage, "skin_url:" + id); }
    std::string text(const app::Reply& reply) const { return nlohmann::json::parse(reply.json).get<std::string>(); }
};

}  // namespace varuno::testing
