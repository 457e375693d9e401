// The sign-in chain against fakes of Xbox Live, XSTS and the game services: the requests it
// sends, and one table of answers giving each of its sentences.
#include <gtest/gtest.h>

#include "accounts/oauth.hpp"
#include "accounts/service_reply.hpp"
#include "accounts/sign_in_chain.hpp"
#include "base/uuid.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/fake_sign_in.hpp"

using namespace varuno;
using nlohmann::json;
namespace fk = varuno::fakes;

namespace {

struct Chain {
    fk::FakeHttps https;
    fk::FakeSignIn services{https, "client"};
    platform::HttpClientPtr client = *accounts::auth_http_client(https.client_options());

    Result<accounts::SignInResult> run() {
        return accounts::sign_in_chain(*client, services.issue_access_token(), accounts::official_endpoints());
    }
    void reply(const std::string& url, int status, std::string body) {
        services.script([&](auto& s) { s.replies[url] = fk::FakeReply{status, {}, std::move(body), "application/json"}; });
    }
};

std::string xui(const std::string& token, const std::string& hash) {
    return json{{"Token", token}, {"DisplayClaims", {{"xui", {{{"uhs", hash}}}}}}}.dump();
}

constexpr const char* kGeneric = "연결 상태와 계정 권한을 확인하고 다시 시도해 주세요.";
const std::string kXboxLabel = "Xbox 로그인";
const std::string kXstsLabel = "Xbox XSTS 인증 (가족·연령·Xbox 프로필 설정 확인)";

}  // namespace

TEST(SignInChain, FourRequestsGiveTheAccountTheTokenAndTheSkin) {
    Chain c;
    c.services.script([](auto& s) { s.profile_id = "01234567-89ab-cdef-0123-456789abcdef"; });
    auto result = c.run();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->account, (storage::Account{"microsoft:01234567-89ab-cdef-0123-456789abcdef", "Steve", "microsoft",
                                                 "01234567-89ab-cdef-0123-456789abcdef", false}));
    EXPECT_EQ(result->access_token, "mc-token-01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(result->skin_url, "http://textures.minecraft.net/texture/abc123");

    const auto user = c.https.requests(fk::kXboxUrl).at(0);
    EXPECT_EQ(json::parse(user.body), json::parse(R"({"Properties":{"AuthMethod":"RPS","SiteName":"user.auth.xboxlive.com",
        "RpsTicket":"d=ms-access-seed-1"},"RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})"));
    const auto xsts = c.https.requests(fk::kXstsUrl).at(0);
    EXPECT_EQ(json::parse(xsts.body)["RelyingParty"], "rp://api.minecraftservices.com/");
    for (const auto& r : {user, xsts}) {
        EXPECT_EQ(r.header("x-xbl-contract-version"), "1");
        EXPECT_EQ(r.header("Accept"), "application/json");
    }
    for (const auto& r : {c.https.requests(fk::kGameLoginUrl).at(0), c.https.requests(fk::kProfileUrl).at(0)}) {
        EXPECT_FALSE(r.header("x-xbl-contract-version"));
        EXPECT_NE(r.header("Accept"), "application/json");
    }
    // The sign-in client sends no User-Agent.
    EXPECT_FALSE(user.header("User-Agent"));
}

