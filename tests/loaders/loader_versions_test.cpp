/*
 * These tests send list_loader_versions through a real dispatcher and core, while a fake HTTPS
 * service answers with the lists they prepare. The usual order is to serve a body for an address,
 * call list, and compare the JSON with what versions builds. Fabric's list must come back in the
 * order served, whereas the Forge and NeoForge lists are filtered by game version and sorted
 * newest first. The last test checks the sort key by itself, without the fixture.
 */
#include <gtest/gtest.h>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_https.hpp"
#include "loaders/loader_versions.hpp"
#include "support/testing.hpp"

#include <future>

using namespace varuno;
using nlohmann::json;

namespace {

const std::string kFabricList = "https://meta.fabricmc.net/v2/versions/loader/";
const std::string kForgeMetadata = "https://maven.minecraftforge.net/net/minecraftforge/forge/maven-metadata.xml";
const std::string kNeoForgeMetadata =
    "https://maven.neoforged.net/releases/net/neoforged/neoforge/maven-metadata.xml";

// Builds the smallest metadata document the tests need, with versions in the order given, so that
// any sorting is the command's work. The texts are inserted unescaped and must therefore hold no
// XML markup characters.
std::string metadata(const std::vector<std::string>& versions) {
    std::string text = "<metadata><versioning><versions>";
    for (const auto& v : versions) text += "<version>" + v + "</version>";
    return text + "</versions></versioning></metadata>";
}

struct LoaderVersionsTest : ::testing::Test {
    fakes::FakeHttps fake;
    varuno::testing::TempDir dir;
    // make_core runs while the members are being initialised and reads fake and dir, so both must
    // stay declared above core. Destruction goes the other way round, and the fixture lets go of
    // core before the folder and the fake service disappear.
    std::shared_ptr<app::Core> core = make_core();
    app::Dispatcher dispatcher;

    std::shared_ptr<app::Core> make_core() {
        app::CoreOptions options;
        options.http = fake.client_options();
        auto made = app::Core::create(dir / "root", std::move(options));
        // EXPECT is used because ASSERT cannot return from a function that has a result; a failure
        // is recorded and a null core handed back.
        EXPECT_TRUE(made) << made.error().message;
        return made.value_or(nullptr);
    }
    void SetUp() override {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }

