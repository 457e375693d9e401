// The catalog searches at the boundary, against the fake catalog on a temporary data root: the
// pages, their refusals, the request registry and a cancel that stops a transfer in flight.
#include "app/catalog_searches.hpp"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/catalog_requests.hpp"
#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "catalog/catalog_search.hpp"
#include "fakes/fake_catalog.hpp"
#include "instances/instance_store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

const std::string kCdnIcon = "https://cdn.modrinth.com/data/M1/icon.png";
const std::string kOutsideIcon = "https://outside.example.net/icon.png";

fakes::CatalogWorld world() {
    return {.projects = {
                {.id = "M1", .title = "Sodium", .downloads = 9, .icon_url = kCdnIcon},
                {.id = "M2", .title = "Lithium", .downloads = 5, .icon_url = kOutsideIcon},
                {.id = "R1",
                 .title = "Faithful",
                 .project_type = "resourcepack",
                 .categories = {"32x"},
                 .icon_url = kOutsideIcon},
                {.id = "S1",
                 .title = "Complementary",
                 .project_type = "shader",
                 .categories = {"realistic"},
                 .icon_url = "https://cdn.modrinth.com:443/data/S1/icon.png"},
            }};
}

struct Fixture {
    vt::TempDir dir;
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, world()};
    std::shared_ptr<app::Core> core =
        *app::Core::create(dir / "root", {.http = https.client_options()});
    app::Dispatcher dispatcher;

    Fixture() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        add_instance("fab", "fabric");
        add_instance("van", "vanilla");
    }

    void add_instance(const std::string& id, const std::string& loader) {
        instances::Instance instance;
        instance.id = id;
        instance.name = id;
        instance.version = "1.20.1";
        instance.loader = loader;
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    }

    app::Reply call(const std::string& name, json args) {
        return vt::call_command(dispatcher, name, std::move(args));
    }
};

std::string sentence(std::string_view text) {
    return json(std::string(text)).dump();
}

json mods_args(std::string id = "fab") {
    return {{"id", id}, {"query", ""}, {"sort", "downloads"}, {"offset", 0}};
}

TEST(CatalogSearchCommands, PagesWithTheirQueriesAndIconsOnTheFileHostOnly) {
    Fixture f;
    auto mods = f.call("search_mods", mods_args());
    ASSERT_TRUE(mods.ok) << mods.json;
    auto page = json::parse(mods.json);
    ASSERT_EQ(page["hits"].size(), 2u);
    EXPECT_EQ(page["hits"][0]["project_id"], "M1");
    EXPECT_EQ(page["hits"][0]["icon_url"], kCdnIcon);
    EXPECT_TRUE(page["hits"][1]["icon_url"].is_null());
    EXPECT_EQ(mods.json.substr(0, 9), R"({"hits":[)");

    // Resource hits go through the same filter: an outside icon never reaches the page.
    auto packs = f.call("search_resources", {{"id", "fab"},
                                             {"kind", "resourcepacks"},
                                             {"query", "faith ful"},
                                             {"offset", 0},
                                             {"category", "32x"}});
    ASSERT_TRUE(packs.ok) << packs.json;
    page = json::parse(packs.json);
    ASSERT_EQ(page["total_hits"], 0u);  // the fake matches the words as one text
    packs = f.call("search_resources",
                   {{"id", "van"}, {"kind", "resourcepacks"}, {"query", ""}, {"offset", 0}});
    ASSERT_TRUE(packs.ok) << packs.json;
    page = json::parse(packs.json);
    ASSERT_EQ(page["hits"].size(), 1u);
    EXPECT_TRUE(page["hits"][0]["icon_url"].is_null());
    auto shaders = f.call("search_resources", {{"id", "van"},
                                               {"kind", "shaderpacks"},
                                               {"query", ""},
                                               {"offset", 0},
                                               {"sort", nullptr},
                                               {"category", ""}});
    ASSERT_TRUE(shaders.ok) << shaders.json;
    EXPECT_EQ(json::parse(shaders.json)["hits"][0]["icon_url"],
              "https://cdn.modrinth.com/data/S1/icon.png");

    const auto log = f.catalog.log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(
        log[0].query,
        "query=&index=downloads&offset=0&limit=20&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%"
        "22versions%3A1.20.1%22%5D%2C%5B%22categories%3Afabric%22%5D%5D");
    EXPECT_EQ(
        log[1].query,
        "query=faith+ful&index=relevance&offset=0&limit=12&facets=%5B%5B%22project_type%"
        "3Aresourcepack%22%5D%2C%5B%22versions%3A1.20.1%22%5D%2C%5B%22categories%3A32x%22%5D%5D");
    EXPECT_EQ(
        log[3].query,
        "query=&index=relevance&offset=0&limit=12&facets=%5B%5B%22project_type%3Ashader%22%5D%2C%"
        "5B%22versions%3A1.20.1%22%5D%5D");
}

