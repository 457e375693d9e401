#include "app/resource_apply.hpp"

#include <gtest/gtest.h>

#include "app/core.hpp"
#include "fakes/fake_https.hpp"
#include "platform/hashing.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::downloads;
using resources::ResourceCatalogFile;
using resources::ResourcePlan;
using varuno::app::apply_resources_job;
using varuno::testing::read_file;
using varuno::testing::TempDir;
using varuno::testing::write_file;

namespace {

const std::string kUrl = "https://cdn.modrinth.com/data/AbCd/versions/1/pack.zip";
const std::string kBody = "PK\x03\x04 resource pack bytes";
const std::string kApplied = "같은 이름의 파일이 있습니다. 기존 파일은 보존했습니다.";

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct ResourceJobFixture : ::testing::Test {
    TempDir dir;
    fakes::FakeHttps fake;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    std::shared_ptr<app::Core> core = make_core();
    CreatedJob job = core->downloads->create_job("resources:test").value();

    // What the apply step saw, and the job's control refusing a cancel at that moment.
    std::optional<fs::path> applied_source;
    std::string cancel_answer;
    resources::ApplyResourceFile apply = [this](const ResourcePlan&,
                                                const fs::path& source) -> Status {
        applied_source = source;
        auto refused = core->downloads->control_job_body(job.id, "cancel");
        cancel_answer = refused ? "" : refused.error().message;
        return fail(kApplied);
    };

    std::shared_ptr<app::Core> make_core() {
        app::CoreOptions options;
        options.http = fake.client_options();
        options.clock = clock;
        return app::Core::create(dir.path() / "data", std::move(options)).value();
    }
    ResourcePlan catalog_plan(std::optional<std::string> sha512) {
        return {"plan-1", "pack.zip",
                ResourceCatalogFile{
                    kUrl,
                    kBody.size(),
                    {platform::digest_hex(platform::HashKind::sha1, kBody), std::move(sha512)}},
                std::nullopt};
    }
    fs::path target() const { return core->data_root() / "downloads/resources/plan-1/pack.zip"; }
    Status run(const ResourcePlan& plan) {
        return apply_resources_job(core->data_root(), *core->web_client, *core->downloads, plan,
                                   job.id, *job.control, apply);
    }
};

TEST_F(ResourceJobFixture, CatalogFileIsDownloadedCheckedAndHandedToTheApplyStep) {
    fake.serve(kUrl, kBody);
    const std::string sha512 = platform::digest_hex(platform::HashKind::sha512, kBody);
    // A local file beside a catalog file is ignored; the digest's letter case does not matter.
    ResourcePlan plan = catalog_plan(upper(sha512));
    plan.local_file = dir.path() / "elsewhere.zip";

    auto r = run(plan);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kApplied);  // the apply step's answer is the job's
    EXPECT_EQ(applied_source, target());
    EXPECT_EQ(read_file(target()), kBody);
    Job seen = core->downloads->find_job(job.id).value();
    EXPECT_EQ(seen.phase, "resources_apply");
    EXPECT_EQ(seen.message, "검증한 ZIP 추가 중");
    EXPECT_EQ(cancel_answer, "검증한 파일을 적용하는 중입니다. 곧 완료됩니다.");

    // Already in place: reused without a request.
    r = run(plan);
    EXPECT_EQ(r.error().message, kApplied);
    EXPECT_EQ(fake.request_count(kUrl), 1u);
}

TEST_F(ResourceJobFixture, RefusalsEndTheJobBeforeTheApplyStep) {
    fake.serve(kUrl, kBody);
    const fs::path local = dir.path() / "mine.zip";
    write_file(local, kBody);
    struct Case {
        const char* name;
        ResourcePlan plan;
        bool cancelled;
        std::string sentence;
    };
    const Case cases[] = {
        {"no sha512", catalog_plan(std::nullopt), false, "SHA-512 검증 실패"},
        {"other sha512", catalog_plan(std::string(128, 'a')), false, "SHA-512 검증 실패"},
        {"no source", {"plan-2", "pack.zip", std::nullopt, std::nullopt}, false, "선택 원본 누락"},
        {"colon in name",
         {"plan-3", "pa:ck.zip", std::nullopt, local},
         false,
         "안전하지 않은 파일 경로입니다."},
        {"dotdot id",
         {"..", "pack.zip", std::nullopt, local},
         false,
         "저장 경로를 벗어날 수 없습니다."},
        {"cancelled", {"plan-4", "pack.zip", std::nullopt, local}, true, "작업이 취소되었습니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        job.control->cancelled = c.cancelled;
        auto r = run(c.plan);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.sentence);
        EXPECT_FALSE(applied_source);
    }
    // The downloaded file stays where the failed check found it.
    EXPECT_EQ(read_file(target()), kBody);
    EXPECT_EQ(fake.request_count(kUrl), 1u);

    job.control->cancelled = false;
    EXPECT_EQ(run({"plan-5", "pack.zip", std::nullopt, local}).error().message, kApplied);
    EXPECT_EQ(applied_source, local);
}

}  // namespace
