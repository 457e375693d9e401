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