TEST(CatalogSearchCommands, RefusalsTable) {
    Fixture f;
    auto with = [](json args, const std::string& key, json value) {
        args[key] = std::move(value);
        return args;
    };
    const json packs = {{"id", "van"}, {"kind", "resourcepacks"}, {"query", ""}, {"offset", 0}};
    struct Case {
        std::string command;
        json args;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {"search_mods", mods_args("van"), app::kSearchNeedsLoader},
        {"search_mods", mods_args("none"), "인스턴스를 찾을 수 없습니다."},
        {"search_mods", with(mods_args(), "sort", "name"), catalog::kBadSearchTerms},
        {"search_mods", with(mods_args(), "offset", 5001), catalog::kBadSearchTerms},
        {"search_mods", with(mods_args(), "category", "cartoon"), catalog::kBadSearchTerms},
        {"search_mods", with(mods_args(), "requestId", ""), app::kBadRequestId},
        {"search_mods", with(mods_args(), "requestId", "not-a-uuid"), app::kBadRequestId},
        {"search_resources", with(packs, "kind", "mods"), app::kSearchNeedsKind},
        {"search_resources", with(with(packs, "kind", "mods"), "id", "none"),
         app::kSearchNeedsKind},
        {"search_resources", with(packs, "category", "magic"), catalog::kBadSearchTerms},
    };
    for (const auto& c : cases) {
        auto reply = f.call(c.command, c.args);
        EXPECT_FALSE(reply.ok) << c.args;
        EXPECT_EQ(reply.json, sentence(c.expected)) << c.args;
    }
    EXPECT_TRUE(f.catalog.log().empty());
    EXPECT_TRUE(f.core->catalog_searches.copy().empty());

    // An answer the record reader refuses: the sentence names the service, its text the cause.
    const std::pair<std::string, std::string> answers[] = {
        {R"({"hits":"x"})", "invalid type: string"},
        {"<html>", "expected value at line 1 column 1"},
        {R"({"hits":[{"project_id":"M1"}],"offset":0,"limit":20,"total_hits":1})", "missing field"},
    };
    for (const auto& [body, cause] : answers) {
        f.catalog.fault("/v2/search", fakes::FakeCatalog::status(200, body));
        auto reply = f.call("search_mods", mods_args());
        ASSERT_FALSE(reply.ok) << body;
        const std::string said = json::parse(reply.json);
        EXPECT_TRUE(said.starts_with("Modrinth 응답의 형식이 올바르지 않습니다: " + cause)) << said;
    }
}

TEST(CatalogSearchCommands, CancelAnswersAtOnceAndClosesTheConnection) {
    Fixture f;
    f.catalog.fault("/v2/search", fakes::FakeCatalog::hanging());
    const std::string id = "0b9c6f3e-5d1a-4e8f-9a7b-2c4d6e8f0a1b";
    auto pending = std::async(std::launch::async, [&] {
        auto args = mods_args();
        args["requestId"] = id;
        return f.call("search_mods", args);
    });
    while (f.catalog.log().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(f.core->catalog_searches.copy().size(), 1u);

    auto cancelled = f.call("cancel_catalog_search", {{"requestId", id}});
    EXPECT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.json, "null");
    auto reply = pending.get();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, sentence(catalog::kCatalogRequestCancelled));
    EXPECT_TRUE(f.https.wait_hang_ups(1));
    EXPECT_TRUE(f.core->catalog_searches.copy().empty());

    // Unknown, ended and malformed ids do nothing.
    for (const char* other : {"0b9c6f3e-5d1a-4e8f-9a7b-2c4d6e8f0a1b", "nonsense", ""})
        EXPECT_EQ(f.call("cancel_catalog_search", {{"requestId", other}}).json, "null");

    // After its end the id may run again.
    f.catalog.clear_faults();
    auto args = mods_args();
    args["requestId"] = id;
    EXPECT_TRUE(f.call("search_mods", args).ok);
}

TEST(CatalogRequests, RegistryHoldsSixtyFourAndEveryUuidForm) {
    Fixture f;
    std::vector<app::CatalogRequest> held;
    for (int i = 0; i < 64; ++i) {
        // The four text forms, all accepted as keys of their own.
        const std::string hex = fmt::format("{:032x}", i + 1);
        const std::string hyphenated = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" +
                                       hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
                                       hex.substr(20);
        const std::string forms[] = {hex, hyphenated, "{" + hyphenated + "}",
                                     "URN:uuid:" + hyphenated};
        auto request = app::CatalogRequest::open(*f.core, forms[i % 4]);
        ASSERT_TRUE(request) << forms[i % 4];
        held.push_back(std::move(*request));
    }
    auto sixty_fifth = app::CatalogRequest::open(*f.core, "ffffffff-ffff-4fff-8fff-ffffffffffff");
    ASSERT_FALSE(sixty_fifth);
    EXPECT_EQ(sixty_fifth.error().message, app::kTooManyRequests);
    auto args = mods_args();
    args["requestId"] = "ffffffff-ffff-4fff-8fff-ffffffffffff";
    EXPECT_EQ(f.call("search_mods", args).json, sentence(app::kTooManyRequests));
    EXPECT_TRUE(f.catalog.log().empty());

    // A registered id is refused again; without an id nothing counts.
    held.pop_back();
    auto again = app::CatalogRequest::open(*f.core, fmt::format("{:032x}", 1));
    EXPECT_EQ(again.error().message, app::kTooManyRequests);
    EXPECT_TRUE(app::CatalogRequest::open(*f.core, std::nullopt));

    // A cancelled request fails its next step with the cancel sentence.
    app::cancel_search(*f.core, fmt::format("{:032x}", 1));
    EXPECT_EQ(held[0].check().error().message, catalog::kCatalogRequestCancelled);
    held.clear();
    EXPECT_TRUE(f.core->catalog_searches.copy().empty());
}

}  // namespace
