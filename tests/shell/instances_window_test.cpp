// The instance screens in the real window over a real Core with the fake official hosts: an
// instance created through the editor's two steps, and a download job paused and resumed while
// the fake holds a file back. Each screen is saved as a PNG under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core.hpp"
#include "fakes/fake_https.hpp"
#include "minecraft/version_fixture.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

constexpr std::size_t kLargeAsset = 2 * 1024 * 1024;
constexpr std::size_t kStallAfter = 256 * 1024;

class InstancesWindowTest : public vt::WindowHarness {
protected:
    app::CoreOptions core_options() override {
        fx.serve(https);
        app::CoreOptions options;
        options.http = https.client_options();
        return options;
    }
    void TearDown() override { https.release_stalls(); }

    json snapshot() {
        auto answer = settle_in_page("window.__VARUNO_IPC__.invoke('snapshot', {})");
        EXPECT_EQ(answer["ok"], true);
        return answer["v"];
    }

    // Creates an instance of the fixture version through the editor, as a user would.
    void create_through_editor(const std::string& name) {
        click(".home-toolbar button", "인스턴스 만들기");
        ASSERT_TRUE(shows(".management-screen", "월드·모드·설정을 어디에 보관할지 먼저 선택하세요."));
        picture("editor-environment");
        click(".management-footer button", "다음 · 버전과 실행 설정");
        ASSERT_TRUE(shows(".management-screen select[name=version] option", fx.id));
        set_value(".management-screen input[name=name]", name);
        set_value(".management-screen select[name=version]", fx.id);
        picture("editor-settings");
        click(".management-footer button", "저장");
        ASSERT_TRUE(shows("dialog[open]", "인스턴스를 만들었습니다"));
    }

    fakes::FakeHttps https;
    vt::VersionFixture fx = vt::make_version_fixture({.asset_sizes = {kLargeAsset}});
};

}  // namespace

TEST_F(InstancesWindowTest, AnInstanceIsCreatedThroughTheEditor) {
    ASSERT_TRUE(shows(".library-launch", "첫 플레이 준비"));
    picture("home-empty");
    create_through_editor("하늘섬");
    picture("editor-next-action");
    click("dialog[open] button", "나중에 작업하기");

    auto instances = snapshot()["instances"];
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0]["name"], "하늘섬");
    EXPECT_EQ(instances[0]["version"], fx.id);
    EXPECT_EQ(instances[0]["loader"], "vanilla");
    EXPECT_EQ(instances[0]["environment"]["mode"], "isolated");
    // The new instance is the selected one on the launch card and in the library.
    ASSERT_TRUE(shows(".library-launch h2", "하늘섬"));
    ASSERT_TRUE(shows(".instance-card.selected", "하늘섬"));
    EXPECT_TRUE(shows(".banner", "인스턴스를 저장했습니다."));
    picture("home-library");

    click(".nav-item", "인스턴스");
    ASSERT_TRUE(shows(".instances-section", "내 인스턴스"));
    picture("instances");

    // The existing instance's editor: its four sections; the data environment cannot change.
    click(".instance-card button", "하늘섬 설정");
    ASSERT_TRUE(shows(".management-screen h1", "인스턴스 설정"));
    click(".editor-sections button", "데이터 환경");
    ASSERT_TRUE(shows(".environment-summary", "분리 환경"));
    picture("editor-existing");
}

TEST_F(InstancesWindowTest, ADownloadJobPausesAndResumesWhileTheServerHoldsAFile) {
    const auto large = std::find_if(fx.files.begin(), fx.files.end(), [](const auto& f) { return f.body.size() == kLargeAsset; });
    ASSERT_NE(large, fx.files.end());
    https.quirk_next(large->url, {.stall_after = kStallAfter});

    create_through_editor("느린 다운로드");
    click("dialog[open] button", "나중에 작업하기");
    ASSERT_TRUE(shows(".instance-card", "느린 다운로드"));
    click(".instance-card button", "느린 다운로드 설정");
    ASSERT_TRUE(shows(".management-screen h1", "인스턴스 설정"));
    click(".management-footer button", "저장 후 설치");

    // The view moves to the downloads; the job runs until the fake holds the large file back.
    ASSERT_TRUE(shows(".banner", "다운로드 작업을 시작했습니다."));
    ASSERT_TRUE(https.wait_stalled(1));
    ASSERT_TRUE(shows(".job .pill", "진행 중"));
    picture("downloads-running");
    click(".job button", "일시정지");
    ASSERT_TRUE(shows(".job .pill", "일시정지"));
    ASSERT_TRUE(shows(".job button", "재개"));
    picture("downloads-paused");

    https.release_stalls();
    click(".job button", "재개");
    ASSERT_TRUE(shows(".job .pill", "완료"));
    const auto jobs = snapshot()["jobs"];
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["status"], "completed") << jobs[0]["message"];
    EXPECT_EQ(vt::read_file(dir.path() / large->relative), large->body);
    picture("downloads-done");
}
