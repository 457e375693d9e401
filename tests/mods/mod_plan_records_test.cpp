// The planned-file and plan-action writers, the job subject a plan gives its downloads row, and
// the rule that keeps plans off pinned mods.
#include "mods/mod_plan_records.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "mods/mod_pins.hpp"

namespace varuno::mods {
namespace {

TEST(ModPlanRecords, OneWriterPerRecord) {
    Planned planned{"P",
                    "V",
                    "Sodium",
                    "0.5.3",
                    "MIT",
                    "sodium.jar",
                    "https://cdn.modrinth.com/data/P/sodium.jar",
                    "ab",
                    std::nullopt,
                    12,
                    true,
                    std::filesystem::path("/home/u/sodium.jar")};
    EXPECT_EQ(
        record::write(planned),
        R"({"project_id":"P","version_id":"V","title":"Sodium","version":"0.5.3","license":"MIT",)"
        R"("file_name":"sodium.jar","url":"https://cdn.modrinth.com/data/P/sodium.jar","sha1":"ab",)"
        R"("sha512":null,"bytes":12,"already_installed":true})");
    EXPECT_EQ(record::write(ModAction::repair), R"("repair")");
    EXPECT_EQ(record::write(ModAction::import), R"("import")");
    EXPECT_EQ(record::read<ModAction>(R"("compose")").value(), ModAction::compose);
}

TEST(ModPins, PlansStayOffPinnedMods) {
    Installed pinned = manual_install("sodium.jar", 3);
    pinned.title = "Sodium";
    pinned.version = "0.5.3";
    pinned.project_id = "P";
    pinned.version_id = "V1";
    pinned.sha1 = "ABCD";
    pinned.pinned = true;
    const std::vector<Installed> inventory = {manual_install("other.jar", 1), pinned};
    const auto planned = [](std::string version, std::string sha1) {
        Planned file;
        file.project_id = "P";
        file.version_id = std::move(version);
        file.sha1 = std::move(sha1);
        return std::vector<Planned>{file};
    };
    const std::string refused =
        "Sodium은 0.5.3 버전으로 고정되어 있습니다. 필수 의존성이나 팩을 적용하려면 설치된 "
        "모드에서 고정을 해제한 뒤 다시 검토해 주세요.";
    const auto error_of = [](const Status& status) {
        return status ? std::string() : status.error().message;
    };
    EXPECT_EQ(error_of(apply_mod_pins(ModAction::update, inventory, planned("V2", "ee"), {})),
              refused);
    EXPECT_EQ(error_of(apply_mod_pins(ModAction::update, inventory, planned("V1", "ee"), {})),
              refused);
    EXPECT_EQ(error_of(apply_mod_pins(ModAction::install, inventory, planned("V1", "abcd"), {})),
              "");
    const std::vector<Installed> replaced = {pinned};
    EXPECT_EQ(error_of(apply_mod_pins(ModAction::import, inventory, {}, replaced)), refused);
    EXPECT_EQ(error_of(apply_mod_pins(ModAction::remove, inventory, planned("V2", "ee"), replaced)),
              "");
    std::vector<Installed> cleared = inventory;
    cleared[1].pinned = false;
    EXPECT_EQ(error_of(apply_mod_pins(ModAction::update, cleared, planned("V2", "ee"), replaced)),
              "");
}

TEST(ModPlanRecords, TheJobSubjectNamesOneModAndCountsSeveral) {
    const auto file = [](std::string title, std::string name) {
        Planned p;
        p.title = std::move(title);
        p.file_name = std::move(name);
        return p;
    };
    Installed removed = manual_install("sodium-0.5.3.jar", 3);
    removed.title = "Sodium";
    const auto plan = [](ModAction action, std::vector<Planned> mods, std::vector<Installed> old = {}) {
        ModPlan p;
        p.action = action;
        p.mods = std::move(mods);
        p.replacements = std::move(old);
        return p;
    };
    const std::vector<std::pair<ModPlan, std::string>> cases = {
        {plan(ModAction::install, {file("Sodium", "sodium.jar")}), "Sodium 설치"},
        {plan(ModAction::install, {file("Iris", "iris.jar"), file("Sodium", "sodium.jar")}), "모드 2개 설치"},
        {plan(ModAction::remove, {}, {removed}), "Sodium 제거"},
        {plan(ModAction::remove, {}, {manual_install("mine.jar", 1)}), "mine.jar 제거"},
        {plan(ModAction::update, {file("Sodium", "sodium.jar")}, {removed}), "Sodium 업데이트"},
        {plan(ModAction::local, {file("", "local.jar")}), "local.jar 추가"},
        {plan(ModAction::compose, {file("A", "a"), file("B", "b"), file("C", "c")}), "모드 3개 설치"},
        {plan(ModAction::import, {file("A", "a")}), "모드팩 가져오기"},
        {plan(ModAction::sync, {}), "모드팩 동기화"},
        {plan(ModAction::repair, {}), "모드 복구"},
    };
    for (const auto& [p, want] : cases) EXPECT_EQ(mod_job_subject(p), want);
}

}  // namespace
}  // namespace varuno::mods
