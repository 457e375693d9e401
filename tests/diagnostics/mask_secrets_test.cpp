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

// Each shape is the text before the token and after it: the token alone is hidden, the label and
// what follows stay, a second pass changes nothing, and no cut starts inside the token.
TEST(MaskSecrets, HidesTokensInEveryShapeALogPrints) {
    using varuno::diagnostics::secret_free_start;
    const std::string tokens[] = {"eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ4In0.c2lnbmF0dXJlLV8",
                                  "EwBwA+l3BAAU1qZ/x~y.z-1_9*w!Q$"};
    struct Shape {
        std::string before, after;
    } shapes[] = {
        // Header maps, the label quoted or in a Java map.
        {R"({"Authorization":"Bearer )", R"("})"},
        {"{Authorization=[Bearer ", "], Accept=[*/*]}"},
        {"headers={authorization=[bearer ", "]}"},
        // A command line printed with quoted words.
        {"'--accessToken' '", "' '--version' '1.21'"},
        {R"("--accessToken" ")", R"(" "--version")"},
        // The value on the next line, after a time and a level without brackets.
        {"--accessToken\n12:00:00 INFO ", "\n"},
        {"--accessToken\r\n2026-12-29 12:00:00,123 WARNING net.minecraft.client.Main - ", " x"},
        {"--accessToken\n12:00:00.456 [main] info: ", ""},
        // A bare bearer, other labels of sessions and tokens.
        {"sending bearer ", " to the server"},
        {"sessionId=", "&x=1"},
        {"Cookie: session=", "; theme=dark"},
        {R"({"IssueInstant":"2026-12-29T00:00:00Z","Token":")", R"(","DisplayClaims":{}})"},
        {"https://example.org/cb?token=", "&state=1"},
        // URL-encoded, \u0022-escaped and entity quoting, and a hash literal.
        {"body=%7B%22accessToken%22%3A%22", "%22%7D"},
        {"grant_type=refresh&refresh_token%3D", "%26scope%3Dx"},
        {R"({\u0022accessToken\u0022:\u0022)", R"(\u0022})"},
        {"&quot;accessToken&quot;:&quot;", "&quot;}"},
        {R"({"access_token" => ")", R"("})"},
        // An unquoted value keeps the closing brace or bracket.
        {"{access_token=", "}"},
        {"[refreshToken:", "]"},
    };
    for (const std::string& token : tokens) {
        for (const auto& [before, after] : shapes) {
            const std::string in = before + token + after;
            const std::string out = mask_secrets(in);
            EXPECT_EQ(out, before + "[가림]" + after) << in;
            EXPECT_EQ(mask_secrets(out), out) << in;
            for (std::size_t cut = before.size() + 1; cut < before.size() + token.size(); ++cut)
                EXPECT_EQ(secret_free_start(in, cut), before.size() + token.size()) << in << cut;
        }
    }
    // A JSON Web Token needs no label, wherever it stands.
    const std::string& web_token = tokens[0];
    for (const std::string before :
         {"", "Got ", "token expired: ", "(", "x=[", "\\", "list=%5B%22", "\\u0022", "a-", "_"}) {
        const std::string out = mask_secrets(before + web_token + ". next");
        EXPECT_EQ(out, before + std::string("[가림]. next")) << before;
        EXPECT_EQ(mask_secrets(out), out);
    }
    // A cut far into a long token still starts past its end.
    const std::string long_token = "eyJhbGciOiJSUzI1NiJ9." + std::string(9000, 'x') + ".sig";
    const std::string long_text = "a " + long_token + " b";
    EXPECT_EQ(secret_free_start(long_text, 4000), 2 + long_token.size());
    EXPECT_EQ(mask_secrets(long_text), "a [가림] b");
    // A value masked behind an escape stays masked once, not again.
    const std::string escaped = "accessToken:\\" + web_token;
    EXPECT_EQ(mask_secrets(mask_secrets(escaped)), mask_secrets(escaped));
    EXPECT_EQ(mask_secrets(escaped).find(web_token.substr(0, 8)), std::string::npos);
}

