// The peer key in the desktop secret store (the test session's throw-away keyring).
#include <gtest/gtest.h>

#include "platform/random.hpp"
#include "platform/secrets.hpp"
#include "social/identity.hpp"
#include "storage/database.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"
#include "support/secret_store_needed.hpp"
#include "support/session_bus.hpp"

using namespace varuno;
using namespace varuno::social;

namespace {

class FriendKey : public ::testing::Test {
  protected:
    void SetUp() override {
        auto p = storage::init_storage(dir_.path() / "root");
        ASSERT_TRUE(p) << p.error().message;
        paths_ = *p;
    }
    void TearDown() override {
        auto slot = storage::get_setting(paths_, kKeySlotKey);
        if (slot && !slot->empty()) (void)secrets_.remove(kKeyService, *slot);
    }
    std::string slot() { return *storage::get_setting(paths_, kKeySlotKey); }

    varuno::testing::TempDir dir_;
    storage::StoragePaths paths_;
    platform::SecretStore secrets_;
};

}  // namespace

TEST_F(FriendKey, MadeOnceAndTheSameAfterARestart) {
    VARUNO_NEEDS_SECRET_STORE();
    auto first = friend_key(paths_, secrets_);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(base::parse_uuid(slot()));
    auto stored = secrets_.read(kKeyService, slot());
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(stored->value().size(), 64u);

    // A restart: the store opened afresh from the same data root.
    auto again = storage::init_storage(paths_.data_root);
    ASSERT_TRUE(again);
    auto second = friend_key(*again, platform::SecretStore{});
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->seed, first->seed);
}

TEST_F(FriendKey, ALostOrMalformedSecretIsNeverReplaced) {
    VARUNO_NEEDS_SECRET_STORE();
    ASSERT_TRUE(friend_key(paths_, secrets_));
    auto kept = slot();
    auto good = **secrets_.read(kKeyService, kept);

    struct Case {
        std::optional<std::string> secret;  // none: the item is deleted
        std::string_view sentence;
    };
    std::string upper = good;
    for (auto& c : upper) c = static_cast<char>(std::toupper(c));
    const std::vector<Case> cases = {
        {std::nullopt, kKeyMissing},
        {good.substr(1), kKeyMalformed},
        {good + "0", kKeyMalformed},
        {"g" + good.substr(1), kKeyMalformed},
    };
    for (const auto& c : cases) {
        if (c.secret)
            ASSERT_TRUE(secrets_.write(kKeyService, kept, *c.secret));
        else
            ASSERT_TRUE(secrets_.remove(kKeyService, kept));
        auto r = friend_key(paths_, secrets_);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.sentence);
        EXPECT_EQ(slot(), kept);
    }
    // Either case of the digits reads.
    ASSERT_TRUE(secrets_.write(kKeyService, kept, upper));
    EXPECT_TRUE(friend_key(paths_, secrets_));
}

TEST_F(FriendKey, ASlotThatIsNoUuidIsRefused) {
    ASSERT_TRUE(storage::put_setting(paths_, kKeySlotKey, "not-a-slot"));
    auto r = friend_key(paths_, secrets_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kBadKeySlot);
}

TEST(FriendKeyWithoutAStore, TheStartSaysWhy) {
    varuno::testing::TempDir own;
    varuno::testing::in_child_with_bus("", own.path(), [&] {
        auto paths = storage::init_storage(own.path() / "root");
        if (!paths) return false;
        const platform::SecretStore none;
        const std::string why(platform::kSecretStoreMissing);
        // No key yet: none is made and no slot kept.
        auto first = friend_key(*paths, none);
        bool held = !first && first.error().message == std::string(kKeyNotStored) + " " + why &&
                    storage::get_setting(*paths, kKeySlotKey)->empty();
        // A key kept in a store this session does not have is not lost: the store says why.
        held = held && storage::put_setting(*paths, kKeySlotKey, platform::new_uuid_v4());
        auto kept = friend_key(*paths, none);
        return held && !kept && kept.error().message == std::string(kKeyMissing) + " " + why;
    });
}
