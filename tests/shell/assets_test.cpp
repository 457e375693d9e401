#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"

namespace varuno::shell {
namespace {

const std::string kPage = "<!doctype html><html lang=\"ko\"><div id=\"root\"></div></html>";
const std::string kCsp = "policy-under-test";

std::string brotli(const std::string& input) {
    std::string out(BrotliEncoderMaxCompressedSize(input.size()), '\0');
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                                      reinterpret_cast<const uint8_t*>(input.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// A table like the generated one, with streams owned by the fixture.
class Table {
  public:
    void add(std::string key, const std::string& stream) {
        keys_.push_back(std::move(key));
        streams_.push_back(stream);
        entries_.push_back({keys_.back(),
                            reinterpret_cast<const unsigned char*>(streams_.back().data()),
                            streams_.back().size()});
    }
    void add_file(std::string key, const std::string& content) {
        add(std::move(key), brotli(content));
    }
    std::span<const AssetEntry> span() const { return entries_; }

  private:
    std::deque<std::string> keys_, streams_;  // stable addresses for the views
    std::vector<AssetEntry> entries_;
};

class AssetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        table.add_file("/index.html", kPage);
        table.add_file("/about.html", "about");
        table.add_file("/docs/index.html", "docs");
        table.add_file("/assets/index-abc.js", "console.log(1)");
        table.add_file("/assets/index-abc.css", "body{}");
        table.add_file("/version-art/1.21.svg", "<svg/>");
        table.add_file("/notes.bin", "\x01\x02");
    }
    Table table;
};

TEST_F(AssetsTest, RequestsAreAnsweredFromTheTableWithFallbackToThePage) {
    struct Case {
        std::string path, body, type;
        bool csp;
    };
    const std::vector<Case> cases = {
        {"/", kPage, "text/html", true},
        {"", kPage, "text/html", true},
        {"/index.html", kPage, "text/html", true},
        {"/instances/abc", kPage, "text/html", true},
        {"/version-art/1.21", kPage, "text/html", true},  // only ".html" is tried
        {"/Index.html", kPage, "text/html", true},        // case-sensitive: final fallback
        {"/version-art/1.21.svg", "<svg/>", "image/svg+xml", false},
        {"/assets/index-abc.css", "body{}", "text/css", false},
        {"/assets/index-abc.js", "console.log(1)", "text/javascript", false},
        {"/assets/index%2Dabc.js", "console.log(1)", "text/javascript", false},
        {"/about", "about", "text/html", true},
        {"/about/", "about", "text/html", true},
        {"/docs", "docs", "text/html", true},
        {"/docs/", "docs", "text/html", true},
        {"/notes.bin", "\x01\x02", "application/octet-stream", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto response = answer_asset_request(table.span(), c.path, kCsp);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, c.body);
        EXPECT_EQ(response->content_type, c.type);
        EXPECT_EQ(response->csp, c.csp ? std::optional(kCsp) : std::nullopt);
    }
}

TEST_F(AssetsTest, WithoutThePageUnknownPathsFail) {
    Table bare;
    bare.add_file("/app.js", "x");
    EXPECT_FALSE(answer_asset_request(bare.span(), "/", kCsp));
    EXPECT_FALSE(answer_asset_request(bare.span(), "/missing", kCsp));
    EXPECT_EQ(answer_asset_request(bare.span(), "/app.js", kCsp)->body, "x");
}

TEST(ReadAsset, DecodesExactKeysAndRefusesDamagedStreams) {
    std::string large;
    for (int i = 0; large.size() < 300'000; ++i) large += std::to_string(i * 7919) + ',';
    const std::string stream = brotli("hello");
    Table table;
    table.add_file("/large.js", large);
    table.add("/cut.js", brotli(large).substr(0, 200));
    table.add("/trailing.js", stream + "x");
    table.add("/garbage.js", "not brotli at all");

    EXPECT_EQ(read_asset(table.span(), "/large.js"), large);
    EXPECT_EQ(read_asset(table.span(), "/large.js"), large);  // fresh state every call
    for (std::string_view key :
         {"/cut.js", "/trailing.js", "/garbage.js", "/LARGE.js", "large.js", "/missing"}) {
        EXPECT_FALSE(read_asset(table.span(), key)) << key;
    }
}

TEST(ContentSecurityPolicy, DirectivesWithInjectedScriptHashes) {
    EXPECT_EQ(content_security_policy({}),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: https://cdn.modrinth.com; connect-src 'self'; base-uri 'none'; "
              "form-action 'none'");
    const std::vector<std::string> hashes = {"'sha256-AAAA'", "'sha256-BBBB'"};
    EXPECT_EQ(content_security_policy(hashes),
              "default-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; "
              "style-src 'self' 'unsafe-inline'; img-src 'self' data: https://cdn.modrinth.com; "
              "connect-src 'self'; base-uri 'none'; form-action 'none'");
}

TEST(EmbeddedAssets, HoldTheBuiltFrontEnd) {
    auto table = embedded_assets();
    std::vector<std::string_view> keys;
    for (const AssetEntry& entry : table) keys.push_back(entry.key);
    EXPECT_TRUE(std::ranges::is_sorted(keys));
    EXPECT_EQ(std::ranges::adjacent_find(keys), keys.end());

    auto art = std::ranges::count_if(
        keys, [](std::string_view k) { return k.starts_with("/version-art/"); });
    EXPECT_EQ(art, 20);
    for (std::string_view key : {"/brand-mark.svg", "/version-art/1.7.svg", "/version-art/26.4.svg",
                                 "/version-art/default.svg"}) {
        EXPECT_TRUE(read_asset(table, key)) << key;
    }

    auto page = read_asset(table, "/index.html");
    ASSERT_TRUE(page);
    auto start = page->find("src=\"/assets/index-");
    ASSERT_NE(start, std::string::npos) << *page;
    start += std::string_view("src=\"").size();
    std::string bundle = page->substr(start, page->find('"', start) - start);
    EXPECT_TRUE(bundle.ends_with(".js")) << bundle;
    auto script = answer_asset_request(table, bundle, kCsp);
    ASSERT_TRUE(script) << bundle;
    EXPECT_EQ(script->content_type, "text/javascript");
    EXPECT_FALSE(script->csp);
    EXPECT_NE(script->body, *page);

    // The page loads the shell with 홈 only; every other view and every sheet and dialog is a
    // chunk of its own, fetched when first shown.
    auto named = [&](std::string_view k) {
        return k.starts_with("/assets/") && page->find(k) != std::string::npos;
    };
    EXPECT_EQ(std::ranges::count_if(keys, named), 2) << *page;  // the main bundle, its style sheet
    auto chunk_of = [&](std::string_view name) -> std::optional<std::string> {
        const std::string prefix = "/assets/" + std::string(name) + "-";
        for (std::string_view key : keys)
            if (key.starts_with(prefix) && key.ends_with(".js")) return read_asset(table, key);
        return std::nullopt;
    };
    for (std::string_view name :
         {"ServersView", "FriendsView", "DownloadsView", "SettingsView", "JavaSection",
          "InstanceEditor", "WorldCenter", "ScreenshotCenter", "LaunchPresets", "LaunchLogViewer",
          "ReturnCompass", "Covers", "InstanceBatchSheet", "AddAccountDialog", "SkinChangeSheet",
          "SkinPreview3D"}) {
        EXPECT_TRUE(chunk_of(name)) << name;
    }
    auto settings = chunk_of("SettingsView");
    ASSERT_TRUE(settings);
    const std::string search_label = "설정 검색";  // the view 설정's own search field
    EXPECT_NE(settings->find(search_label), std::string::npos);
    EXPECT_EQ(script->body.find(search_label), std::string::npos);
}

}  // namespace
}  // namespace varuno::shell