// Each text with what it must come out as; a second pass changes nothing.
TEST(MaskSecrets, TokensPastALabelsReachXblTicketsAndEscapedLetters) {
    const std::string jwt = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ4In0.c2lnbmF0dXJlLV8";
    const std::string opaque = "EwBwA+l3BAAU1qZ/x~y-9";
    // The token's letters as JSON escapes, and a label's.
    const std::string escaped_jwt = R"(\u0065\u0079\u004ahbGciOiJSUzI1NiJ9.eyJzdWIiOiJ4In0.c2lnbmF0dXJlLV8)";
    const std::string escaped_label =
        R"(\u0061\u0063\u0063\u0065\u0073\u0073\u0054\u006f\u006b\u0065\u006e)";
    struct Case {
        std::string in, out;
    } cases[] = {
        // The next line's value is its first word past the time, the level and the brackets;
        // a token is never a logger's name.
        {"12:00:00 INFO  args: --accessToken\n12:00:01 INFO  " + jwt + " --version 1.21.1",
         "12:00:00 INFO  args: --accessToken\n12:00:01 INFO  [가림] --version 1.21.1"},
        {"--accessToken\n12:00:01 INFO " + jwt + " - x", "--accessToken\n12:00:01 INFO [가림] - x"},
        {"--accessToken\n[main] 12:00:00 INFO [Client thread] " + opaque + " next",
         "--accessToken\n[main] 12:00:00 INFO [Client thread] [가림] next"},
        {"--accessToken\n2026-12-29T12:00:01.123Z | WARN | " + opaque + " --version 1.21",
         "--accessToken\n2026-12-29T12:00:01.123Z | WARN | [가림] --version 1.21"},
        {"--accessToken\n12:00:01 main INFO net.minecraft.client.Main - " + opaque + " x",
         "--accessToken\n12:00:01 main INFO net.minecraft.client.Main - [가림] x"},
        {"--accessToken\n12345" + opaque, "--accessToken\n[가림]"},
        // An XBL3.0 value wherever it stands, plain or encoded.
        {"sending XBL3.0 x=1234567890;" + opaque + " now", "sending XBL3.0 x=[가림] now"},
        {"{Authorization=[XBL3.0 x=12;" + opaque + "], Accept=[*/*]}",
         "{Authorization=[XBL3.0 x=[가림]], Accept=[*/*]}"},
        {"h=XBL3.0%20x%3D12%3B" + opaque + "&n=1", "h=XBL3.0%20x%3D[가림]&n=1"},
        {"Authorization%3A%20XBL3.0%20x%3D12%3B" + opaque + "&n=1",
         "Authorization%3A%20XBL3.0%20x%3D[가림]&n=1"},
        {R"({"Authorization":"XBL3.0 x=12;)" + opaque + R"("})",
         R"({"Authorization":"XBL3.0 x=[가림]"})"},
        {"fooXBL3.0 x=12;" + opaque, "fooXBL3.0 x=12;" + opaque},
        // The ticket of a sign-in body.
        {R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=)" + opaque + R"("}})",
         R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"[가림]"}})"},
        {"rps_ticket=t%3D" + opaque + "&x=1", "rps_ticket=[가림]&x=1"},
        // Labels and tokens whose letters are escapes, escaped once or twice.
        {"x " + escaped_jwt + " y", "x [가림] y"},
        {"{\"" + escaped_label + "\":\"" + opaque + "\"}", "{\"" + escaped_label + "\":\"[가림]\"}"},
        {R"(body={\\u0061ccess_token:)" + opaque + "}", R"(body={\\u0061ccess_token:[가림]})"},
        {"access_token=\\u0061\\u0062" + opaque + "&x=1", "access_token=[가림]&x=1"},
        // Nothing secret: no value.
        {R"({"sessionId": null, "accessToken":NULL})", R"({"sessionId": null, "accessToken":NULL})"},
        {"sessionId: null", "sessionId: null"},
        {"session=None; sessionId=undefined&x=1", "session=None; sessionId=undefined&x=1"},
        // A value in map brackets keeps its one closing bracket.
        {"{token=[abc], x=[1]}", "{token=[[가림]], x=[1]}"},
        {"{access_token=[" + opaque + "]}", "{access_token=[[가림]]}"},
    };
    for (const auto& c : cases) {
        const std::string out = mask_secrets(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(mask_secrets(out), out) << c.in;
    }
}

