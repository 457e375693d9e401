#include "diagnostics/mask_secrets.hpp"

#include <gtest/gtest.h>

#include <string>

using varuno::diagnostics::mask_secrets;

TEST(MaskSecrets, HidesValuesAfterCredentialLabels) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Authorization: Bearer eyJ.abc-_~+/=", "Authorization: Bearer [가림]"},
        {"authorization:bearer  abc def", "authorization:bearer  [가림] def"},
        {"AUTHORIZATION : BEARER x", "AUTHORIZATION : BEARER [가림]"},
        {"Authorization: Bearerabc", "Authorization: Bearerabc"},
        {"Authorization: Basic abc", "Authorization: Basic abc"},
        {R"({"access_token": "abc.def", "x": 1})", R"({"access_token": "[가림]", "x": 1})"},
        {"refresh_token=r1&client_secret = 's2'", "refresh_token=[가림]&client_secret = '[가림]'"},
        {"AUTH_ACCESS_TOKEN:zz", "AUTH_ACCESS_TOKEN:[가림]"},
        {"Access_Token= \"q\"", "Access_Token= \"[가림]\""},
        {"token:abc token: def Token:ghi", "token:[가림] token: def Token:[가림]"},
        {"access_token is missing", "access_token is missing"},
        {"토큰 access_token=값", "토큰 access_token=값"},
        {"access_token=abc한글", "access_token=[가림]한글"},
        {"", ""},
        {"no secrets here", "no secrets here"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.in), c.out) << c.in;
}

TEST(MaskSecrets, HidesTheWholeValueInTheGamesOwnForms) {
    struct Case {
        std::string in, out;
    } cases[] = {
        // A URL-escaped value is hidden past its percent signs.
        {"access_token=abc%2Bdef%3D&x=1", "access_token=[가림]&x=1"},
        {"Token:%41%42", "Token:[가림]"},
        // The camel-case JSON key, in any case.
        {R"({"accessToken":"eyJ.a-b","name":"Steve"})",
         R"({"accessToken":"[가림]","name":"Steve"})"},
        {R"({'ACCESSTOKEN' : 'x%2F'})", R"({'ACCESSTOKEN' : '[가림]'})"},
        // The game's command line: the value is the next word.
        {"--username Steve --accessToken eyJhbGci.x_y --version 1.21",
         "--username Steve --accessToken [가림] --version 1.21"},
        {"--accesstoken\tabc", "--accesstoken\t[가림]"},
        {"--accessToken=abc", "--accessToken=[가림]"},
        // The arguments printed as a list, plain or quoted.
        {"[--username, Steve, --accessToken, eyJ.a-b, --version, 1.21]",
         "[--username, Steve, --accessToken, [가림], --version, 1.21]"},
        {R"(["--accessToken", "eyJ.a"])", R"(["--accessToken", "[가림]"])"},
        {"'--accessToken','x~y'", "'--accessToken','[가림]'"},
        // The camel-case keys of the sign-in's own JSON.
        {R"({"refreshToken":"M.C5_x","clientSecret":"s~3"})",
         R"({"refreshToken":"[가림]","clientSecret":"[가림]"})"},
        {"RefreshToken = r1&ClientSecret:s2", "RefreshToken = [가림]&ClientSecret:[가림]"},
        // A placeholder of a version document is not a value.
        {"--accessToken ${auth_access_token}", "--accessToken ${auth_access_token}"},
        {"[--accessToken, ${auth_access_token}]", "[--accessToken, ${auth_access_token}]"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.in), c.out) << c.in;
}

// Shapes that real logs print; no 8-character piece of the token may survive, and the label stays.
TEST(MaskSecrets, HidesTokensInEscapedAndUnusualShapes) {
    const std::string token = "eyJhbGciOi.J*S!U$zI1Ni~Is";
    struct Case {
        std::string in, label;
    } cases[] = {
        {R"({\"accessToken\":\")" + token + R"(\",\"name\":\"Steve\"})", R"({\"accessToken\":\")"},
        {R"(body={\\\"refresh_token\\\":\\\")" + token + R"(\\\"})", R"(refresh_token\\\":\\\")"},
        {"refresh_token=" + token + "&scope=x", "refresh_token="},
        {R"({"refresh_token":")" + token + R"(","x":1})", R"("refresh_token":")"},
        {"[12:00:00] [main/INFO]: --accessToken\n[12:00:00] [main/INFO]: " + token,
         "[12:00:00] [main/INFO]: --accessToken\n[12:00:00] [main/INFO]: "},
        {"--accessToken\r\n[Render thread/INFO] " + token + " --version 1.21",
         "--accessToken\r\n[Render thread/INFO] "},
        {"<accessToken>" + token + "</accessToken>", "<accessToken>"},
        {R"({"id_token": ")" + token + R"("})", R"("id_token": ")"},
        {"X-Access-Token: " + token, "X-Access-Token: "},
        {"Authorization: XBL3.0 x=1234567890123;" + token, "Authorization: XBL3.0 x="},
        {"access_token='" + token + " with space'", "access_token='"},
        {"Authorization: Bearer " + token + ", next", "Authorization: Bearer "},
    };
    for (const auto& c : cases) {
        const std::string out = mask_secrets(c.in);
        EXPECT_NE(out.find(c.label + "[가림]"), std::string::npos) << c.in << "\n" << out;
        for (std::size_t at = 0; at + 8 <= token.size(); ++at)
            EXPECT_EQ(out.find(token.substr(at, 8)), std::string::npos) << c.in << "\n" << out;
        // Masking what is masked already changes nothing.
        EXPECT_EQ(mask_secrets(out), out) << c.in;
    }
    // What follows a value stays: the next query pair, the next JSON member, the closing element.
    EXPECT_EQ(mask_secrets("access_token=a*b!&x=1"), "access_token=[가림]&x=1");
    EXPECT_EQ(mask_secrets(R"({\"accessToken\":\"a$b\",\"n\":1})"),
              R"({\"accessToken\":\"[가림]\",\"n\":1})");
    EXPECT_EQ(mask_secrets("<accessToken>a!b</accessToken>"), "<accessToken>[가림]</accessToken>");
    EXPECT_EQ(mask_secrets("Authorization: XBL3.0 x=12;ab cd"), "Authorization: XBL3.0 x=[가림] cd");
}

TEST(MaskSecrets, ACutNeverStartsInsideAValueOfTheNewShapes) {
    using varuno::diagnostics::secret_free_start;
    const std::string text = "a\n--accessToken\n[12:00] [main/INFO]: tok*en!value\nnext line";
    const std::size_t inside = text.find("en!value");
    EXPECT_EQ(secret_free_start(text, inside), text.find("\nnext"));
    const std::string escaped = R"(x {\"accessToken\":\"ab*cd$ef\"} y)";
    EXPECT_EQ(secret_free_start(escaped, escaped.find("cd$")), escaped.find(R"(\"} y)"));
    EXPECT_EQ(secret_free_start(text, text.find("next")), text.find("next"));
}