    // The command's answer: the list as JSON, or the failure sentence.
    json list(const std::string& loader, const std::string& game_version) {
        std::promise<app::Reply> promise;
        auto answer = promise.get_future();
        EXPECT_TRUE(dispatcher.dispatch("list_loader_versions", {{"loader", loader}, {"gameVersion", game_version}},
                                        nullptr, [&](app::Reply r) { promise.set_value(r); }));
        // Waits until the callback has delivered the reply, which keeps the promise it captured by
        // reference alive for as long as it is needed.
        app::Reply reply = answer.get();
        // A failed reply is JSON too, holding the sentence as a string. Wrapping it in an object
        // with an error member keeps it apart from a list, which is an array.
        return reply.ok ? json::parse(reply.json) : json{{"error", json::parse(reply.json)}};
    }
    std::size_t total_requests() const {
        return fake.requests(kForgeMetadata).size() + fake.requests(kNeoForgeMetadata).size() +
               fake.requests(kFabricList + "1.20.1").size();
    }
};

// The label repeats the id, and since arrays compare in order, the order of the pairs is part of
// what is expected.
json versions(const std::vector<std::pair<std::string, bool>>& list) {
    json out = json::array();
    for (const auto& [id, stable] : list) out.push_back({{"id", id}, {"label", id}, {"stable", stable}});
    return out;
}

TEST_F(LoaderVersionsTest, FabricKeepsTheServicesOrderAndStableFlags) {
    // stable is true for the boolean true alone: the text yes and an absent flag both count as
    // false. The repeated 0.15.11 stays, unlike in list_fabric_server_loaders, which refuses
    // duplicates.
    fake.serve(kFabricList + "1.20.1",
               json::array({{{"loader", {{"version", "0.15.11"}, {"stable", true}}}},
                            {{"loader", {{"version", "0.16.0-beta.1"}, {"stable", false}}}},
                            {{"loader", {{"version", "0.15.11"}, {"stable", "yes"}}}},
                            {{"loader", {{"version", "0.14.0"}}}}})
                   .dump());
    EXPECT_EQ(list("fabric", "1.20.1"),
              versions({{"0.15.11", true}, {"0.16.0-beta.1", false}, {"0.15.11", false}, {"0.14.0", false}}));

    // The game version is one escaped path segment.
    fake.serve(kFabricList + "1.14%20Pre-Release%201", json::array({{{"loader", {{"version", "0.4.0"}}}}}).dump());
    EXPECT_EQ(list("fabric", "1.14 Pre-Release 1"), versions({{"0.4.0", false}}));

    struct Case {
        std::string body;
        std::string error;
    };
    // One bad entry fails the whole list. The last body is blank and one byte over the limit, and
    // the answer names its size, not its format.
    const std::vector<Case> cases = {
        {json::object().dump(), "Fabric 버전 목록 형식 오류"},
        {json::array({{{"loader", {{"stable", true}}}}}).dump(), "Fabric 버전 누락"},
        {json::array({{{"loader", {{"version", "0.1/../x"}}}}}).dump(), "로더 버전 형식이 올바르지 않습니다."},
        {std::string(loaders::kFabricListLimit + 1, ' '), "Fabric 버전 목록이 너무 큽니다."},
    };
    for (const Case& c : cases) {
        // The new body takes the place of the previous one at the same address, so the changing
        // answers also show that an earlier list is not reused.
        fake.serve(kFabricList + "1.20.1", c.body);
        EXPECT_EQ(list("fabric", "1.20.1"), json({{"error", c.error}}));
    }
    // The body would be a valid empty list, so the error can come only from the status.
    fake.serve(kFabricList + "1.20.1", "[]", {.status = 503});
    EXPECT_TRUE(list("fabric", "1.20.1").contains("error"));
}

TEST_F(LoaderVersionsTest, MavenListsFilterByPrefixAndSortNewestFirst) {
    // The 1.19.4 entry falls to the prefix and bad/one to its slash. Numbers compare as numbers,
    // which puts 47.10.0 above 47.9.3, and the beta has one more piece in its key than 47.2.0 and
    // so comes before it.
    fake.serve(kForgeMetadata, metadata({"1.20.1-47.9.3", "1.19.4-45.1.0", "1.20.1-47.10.0", "1.20.1-47.2.0-beta",
                                         "1.20.1-47.1.0 x", "1.20.1-bad/one", "1.20.1-47.2.0"}));
    EXPECT_EQ(list("forge", "1.20.1"), versions({{"1.20.1-47.10.0", true},
                                                 {"1.20.1-47.9.3", true},
                                                 {"1.20.1-47.2.0-beta", false},
                                                 {"1.20.1-47.2.0", true},
                                                 {"1.20.1-47.1.0 x", true}}));

    // NeoForge versions omit the leading 1 of older games: 1.20.1 looks for 20.1. and 1.21 for
    // 21.0., while 26.1 looks for 26.1.0. The closing dot matters, as it keeps 20.10.1 out of the
    // list for 1.20.1. Beta and alpha are recognised in lower case only, so 21.0.2-Beta counts as
    // stable.
    fake.serve(kNeoForgeMetadata, metadata({"20.1.5", "21.0.0", "21.0.0-beta", "21.0.1-alpha", "21.0.2-Beta",
                                            "26.1.0.3", "26.1.2.1", "20.10.1"}));
    EXPECT_EQ(list("neoforge", "1.20.1"), versions({{"20.1.5", true}}));
    EXPECT_EQ(list("neoforge", "1.21"),
              versions({{"21.0.2-Beta", true}, {"21.0.1-alpha", false}, {"21.0.0-beta", false}, {"21.0.0", true}}));
    EXPECT_EQ(list("neoforge", "26.1"), versions({{"26.1.0.3", true}}));
    EXPECT_EQ(list("neoforge", "26.1.2"), versions({{"26.1.2.1", true}}));

    // No request at all for these.
    const std::size_t before = total_requests();
    EXPECT_EQ(list("neoforge", "24w14a"), json::array());
    EXPECT_EQ(list("vanilla", "1.20.1"), json::array());
    EXPECT_EQ(list("optifine", "1.20.1"), json::array());
    EXPECT_EQ(list("Fabric", "1.20.1"), json({{"error", "지원하지 않는 로더입니다."}}));
    EXPECT_EQ(list("quilt", "1.20.1"), json({{"error", "지원하지 않는 로더입니다."}}));
    // The game version is checked even for vanilla, which has no list to fetch. The two dots in
    // the next call are a valid text but not a usable path segment.
    EXPECT_EQ(list("vanilla", "1.20/1"), json({{"error", "로더 버전 형식이 올바르지 않습니다."}}));
    EXPECT_EQ(list("fabric", ".."), json({{"error", "로더 버전 형식이 올바르지 않습니다."}}));
    EXPECT_EQ(total_requests(), before);

    // The cap is on the text: exactly the limit is read, one byte more is refused.
    const std::string head = metadata({"1.20.1-1.0"});
    fake.serve(kForgeMetadata, head + std::string(loaders::kMavenMetadataLimit - head.size(), ' '));
    EXPECT_EQ(list("forge", "1.20.1"), versions({{"1.20.1-1.0", true}}));
    fake.serve(kForgeMetadata, head + std::string(loaders::kMavenMetadataLimit - head.size() + 1, ' '));
    EXPECT_EQ(list("forge", "1.20.1"), json({{"error", "로더 목록 크기 제한 초과"}}));
}

TEST(LoaderVersionSort, Keys) {
    using Key = std::vector<std::uint64_t>;
    // The id is split at dots and hyphens, and each piece gives one number. An empty piece, a word
    // or a number beyond 64 bits gives 0, and a leading plus is accepted: 1..+2- splits into 1,
    // nothing, +2 and nothing, hence 1, 0, 2, 0.
    const std::vector<std::pair<std::string, Key>> cases = {
        {"1.20.1-47.2.0", {1, 20, 1, 47, 2, 0}},
        {"21.0.0-beta", {21, 0, 0, 0}},
        {"1..+2-", {1, 0, 2, 0}},
        {"+", {0}},
        {"18446744073709551615.18446744073709551616", {18446744073709551615ull, 0}},
        {"-1", {0, 1}},
    };
    for (const auto& [id, key] : cases) EXPECT_EQ(loaders::version_sort_key(id), key) << id;
    EXPECT_GT(loaders::version_sort_key("47.10.0"), loaders::version_sort_key("47.9.3"));
    // With equal leading numbers the longer key is the greater one, so the 0 that beta adds places
    // it above the plain release.
    EXPECT_GT(loaders::version_sort_key("21.0.0-beta"), loaders::version_sort_key("21.0.0"));
}

}  // namespace
