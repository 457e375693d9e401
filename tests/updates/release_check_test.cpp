/*
 * Checks how a release description from the GitHub API becomes an UpdateStatus. The first tests
 * hand JSON straight to the entry and list functions and look at version order, refusals and the
 * choice among several releases. The ReleaseCheck tests go through check_release with a fake host
 * and clock, and cover HTTP answers, redirects and the result kept in UpdateState. That state has
 * one slot for stable checks and one for previews.
 */
#include "updates/release_check.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_https.hpp"

namespace varuno::updates {
namespace {

using json = nlohmann::json;

const std::string kLatest = latest_release_url();
// The list address without its query: the fake host finds a reply by the path, and the query is
// checked on the recorded request.
const std::string kListRoute = std::string(kReleaseApiBase) + "/releases";
constexpr const char* kNotPublished = "아직 공개된 정식 릴리스가 아닙니다.";
constexpr const char* kBadPage = "릴리스 안내 주소가 공식 배포 경로와 일치하지 않습니다.";
// Handed in as the time of the check; it must come out unchanged as checked_at.
constexpr const char* kWhen = "2026-01-02T03:04:05+00:00";

// Builds a published release whose page address ends in the tag as written, so tag and page agree.
// A test that needs a refusal changes one field of it.
json release(std::string tag, bool prerelease = false) {
    return {{"tag_name", tag},
            {"html_url", std::string(kReleasePageBase) + tag},
            {"draft", false},
            {"prerelease", prerelease},
            {"published_at", "2026-01-01T00:00:00Z"},
            {"body", "notes of " + tag}};
}

// Writes the JSON out and reads it back as a Release, so the entry passes through the same record
// reader as other records. Reading has to succeed here; a refusal expected by a test must come
// from check_release_entry.
Result<UpdateStatus> entry(const json& r, bool previews = false) {
    auto parsed = record::read<Release>(r.dump());
    EXPECT_TRUE(parsed) << r.dump();
    return check_release_entry(*parsed, kCurrentVersion, kWhen, previews);
}

// The version loses the "v" of its tag, while release_page keeps the tag as written. The states
// are seen from the running version 0.3.0: a release 0.2.9 means that the app is "ahead", and
// 0.3.1 is "available".
TEST(ReleaseEntry, ComparesWithTheCurrentVersion) {
    auto same = entry(release("v0.3.0"));
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(same->status, "up_to_date");
    EXPECT_EQ(same->version, "0.3.0");
    EXPECT_EQ(same->published_at, "2026-01-01T00:00:00Z");
    EXPECT_EQ(same->notes, "notes of v0.3.0");
    EXPECT_EQ(same->checked_at, kWhen);
    EXPECT_EQ(same->release_page, std::string(kReleasePageBase) + "v0.3.0");
    EXPECT_EQ(entry(release("0.2.9"))->status, "ahead");
    EXPECT_EQ(entry(release("0.3.1"))->status, "available");
    EXPECT_EQ(entry(release("0.3.0+7"))->status, "available");  // build metadata ranks above none
    // The written form leaves out release_page and keeps the fields in a fixed order.
    EXPECT_EQ(
        record::write(*same),
        R"({"preview":false,"status":"up_to_date","version":"0.3.0","published_at":"2026-01-01T00:00:00Z",)"
        R"("notes":"notes of v0.3.0","checked_at":"2026-01-02T03:04:05+00:00"})");
}

// Each case departs from a good release in one respect, and its sentence shows which check refused
// it. The calls that follow show a pre-release accepted when previews are allowed, and a page that
// is no address at all.
TEST(ReleaseEntry, RefusesWhatIsNotAPublishedRelease) {
    struct Case {
        std::string name;
        json release;
        bool previews;
        std::string sentence;
    };
    json draft = release("0.4.0");
    draft["draft"] = true;
    // Here published_at is missing altogether; the list test sets it to null. Both count as not
    // published.
    json unpublished = release("0.4.0");
    unpublished.erase("published_at");
    json bad_time = release("0.4.0");
    bad_time["published_at"] = "yesterday";
    json other_tag = release("0.4.0");
    other_tag["html_url"] = std::string(kReleasePageBase) + "v0.4.1";
    // Tag "V0.4.0" and page "v0.4.0" name the same version, but they are compared as text and have
    // to agree letter for letter.
    json lower_v = release("V0.4.0");
    lower_v["html_url"] = std::string(kReleasePageBase) + "v0.4.0";
    auto page = [](std::string url) {
        json r = release("0.4.0");
        r["html_url"] = url;
        return r;
    };
    const std::string base(kReleasePageBase);
    // Draft and pre-release tag are tried with previews allowed, so that setting does not let them
    // through. For "0.4.0-beta.1" the prerelease field is false: the suffix in the tag is refused
    // whatever the field says.
    const std::vector<Case> cases = {
        {"tag", release("0.4"), false, "업데이트 버전을 확인하지 못했습니다."},
        {"leading zero", release("0.04.0"), false, "업데이트 버전을 확인하지 못했습니다."},
        {"no published_at", unpublished, false, kNotPublished},
        {"draft", draft, true, kNotPublished},
        {"preview flag", release("0.4.0", true), false, kNotPublished},
        {"pre-release tag", release("0.4.0-beta.1"), true, kNotPublished},
        {"time", bad_time, false, "업데이트 게시 시각을 확인하지 못했습니다."},
        {"trailing slash", page(base + "0.4.0/"), false, kBadPage},
        {"query", page(base + "0.4.0?x=1"), false, kBadPage},
        {"fragment", page(base + "0.4.0#top"), false, kBadPage},
        {"extra segment", page(base + "x/0.4.0"), false, kBadPage},
        {"other base", page("https://github.com/other/varuno/releases/tag/0.4.0"), false, kBadPage},
        {"other tag", other_tag, false, "업데이트 버전과 안내 주소가 일치하지 않습니다."},
        {"tag spelled otherwise", lower_v, false, "업데이트 버전과 안내 주소가 일치하지 않습니다."},
    };
    for (const auto& c : cases) {
        auto got = entry(c.release, c.previews);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, c.sentence) << c.name;
    }
    // The same release that was refused above as "preview flag" passes once previews are allowed,
    // and the result is marked as a preview.
    auto preview = entry(release("0.4.0", true), true);
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->preview);
    EXPECT_FALSE(check_release_page("not a url"));
}