// Label pieces in every quoting, separator and value shape: no 8-character piece of the token
// survives, the label and the rest stay, and a second pass is the identity.
TEST(MaskSecrets, LabelPiecesInEveryQuotingAreMasked) {
    const std::string tokens[] = {"EwA.Bw+l3_BAAU1q/Zx~y-9*w!Q",
                                  "eyJhbGciOiJFUzI1NiJ9.eyJ4dWlkIjoiMSJ9.c2ln_-bmF0",
                                  "abc%2Bdef%3Dxyz%2F12345"};
    // Each label with what stands between the value's opening quote and the value.
    const std::pair<std::string, std::string> labels[] = {
        {"accessToken", ""},   {"access_token", ""},      {"refresh_token", ""},
        {"client_secret", ""}, {"id_token", ""},          {"auth_access_token", ""},
        {"sessionId", ""},     {"Authorization", "Bearer "}};
    // Each quoting as it opens and closes a key or a value.
    const std::string quotes[] = {"",      "\"",     "'",      "\\\"",  "\\\\\\\"",
                                  "%22",   "\\u0022", "&quot;", "&#34;"};
    const std::string separators[] = {":", "=", " : ", " = ", "%3A", "%3D", " => ", "\\u003a"};
    const std::string tails[] = {"}", ",\"n\":1}", "&x=1", " next", ""};
    std::size_t tried = 0;
    for (const std::string& token : tokens)
        for (const auto& [name, lead] : labels)
            for (const std::string& quote : quotes)
                for (const std::string& separator : separators)
                    for (const std::string& tail : tails) {
                        const std::string label = quote + name + quote + separator + quote + lead;
                        const std::string in = "{" + label + token + quote + tail;
                        const std::string out = mask_secrets(in);
                        ++tried;
                        EXPECT_NE(out.find(label + "[가림]" + quote + tail), std::string::npos)
                            << in << "\n" << out;
                        for (std::size_t at = 0; at + 8 <= token.size(); ++at)
                            ASSERT_EQ(out.find(token.substr(at, 8)), std::string::npos)
                                << in << "\n" << out;
                        EXPECT_EQ(mask_secrets(out), out) << in;
                    }
    const std::string& token = tokens[0];
    // A Java map's list, and the argument words of a printed command line.
    for (const auto& [name, lead] : labels) {
        const std::string in = "{" + name + "=[" + lead + token + "], other=[1]}";
        EXPECT_EQ(mask_secrets(in), "{" + name + "=[" + lead + "[가림]], other=[1]}") << in;
    }
    for (const std::string& quote : quotes)
        for (const std::string between : {" ", ", ", ","}) {
            const std::string label = quote + "--accessToken" + quote + between + quote;
            const std::string in = label + token + quote + " --version 1.21";
            EXPECT_EQ(mask_secrets(in), label + "[가림]" + quote + " --version 1.21") << in;
        }
    EXPECT_GT(tried, 8000u);
}

TEST(MaskSecrets, CleanTextStaysAsItIs) {
    const std::string clean[] = {
        "bearer of bad news",
        R"(WWW-Authenticate: Bearer realm="example", error="invalid_token")",
        "Game session: started, tokens=5",
        "see heyJoe.example.org.au for more, or keyJsonReader.class.file",
        "eyJ is only a prefix, eyJabc.def",
        "[12:00:00] [main/INFO]: Setting user: Steve",
        R"({"id":"1.21","type":"release","time":"2026-12-29T00:00:00+00:00"})",
        "Loaded 3 mods [fabric-api, sodium] {a=[1, 2]}",
        "--accessToken ${auth_access_token} --session ${auth_session}",
        "access_token=????????",
        "",
    };
    for (const std::string& text : clean) EXPECT_EQ(mask_secrets(text), text) << text;
}
