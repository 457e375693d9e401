// The rule-based diagnosis: each <case>.log under tests/fixtures/diagnosis is diagnosed and
// compared with <case>.json, which names the findings in order and the fields that matter for
// the case (an absent field is not checked), says with "running": true that the run's game or
// server runs yet and with "server": true that the log is read as a server's, as
// diagnose_server reads it. "states" lists the states the same findings hold in: "stopped",
// "running", and "found_again", where the log is a server's launcher-server.log and its console
// holds what a server found again after a restart of the launcher has: the launcher's state lines
// and the unknown exit. A new case is a new pair of files.
#include "diagnostics/log_diagnosis.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "diagnostics/server_log.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using diagnostics::diagnose_log;

namespace {

void expect_finding(const std::string& name, const diagnostics::Finding& got,
                    const nlohmann::json& want) {
    SCOPED_TRACE(name + ": " + got.id);
    EXPECT_EQ(got.id, want.at("id").get<std::string>());
    for (const char* key : {"title", "observed", "possible_cause"}) {
        if (!want.contains(key)) continue;
        const std::string& value = key == std::string("title")      ? got.title
                                   : key == std::string("observed") ? got.observed
                                                                    : got.possible_cause;
        EXPECT_EQ(value, want[key].get<std::string>()) << key;
    }
    if (want.contains("first_step")) {
        ASSERT_FALSE(got.steps.empty());
        EXPECT_EQ(got.steps.front(), want["first_step"].get<std::string>());
    }
    if (want.contains("steps")) {
        EXPECT_EQ(got.steps, want["steps"].get<std::vector<std::string>>());
    }
    if (want.contains("evidence")) {
        EXPECT_EQ(got.evidence, want["evidence"].get<std::vector<std::string>>());
    }
    if (want.contains("action")) {
        if (want["action"].is_null()) {
            EXPECT_FALSE(got.action.has_value());
        } else {
            EXPECT_EQ(got.action.value_or("(none)"), want["action"].get<std::string>());
        }
    }
}

std::vector<std::string> found_again_console() {
    const std::string state(diagnostics::kServerStatePrefix);
    return {state + "starting", state + "running", state + "failed",
            std::string(diagnostics::kFoundAgainExit)};
}

diagnostics::LogDiagnosis diagnose_in(const std::string& state, const std::string& log,
                                      const nlohmann::json& want) {
    const auto origin =
        want.value("server", false) ? diagnostics::Origin::server : diagnostics::Origin::game;
    if (state == "found_again") {
        varuno::testing::TempDir dir;
        varuno::testing::write_file(dir.path() / diagnostics::kServerLogName, log);
        const auto run = diagnostics::read_server_session_texts(dir.path(), found_again_console());
        EXPECT_TRUE(run) << run.error().message;
        if (!run) return {};
        return diagnostics::diagnose_masked_log(
            run->shown, run->searched, diagnostics::Session::ended, diagnostics::Origin::server);
    }
    EXPECT_TRUE(state == "stopped" || state == "running") << state;
    return diagnose_log(
        log, state == "running" ? diagnostics::Session::running : diagnostics::Session::ended,
        origin);
}

TEST(LogDiagnosis, FixtureLogsGiveTheirFindings) {
    const fs::path folder = fs::path(VARUNO_SOURCE_DIR) / "tests/fixtures/diagnosis";
    std::set<std::string> cases;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".log") cases.insert(entry.path().stem().string());
    ASSERT_GE(cases.size(), 10u);
    for (const auto& file : cases) {
        const std::string log = varuno::testing::read_fixture("diagnosis/" + file + ".log");
        const auto want =
            nlohmann::json::parse(varuno::testing::read_fixture("diagnosis/" + file + ".json"));
        const auto states =
            want.contains("states")
                ? want["states"].get<std::vector<std::string>>()
                : std::vector<std::string>{want.value("running", false) ? "running" : "stopped"};
        for (const auto& state : states) {
            const std::string name = file + " (" + state + ")";
            const auto got = diagnose_in(state, log, want);
            EXPECT_EQ(got.recognized, want.at("recognized").get<bool>()) << name;
            const auto& findings = want.at("findings");
            std::string ids;
            for (const auto& f : got.findings) ids += " " + f.id;
            EXPECT_EQ(got.findings.size(), findings.size()) << name << ":" << ids;
            if (got.findings.size() != findings.size()) continue;
            for (std::size_t i = 0; i < findings.size(); ++i)
                expect_finding(name, got.findings[i], findings[i]);
            EXPECT_EQ(got.log.find("[가림]") == std::string::npos,
                      log.find("access_token") == std::string::npos)
                << name;
        }
    }
}

TEST(LogDiagnosis, OnlyTheHeadIsRead) {
    const std::string filler(diagnostics::kDiagnosisHeadChars - 1, 'x');
    const auto late = diagnose_log("가" + filler + "java.lang.OutOfMemoryError: Java heap space");
    EXPECT_FALSE(late.recognized);
    EXPECT_EQ(late.findings.front().id, "unknown");
    EXPECT_EQ(late.log, "가" + filler);
    EXPECT_TRUE(diagnose_log(filler.substr(20) + "\nOutOfMemoryError").recognized);
}

TEST(LogDiagnosis, AFindingSerialisesWithANullAction) {
    const auto diagnosis = diagnose_log("Address already in use");
    const auto json = nlohmann::json::parse(record::write(diagnosis));
    EXPECT_EQ(json["findings"][0]["id"], "port");
    EXPECT_TRUE(json["findings"][0]["action"].is_null());
    EXPECT_EQ(json["recognized"], true);
    EXPECT_EQ(json["log"], "Address already in use");
}

TEST(LogDiagnosis, ClassFileVersionsMapToJava) {
    using diagnostics::class_version_to_java;
    EXPECT_EQ(class_version_to_java("45"), 1u);
    EXPECT_EQ(class_version_to_java("52"), 8u);
    EXPECT_EQ(class_version_to_java("69"), 25u);
    for (const char* bad : {"44", "70", "", "4294967341", "+52", "٥٢"})
        EXPECT_FALSE(class_version_to_java(bad)) << bad;
    EXPECT_FALSE(class_version_to_java(std::nullopt));
}

}  // namespace