// The limit counts characters, not bytes. "가" takes 3 bytes in UTF-8, so 16,001 of them are cut to
// 16,000, which makes 48,000 bytes. Too long a text is shortened here, not refused.
TEST(ReleaseEntry, CutsNotesAtSixteenThousandCharacters) {
    std::string korean;
    for (int i = 0; i < 16'001; ++i) korean += "가";
    json r = release("0.4.0");
    r["body"] = korean;
    auto got = entry(r);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->notes.size(), 48'000u);
    // A release without a description carries null, which becomes empty notes.
    r["body"] = nullptr;
    EXPECT_EQ(entry(r)->notes, "");
}

// Entries that do not qualify are passed over without failing the whole list, and the highest
// version of the rest wins wherever it stands.
TEST(ReleaseList, PicksTheHighestCandidate) {
    json drafted = release("0.9.0");
    drafted["draft"] = true;
    json unpublished = release("0.9.1");
    unpublished["published_at"] = nullptr;
    // None of these four can be chosen, although all are newer than 0.3.0. The last one shows a
    // difference to a single entry, where a tag with build metadata is accepted.
    const json skipped =
        json::array({drafted, unpublished, release("0.4.0-beta.1"), release("0.4.0+7")});
    auto none = parse_release_list(skipped.dump(), kCurrentVersion, kWhen);
    ASSERT_TRUE(none);
    // A list without a candidate is a successful answer with status "unavailable" and no version,
    // not an error.
    EXPECT_EQ(none->status, "unavailable");
    EXPECT_FALSE(none->version);

    json first = release("0.4.2");
    json second = release("0.4.2");
    second["body"] = "second";
    // The pre-release 0.5.0 wins over the stable 0.4.2: the list weighs both kinds by version
    // alone.
    auto picked = parse_release_list(
        json::array({release("0.4.2"), release("v0.5.0", true)}).dump(), kCurrentVersion, kWhen);
    ASSERT_TRUE(picked) << picked.error().message;
    EXPECT_EQ(picked->version, "0.5.0");
    EXPECT_TRUE(picked->preview);
    // Of two entries with the same version the first in the list is kept; its notes tell them
    // apart.
    auto tie = parse_release_list(json::array({first, second}).dump(), kCurrentVersion, kWhen);
    EXPECT_EQ(tie->notes, "notes of 0.4.2");
    EXPECT_EQ(parse_release_list("{}", kCurrentVersion, kWhen).error().message,
              "공개 릴리스 목록을 읽지 못했습니다.");
    // A repeated key makes the document invalid instead of letting one of the two values win. The
    // sentence about the form shows that the text was refused before the page "x" was looked at.
    EXPECT_EQ(
        parse_latest_release(
            R"({"tag_name":"0.4.0","tag_name":"0.4.1","html_url":"x","draft":false,"prerelease":false})",
            kCurrentVersion, kWhen)
            .error()
            .message,
        "업데이트 안내 형식을 확인하지 못했습니다.");
}

// Runs check_release against the fake host with a state that starts empty in each test.
class ReleaseCheck : public ::testing::Test {
  protected:
    fakes::FakeHttps fake;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    UpdateState state;
    // Built from fake and clock, so it has to be declared after both: members are initialised in
    // the order of their declaration.
    ReleaseCheckContext context{fake.client_options(), clock};

    // The flag for previews selects the address as well as the slot, so the two cannot drift apart
    // in a test. With force set, a stored result is not reused.
    Result<UpdateStatus> check(bool previews = false, bool force = false) {
        return check_release(state, context, previews ? release_list_url() : kLatest, previews,
                             force);
    }
};

// Status 403 and 429 share the sentence about limited requests. 204 is refused like 500, although
// it counts as success in HTTP. For 200 the size of the body decides first and its form after
// that.
TEST_F(ReleaseCheck, AnswersByStatusAndSize) {
    struct Case {
        std::string name;
        fakes::FakeReply reply;
        std::string sentence;  // empty: the check succeeds
    };
    const std::string release_text = release("0.4.0").dump();
    // Fills the release up with spaces to exactly kReleaseBodyLimit bytes. JSON allows white space
    // at the end, so the text stays readable and size is the only thing on trial.
    std::string exact = release_text + std::string(kReleaseBodyLimit - release_text.size(), ' ');
    // A chunked reply carries no length, so its size is found out while reading; otherwise the
    // length is declared in advance. The table tries one byte too many in both ways.
    auto reply = [](int status, std::string body = "", bool chunked = false) {
        fakes::FakeReply r;
        r.status = status;
        r.body = std::move(body);
        r.chunked = chunked;
        r.pieces = {65'536};
        return r;
    };
    const std::vector<Case> cases = {
        {"403", reply(403), "업데이트 서버가 요청을 제한했습니다. 잠시 후 다시 확인해 주세요."},
        {"429", reply(429), "업데이트 서버가 요청을 제한했습니다. 잠시 후 다시 확인해 주세요."},
        {"500", reply(500),
         "업데이트 서버가 정상 응답하지 않았습니다. 잠시 후 다시 확인해 주세요."},
        {"204", reply(204),
         "업데이트 서버가 정상 응답하지 않았습니다. 잠시 후 다시 확인해 주세요."},
        {"exact limit", reply(200, exact, true), ""},
        {"one byte over", reply(200, exact + " ", true),
         "업데이트 안내가 허용 크기를 초과했습니다."},
        {"declared over", reply(200, exact + " "), "업데이트 안내가 허용 크기를 초과했습니다."},
        {"not a release", reply(200, "[1]"), "업데이트 안내 형식을 확인하지 못했습니다."},
    };
    for (const auto& c : cases) {
        fake.handle(kLatest, [&](const fakes::FakeRequest&) { return c.reply; });
        // Forced, because the case at the exact limit leaves a fresh result that the following
        // case would otherwise get back without a request.
        auto got = check(false, true);
        if (c.sentence.empty()) {
            ASSERT_TRUE(got) << c.name << ": " << got.error().message;
            EXPECT_EQ(got->status, "available") << c.name;
        } else {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error().message, c.sentence) << c.name;
            EXPECT_FALSE(update_status_body(state, false)) << c.name;  // a failure empties the slot
        }
    }
}

// The target holds a valid release, so following the 301 would make the check succeed. The check
// treats a redirect like any other unexpected status, unlike the package client, which follows up
// to three.
TEST_F(ReleaseCheck, FollowsNoRedirect) {
    fake.redirect(kLatest, "https://github.com/varuno/varuno/latest.json", 301);
    fake.serve("https://github.com/varuno/varuno/latest.json", release("0.4.0").dump());
    auto got = check(false, true);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message,
              "업데이트 서버가 정상 응답하지 않았습니다. 잠시 후 다시 확인해 주세요.");
    EXPECT_EQ(fake.request_count("https://github.com/varuno/varuno/latest.json"), 0u);
}