TEST(SignInChain, EveryAnswerThatStopsItHasItsSentence) {
    const std::string mib(accounts::kServiceReplyLimit, ' ');
    struct Case {
        const char* name;
        std::string url;
        int status;
        std::string body;
        std::string sentence;
    } cases[] = {
        {"no Xbox account", fk::kXstsUrl, 401, R"({"XErr":2148916233})",
         kXstsLabel + " 실패 (HTTP 401). Xbox 프로필이 없습니다. 공식 Xbox 사이트에서 프로필을 만든 뒤 다시 로그인해 주세요."},
        {"child account", fk::kXstsUrl, 401, R"({"XErr":2148916238})",
         kXstsLabel + " 실패 (HTTP 401). 가족·연령 설정으로 Xbox 인증이 제한되었습니다. 보호자 계정에서 설정을 확인해 주세요."},
        {"no profile wins over 403", fk::kXstsUrl, 403, R"({"XErr":2148916233})",
         kXstsLabel + " 실패 (HTTP 403). Xbox 프로필이 없습니다. 공식 Xbox 사이트에서 프로필을 만든 뒤 다시 로그인해 주세요."},
        {"banned country", fk::kXstsUrl, 401, R"({"XErr":2148916235})", kXstsLabel + " 실패 (HTTP 401). " + kGeneric},
        {"code as text", fk::kXstsUrl, 401, R"({"XErr":"2148916238"})", kXstsLabel + " 실패 (HTTP 401). " + kGeneric},
        {"app not approved", fk::kGameLoginUrl, 403, "{}",
         "Minecraft 인증 (앱의 API 접근 승인 상태 확인) 실패 (HTTP 403). 앱의 서비스 접근 승인과 계정 이용 권한을 확인해 주세요."},
        {"no game profile", fk::kProfileUrl, 404, R"({"error":"NOT_FOUND"})",
         std::string("Minecraft 프로필 조회 실패 (HTTP 404). ") + kGeneric},
        {"expired consent", fk::kXboxUrl, 400, R"({"error":"invalid_grant"})",
         kXboxLabel + " 실패 (HTTP 400). 로그인 동의가 만료되었거나 취소되었습니다. 다시 로그인해 주세요."},
        {"unknown client", fk::kXboxUrl, 400, R"({"error":"invalid_client"})",
         kXboxLabel + " 실패 (HTTP 400). 런처의 앱 등록 설정을 확인해야 합니다."},
        {"server error page", fk::kXboxUrl, 500, "<html>oops</html>", kXboxLabel + " 실패 (HTTP 500). " + kGeneric},
        {"over 1 MiB", fk::kXboxUrl, 200, mib + " ", kXboxLabel + ": 인증 응답 크기 초과"},
        {"not JSON", fk::kXboxUrl, 200, "<html>", kXboxLabel + ": 올바른 인증 응답이 아닙니다: expected value at line 1 column 1"},
        {"no user token", fk::kXboxUrl, 200, R"({"DisplayClaims":{}})", "Xbox 토큰 누락"},
        {"no user hash", fk::kXstsUrl, 200, R"({"Token":"xsts-token"})", "Xbox 사용자 정보 누락"},
        {"other user hash", fk::kXstsUrl, 200, xui("xsts-token", "uhs-2"),
         "Xbox 인증 단계의 사용자 정보가 일치하지 않습니다. 다시 로그인해 주세요."},
        {"no XSTS token", fk::kXstsUrl, 200, R"({"DisplayClaims":{"xui":[{"uhs":"uhs-1"}]}})", "XSTS 토큰 누락"},
        {"no game token", fk::kGameLoginUrl, 200, R"({"token":"x"})", "Minecraft 토큰 누락"},
        {"no profile id", fk::kProfileUrl, 200, R"({"name":"Steve"})", "프로필 ID 누락"},
        {"profile id no UUID", fk::kProfileUrl, 200, R"({"id":"steve","name":"Steve"})",
         base::parse_uuid("steve").error().message},
        {"no profile name", fk::kProfileUrl, 200, R"({"id":"0123456789abcdef0123456789abcdef"})", "프로필 이름 누락"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Chain c;
        c.reply(k.url, k.status, k.body);
        auto result = c.run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, k.sentence);
    }
    Chain empty;
    EXPECT_EQ(accounts::sign_in_chain(*empty.client, "", accounts::official_endpoints()).error().message,
              "Microsoft 인증 토큰이 없습니다. 다시 로그인해 주세요.");
    // Both hashes empty is no match either.
    Chain both;
    both.reply(fk::kXboxUrl, 200, xui("xbl-token", ""));
    both.reply(fk::kXstsUrl, 200, xui("xsts-token", ""));
    EXPECT_EQ(both.run().error().message, "Xbox 인증 단계의 사용자 정보가 일치하지 않습니다. 다시 로그인해 주세요.");
}

TEST(SignInChain, AnAnswerOfExactlyOneMebibyteIsRead) {
    Chain c;
    std::string body = xui("xbl-token", "uhs-1");
    body.insert(body.size() - 1, ",\"pad\":\"\"");
    body.insert(body.size() - 2, std::string(accounts::kServiceReplyLimit - body.size(), 'x'));
    ASSERT_EQ(body.size(), accounts::kServiceReplyLimit);
    c.reply(fk::kXboxUrl, 200, body);
    auto result = c.run();
    EXPECT_TRUE(result) << result.error().message;
}

TEST(SignInChain, OnlyAnOfficialActiveSkinIsKept) {
    struct Case {
        const char* name;
        std::string skins;  // the profile's "skins" member, or "" for none
    } cases[] = {
        {"other host", R"([{"state":"ACTIVE","url":"http://example.net/texture/abc"}])"},
        {"no skins key", ""},
        {"empty", "[]"},
        {"none active", R"([{"state":"INACTIVE","url":"http://textures.minecraft.net/texture/abc"}])"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Chain c;
        std::string body = R"({"id":"0123456789abcdef0123456789abcdef","name":"Steve")";
        if (!k.skins.empty()) body += ",\"skins\":" + k.skins;
        c.reply(fk::kProfileUrl, 200, body + "}");
        auto result = c.run();
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_FALSE(result->skin_url);
    }
}

TEST(CheckSkinUrl, OnlyTexturesOnTheOfficialHostBecomeHttps) {
    const std::string host = "textures.minecraft.net";
    EXPECT_EQ(accounts::check_skin_url("http://textures.minecraft.net/texture/abc?x=1", host),
              Result<std::string>("https://textures.minecraft.net/texture/abc?x=1"));
    EXPECT_EQ(accounts::check_skin_url("https://textures.minecraft.net/texture/abc", host),
              Result<std::string>("https://textures.minecraft.net/texture/abc"));
    for (const char* refused : {"http://textures.minecraft.net:8080/texture/abc", "http://textures.minecraft.net:80/texture/a",
                                "https://textures.minecraft.net:443/texture/a", "http://u:p@textures.minecraft.net/texture/a",
                                "http://other.net/texture/abc", "http://textures.minecraft.net/skin/abc",
                                "ftp://textures.minecraft.net/texture/abc"})
        EXPECT_EQ(accounts::check_skin_url(refused, host).error().message, "공식 스킨 주소가 아닙니다.") << refused;
    EXPECT_FALSE(accounts::check_skin_url("not a url", host));
}
