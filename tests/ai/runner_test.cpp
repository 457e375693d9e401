// The engine runner: its pure parts as tables, and the process handling with a stand-in engine
// (tests/fakes/ai_engine.sh) that sleeps, floods, fails or thinks as its prompt says.
#include "ai/runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::ai;

namespace {

const fs::path kFakeEngine = fs::path(VARUNO_SOURCE_DIR) / "tests/fakes/ai_engine.sh";
const std::string kCut =
    "\n\n[길이 제한으로 답변이 끊겼을 수 있습니다. 아래 기존 진단 근거를 우선 확인하세요.]";

struct EngineRun {
    varuno::testing::TempDir dir;
    fs::path prompt = dir.path() / "request.txt";
    std::atomic<bool> cancel{false};

    Result<std::string> go(const std::string& word, bool machine_read = false,
                           EngineLimits limits = {}, fs::path engine = kFakeEngine) {
        varuno::testing::write_file(prompt, word);
        return run_engine_process(engine, {"-m", "model.gguf", "-f", prompt.string()}, prompt,
                                  cancel, machine_read, limits);
    }
};

}  // namespace

TEST(AiRunner, PicksTheDedicatedDeviceThenTheMostFreeMemory) {
    struct Case {
        std::string listing;
        std::optional<std::string> device;
    } cases[] = {
        {"Available devices:\n  Vulkan0: Intel(R) UHD Graphics 770 (8000 MiB, 7000 MiB free)\n"
         "  Vulkan1: NVIDIA GeForce RTX 3060 (12288 MiB, 2048 MiB free)\n",
         "Vulkan1"},
        {"Vulkan0: NVIDIA A (4096 MiB, 511 MiB free)\n", std::nullopt},
        {"Vulkan0: NVIDIA A (4096 MiB, 512 MiB free)\n", "Vulkan0"},
        {"Vulkan0: AMD A (4096 MiB, 3000 MiB free)\nVulkan1: AMD B (4096 MiB, 3000 MiB free)\n",
         "Vulkan1"},
        {"Vulkan0: AMD Radeon(TM) Graphics (4096 MiB, 3000 MiB free)\nVulkan1: Iris Xe (9 MiB, 600 "
         "MiB free)\n",
         "Vulkan0"},
        {"Vulkan0: Big (1 MiB, 99999999999999999999999 MiB free)\n", std::nullopt},
        {"ggml_vulkan: Found 1 device\nno devices here\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_vulkan_device(c.listing), c.device) << c.listing;
}

TEST(AiRunner, CleansTheEnginesOutput) {
    struct Case {
        std::string output;
        bool machine_read;
        std::string answer;  // or the failure sentence
        bool ok = true;
    } cases[] = {
        {"word [end of text]", false, "word"},
        {"word", false, "word" + kCut},
        {"word", true, "word"},
        {"<think>\nplan\n</think>\n\n  answer  [end of text]", false, "answer"},
        {"<think>\nplan never ends", false,
         "AI가 설명을 완성하지 못했습니다. 질문을 짧게 바꾸거나 다른 모델을 선택하세요.", false},
        {"a <think> b [end of text]", false, "a <think> b"},
        {"[end of text]", false, "AI 응답이 비어 있습니다.", false},
        {"", false, kCut},
        {"\x1b[31mred\x1b[0m \\u001b[1mbold [end of text]", false, "red bold"},
        {"\x1b]0;title\x07ok [end of text]", true, "ok"},
        {"end\x1b", true, "end\x1b"},
        {"bad\xff [end of text]", true, "bad\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        auto cleaned = clean_answer(c.output, c.machine_read);
        ASSERT_EQ(cleaned.has_value(), c.ok) << c.output;
        EXPECT_EQ(c.ok ? *cleaned : cleaned.error().message, c.answer) << c.output;
    }
}

TEST(AiRunner, BuildsTheFixedCommandLine) {
    const std::vector<std::string> tail = {
        "-m",          "m.gguf",     "-f", "r.txt", "--no-conversation", "--no-display-prompt",
        "--simple-io", "--no-warmup"};
    auto with = [&](std::vector<std::string> head, std::vector<std::string> rest) {
        head.insert(head.end(), tail.begin(), tail.end());
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    const std::vector<std::string> fixed = {"-t",  "4",      "-c",  "2048",   "-n",
                                            "256", "--temp", "0.1", "--seed", "42"};
    auto ngl = [&](const char* layers) {
        std::vector<std::string> v = {"-ngl", layers};
        v.insert(v.end(), fixed.begin(), fixed.end());
        return v;
    };
    EXPECT_EQ(engine_arguments(std::nullopt, false, std::nullopt, "m.gguf", "r.txt"),
              with({}, ngl("0")));
    EXPECT_EQ(engine_arguments(std::nullopt, true, std::nullopt, "m.gguf", "r.txt"),
              with({"--grammar", "root ::= [a-zA-Z] [a-zA-Z0-9 _-]{0,79}"}, ngl("0")));
    EXPECT_EQ(engine_arguments("G", true, "Vulkan1", "m.gguf", "r.txt"),
              with({"--grammar", "G", "--device", "Vulkan1"}, ngl("99")));
}

TEST(AiRunner, OnlyQwen3GetsAnEmptyThinkingBlock) {
    EXPECT_EQ(prompt_file_text(*find_model("qwen-4"), "P"), "P<think>\n\n</think>\n\n");
    EXPECT_EQ(prompt_file_text(*find_model("qwen-05"), "P"), "P");
    EXPECT_EQ(prompt_file_text(*find_model("qwen-15"), "P"), "P");
}

TEST(AiRunner, AWholeRunStopsAtThePlatformHere) {
    varuno::testing::TempDir dir;
    AiState state;
    auto run =
        run_engine(dir.path(), state, {*find_model("qwen-05"), "cpu", "P", std::nullopt, false});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, "Windows x64·AVX2 CPU가 필요합니다.");
    EXPECT_FALSE(fs::exists(dir.path() / "local-ai"));
}

TEST(AiRunner, AnAnswerIsReadCleanedAndThePromptFileRemoved) {
    EngineRun run;
    auto answer = run.go("THINK");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, "답변입니다");
    EXPECT_FALSE(fs::exists(run.prompt));
    auto exact = run.go("EXACT", true);
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(exact->size(), 65'536u);
}

TEST(AiRunner, FailuresOfTheEngineAreSentences) {
    struct Case {
        std::string word;
        std::string sentence;
        bool prompt_kept;
    } cases[] = {
        {"BIG", "AI 출력 한도 초과", false},
        {"FAIL", "AI 응답을 생성하지 못했습니다.", false},
    };
    for (const auto& c : cases) {
        EngineRun run;
        auto answer = run.go(c.word);
        ASSERT_FALSE(answer) << c.word;
        EXPECT_EQ(answer.error().message, c.sentence);
        EXPECT_EQ(fs::exists(run.prompt), c.prompt_kept) << c.word;
    }
    EngineRun missing;
    auto start = missing.go("x", false, {}, missing.dir.path() / "no-engine");
    EXPECT_EQ(start.error().message, "로컬 AI 실행 실패");
    EXPECT_TRUE(fs::exists(missing.prompt));
    EngineRun slow;
    auto late = slow.go("SLEEP", false, {.run = std::chrono::milliseconds(300)});
    EXPECT_EQ(late.error().message, "AI 응답 제한 시간을 초과했습니다.");
    EXPECT_TRUE(fs::exists(slow.prompt));
}

TEST(AiRunner, AProcessLeftBehindByTheEngineDoesNotHoldTheAnswer) {
    EngineRun run;
    auto answer = run.go("LINGER", true, {.run = std::chrono::seconds(10)});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, "minimap");
    EXPECT_FALSE(fs::exists(run.prompt));
}

TEST(AiRunner, ACancelStopsTheEngineAtOnce) {
    EngineRun run;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run.cancel.store(true);
    });
    const auto started = std::chrono::steady_clock::now();
    auto answer = run.go("SLEEP");
    const auto took = std::chrono::steady_clock::now() - started;
    canceller.join();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "AI 생성을 취소했습니다.");
    EXPECT_FALSE(fs::exists(run.prompt));
    // The engine sleeps for 30 seconds; the run ends within a poll of the cancel.
    EXPECT_LT(took, std::chrono::seconds(2));
}