// Uses a context of its own, since the fixture's options lead to the fake host, which would
// answer.
TEST_F(ReleaseCheck, NoAnswerIsAConnectionFailure) {
    ReleaseCheckContext elsewhere{{}, clock};  // the real name, which the test machine cannot reach
    elsewhere.http.loopback_routes["api.github.com"] = 1;  // nothing listens on port 1
    auto got = check_release(state, elsewhere, kLatest, false, true);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message,
              "업데이트 서버에 연결하지 못했습니다. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.");
}

// A 404 means that there is no release. It is a successful check with status "unavailable", and it
// is stored like a found version.
TEST_F(ReleaseCheck, NotFoundIsUnavailableAndStored) {
    fake.handle(kListRoute,
                [](const fakes::FakeRequest&) { return fakes::FakeReply{.status = 404}; });
    auto got = check(true, true);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->status, "unavailable");
    // The result is not marked as a preview, yet it lies in the preview slot: the slot follows the
    // kind that was asked for, not this field.
    EXPECT_FALSE(got->preview);
    EXPECT_FALSE(got->version);
    EXPECT_FALSE(got->published_at);
    EXPECT_EQ(got->notes, "");
    EXPECT_EQ(update_status_body(state, true)->status, "unavailable");
    EXPECT_FALSE(update_status_body(state, false));
    const auto sent = fake.requests(kListRoute);
    ASSERT_EQ(sent.size(), 1u);
    // The query arrives apart from the path under which the reply was set up.
    EXPECT_EQ(sent[0].query, "per_page=20");
    EXPECT_EQ(sent[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(sent[0].header("Cache-Control"), "no-cache");
    EXPECT_EQ(sent[0].header("User-Agent"), "Varuno/0.3.0");
}

// A stored result is reused while it is younger than 60 seconds, separately for each kind. The
// request counts show when the host was asked.
TEST_F(ReleaseCheck, ReusesAFreshResultOfItsOwnKind) {
    fake.serve(kLatest, release("0.4.0").dump());
    fake.handle(kListRoute, [](const fakes::FakeRequest&) {
        return fakes::FakeReply{.body = json::array({release("0.4.1")}).dump()};
    });
    auto first = check();
    ASSERT_TRUE(first) << first.error().message;
    clock->advance(std::chrono::seconds(10));
    // The system time is moved along too, so a new check would show another checked_at. The equal
    // values below prove that the stored result came back.
    clock->set_system_time(clock->system_now() + std::chrono::seconds(10));
    auto again = check();
    EXPECT_EQ(fake.request_count(kLatest), 1u);
    EXPECT_EQ(again->checked_at, first->checked_at);
    EXPECT_EQ(check(true)->version, "0.4.1");  // the other kind asks for itself
    // The forced check asks again after 10 seconds and starts a new period. The 59 seconds that
    // follow count from here, although 69 have passed since the first check.
    ASSERT_TRUE(check(false, true));
    EXPECT_EQ(fake.request_count(kLatest), 2u);
    clock->advance(std::chrono::seconds(59));
    ASSERT_TRUE(check());
    EXPECT_EQ(fake.request_count(kLatest), 2u);
    // 59 + 1 = 60 seconds: the result is no longer fresh, and the third request goes out.
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(check());
    EXPECT_EQ(fake.request_count(kLatest), 3u);
}

}  // namespace
}  // namespace varuno::updates
