// The AI helper's commands as the page calls them, on this platform: the scan of the real
// machine, installs and questions refused in their order without a job or a folder, and the
// chat's local intents answered without a model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "instances/instance_store.hpp"
#include "platform/random.hpp"
#include "storage/store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;

namespace {

constexpr const char* kPlatform = "Windows x64·AVX2 CPU가 필요합니다.";

struct AiCommands : ::testing::Test {
    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    std::string instance = platform::new_uuid_v4();
    std::string server = platform::new_uuid_v4();

    AiCommands() {
        fs::create_directories(root);
        app::CoreOptions options;
        options.ai_machine = [] { return ai::MachineReading{16384ull << 20, 9000ull << 20, 8}; };
        core = app::Core::create(root, std::move(options)).value();
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        add_instance(instance, "생존");
        storage::LocalServer record;
        record.id = server;
        record.software = "vanilla";
        record.extra = {
            {"name", "서버"},         {"version", "1.21.1"},
            {"bind_ip", "127.0.0.1"}, {"port", 25565},
            {"memory_mb", 2048},      {"max_players", 10},
            {"offline_mode", false},  {"eula_accepted_at", "2026-01-01T00:00:00+00:00"}};
        EXPECT_TRUE(storage::upsert_server(core->storage, record));
    }
    ~AiCommands() override {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }

    void add_instance(const std::string& id, const std::string& name) {
        instances::Instance record;
        record.id = id;
        record.name = name;
        record.version = "1.21.1";
        record.loader = "fabric";
        record.memory_mb = 4096;
        record.updated_at = "2026-12-01T00:00:00+00:00";
        EXPECT_TRUE(instances::upsert_instance(core->storage, record));
    }

    json ok(const std::string& name, json args) {
        const auto reply = varuno::testing::call_command(dispatcher, name, std::move(args));
        EXPECT_TRUE(reply.ok) << name << " " << reply.json;
        return json::parse(reply.json);
    }
    std::string refused(const std::string& name, json args) {
        const auto reply = varuno::testing::call_command(dispatcher, name, std::move(args));
        EXPECT_FALSE(reply.ok) << name << " " << reply.json;
        return json::parse(reply.json).get<std::string>();
    }
    json chat_request(const std::string& text, const std::string& id, bool on_server = false) {
        return {{"request",
                 {{"model_id", "qwen-05"},
                  {"backend", "cpu"},
                  {"id", id},
                  {"server", on_server},
                  {"text", text}}}};
    }
    std::string chat_text(const std::string& text, const std::string& id, bool on_server = false) {
        return ok("ai_chat", chat_request(text, id, on_server))["text"].get<std::string>();
    }
    void expect_nothing_made() {
        EXPECT_TRUE(core->downloads->list_jobs().empty());
        EXPECT_FALSE(fs::exists(root / "local-ai"));
        EXPECT_FALSE(core->ai.gate->is_held());
        EXPECT_FALSE(core->data_work_lock->is_held());
    }
};

}  // namespace

TEST_F(AiCommands, ScanReportsTheMachineAndNoEngineHere) {
    const json scan = ok("ai_scan", json::object());
    EXPECT_EQ(scan["total_mb"], 16384);
    EXPECT_EQ(scan["available_mb"], 9000);
    EXPECT_EQ(scan["cores"], 8);
    EXPECT_GT(scan["free_bytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(scan["gpus"], json::array());
    EXPECT_EQ(scan["backend"], "cpu");
    EXPECT_EQ(scan["recommended"], "qwen-15");
    EXPECT_EQ(scan["reason"], kPlatform);
    EXPECT_EQ(scan["path"], (root / "local-ai").string());
    ASSERT_EQ(scan["choices"].size(), 3u);
    for (const auto& choice : scan["choices"]) {
        EXPECT_EQ(choice["allowed"], false);
        EXPECT_EQ(choice["reason"], kPlatform);
    }
    expect_nothing_made();
}

TEST_F(AiCommands, InstallIsRefusedInItsOrderWithNoJobAndNoFolder) {
    EXPECT_EQ(refused("ai_install", {{"modelId", "nope"}, {"consent", false}}),
              "대용량 모델 다운로드에 먼저 동의해 주세요.");
    EXPECT_EQ(refused("ai_install", {{"modelId", "QWEN-05"}, {"consent", true}}),
              "지원하지 않는 AI 모델입니다.");
    EXPECT_EQ(refused("ai_install", {{"modelId", "qwen-05"}, {"consent", true}}), kPlatform);
    EXPECT_TRUE(
        refused("ai_install", {{"modelId", "qwen-05"}}).starts_with("invalid args `consent`"));
    expect_nothing_made();
}

TEST_F(AiCommands, QuestionsAreRefusedInTheirOrder) {
    auto ask = [&](const std::string& model, const std::string& id, const std::string& mode,
                   const std::string& text) {
        return refused(
            "ai_ask",
            {{"modelId", model}, {"id", id}, {"mode", mode}, {"backend", "cpu"}, {"text", text}});
    };
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += "가";
    EXPECT_EQ(ask("nope", instance, "help", " " + thousand), "질문은 1~1000자로 입력하세요.");
    EXPECT_EQ(ask("nope", instance, "help", "   "), "질문은 1~1000자로 입력하세요.");
    EXPECT_EQ(ask("nope", instance, "help", thousand), "지원하지 않는 AI 모델입니다.");
    EXPECT_EQ(ask("qwen-05", "", "search", "지도"), "인스턴스를 찾을 수 없습니다.");
    EXPECT_EQ(ask("qwen-05", instance, "server_help", "지도"), "서버를 찾을 수 없습니다.");
    EXPECT_EQ(ask("qwen-05", "", "dance", "지도"), "인스턴스를 찾을 수 없습니다.");
    {
        auto gate = core->ai.gate->try_acquire();
        core->ai.cancel.store(true);
        EXPECT_EQ(ask("qwen-05", "", "help", "지도"), "다른 AI 작업을 마친 후 다시 시도하세요.");
        EXPECT_TRUE(core->ai.cancel.load());  // left as it was
    }
    {
        auto data = core->data_work_lock->try_acquire();
        EXPECT_EQ(ask("qwen-05", "", "help", "지도"),
                  "데이터 이동 중에는 AI를 사용할 수 없습니다.");
        EXPECT_FALSE(core->ai.gate->is_held());
    }
    EXPECT_EQ(ask("qwen-05", instance, "dance", "지도"), "지원하지 않는 AI 작업입니다.");
    EXPECT_FALSE(core->ai.cancel.load());  // cleared once the gate was taken
    EXPECT_EQ(ask("qwen-05", "", "help", "지도"), kPlatform);
    EXPECT_EQ(ask("qwen-05", server, "server_diagnosis", "왜?"), kPlatform);
    expect_nothing_made();
}

TEST_F(AiCommands, CancelSetsTheFlag) {
    EXPECT_EQ(ok("ai_cancel", json::object()), nullptr);
    EXPECT_TRUE(core->ai.cancel.load());
}

TEST_F(AiCommands, ChatAnswersHelpAndMemoryWithoutAModel) {
    EXPECT_TRUE(chat_text("HELP!!", "").starts_with("안녕하세요! ‘현재 램 알려줘’"));
    EXPECT_TRUE(chat_text("안녕", server, true).starts_with("안녕하세요! ‘서버 상태 알려줘’"));
    EXPECT_EQ(chat_text("현재 RAM 알려줘?", instance),
              "선택한 인스턴스의 메모리 설정은 4096 MiB입니다.");
    EXPECT_EQ(chat_text("현재 RAM 알려줘?", server, true),
              "선택한 서버의 메모리 설정은 2048 MiB입니다.");
    EXPECT_EQ(chat_text("램 얼마야", ""),
              "채팅 상단에서 메모리 설정을 확인할 인스턴스나 서버를 선택하세요.");
    EXPECT_EQ(refused("ai_chat", chat_request("안녕", platform::new_uuid_v4())),
              "인스턴스를 찾을 수 없습니다.");
    EXPECT_EQ(refused("ai_chat", chat_request("   ", "")), "요청은 1~1000자로 입력하세요.");
    auto with_previous = chat_request("안녕", "");
    with_previous["request"]["previous"] = std::string(301, 'p');
    EXPECT_EQ(refused("ai_chat", with_previous), "이전 요청이 너무 깁니다.");
    with_previous["request"]["previous"] = std::string(300, 'p');
    EXPECT_TRUE(ok("ai_chat", with_previous)["text"].get<std::string>().starts_with("안녕하세요!"));
    auto extra = chat_request("안녕", "");
    extra["request"]["mood"] = "happy";
    EXPECT_TRUE(refused("ai_chat", extra).starts_with("invalid args `request`"));
    const json array_form = {{"request", json::array({"qwen-05", "cpu", "", false, "안녕"})}};
    EXPECT_TRUE(ok("ai_chat", array_form)["text"].get<std::string>().starts_with("안녕하세요!"));
    expect_nothing_made();
}

TEST_F(AiCommands, RamCommandsBecomeADraftUnderTheSafeCeiling) {
    EXPECT_EQ(chat_text("메모리를 4GB 또는 6GB로 바꿔줘", instance),
              "변경 후의 메모리 용량을 하나만 정확히 적어 주세요. 예: 메모리를 4GB로 바꿔줘.");
    EXPECT_TRUE(
        chat_text("메모리를 4GB로 바꿔줘", "", true).starts_with("서버가 선택되어 있습니다."));

    const json draft =
        ok("ai_chat", chat_request("메모리를 7936MB로 바꿔줘", ""));  // the one instance
    EXPECT_EQ(draft["text"],
              "‘생존’의 메모리를 4096 MiB에서 7936 MiB로 바꾸는 초안입니다. 아래 버튼은 설정 "
              "화면에만 값을 넣습니다. "
              "실제 저장은 변경 내용을 확인하고 저장 버튼을 눌러야 합니다.");
    EXPECT_EQ(draft["proposal"], (json{{"tool", "configure_instance"},
                                       {"id", instance},
                                       {"server", false},
                                       {"revision", "2026-12-01T00:00:00+00:00"},
                                       {"before_memory_mb", 4096},
                                       {"memory_mb", 7936}}));
    EXPECT_EQ(draft["query"], nullptr);
    EXPECT_EQ(draft["findings"], json::array());
    EXPECT_EQ(refused("ai_chat", chat_request("메모리를 8GB로 바꿔줘", instance)),
              "AI 제안 8192 MiB는 현재 안전한 권장 한도 7936 MiB를 넘습니다. 여유 메모리를 "
              "확보하거나 더 작은 값을 "
              "요청하세요.");
    EXPECT_EQ(refused("ai_chat", chat_request("메모리를 256MB로 바꿔줘", instance)),
              "설정할 메모리를 구체적으로 알려주세요. 예: 메모리를 4GB로 바꿔줘.");
    EXPECT_EQ(instances::load_instance(core->storage, instance)->memory_mb,
              4096u);  // nothing stored

    add_instance(platform::new_uuid_v4(), "둘째");
    EXPECT_EQ(chat_text("메모리를 4GB로 바꿔줘", ""),
              "바꿀 인스턴스를 채팅 상단에서 선택한 뒤 다시 요청해 주세요.");
    expect_nothing_made();
}

TEST_F(AiCommands, FixedPhrasesPickTheirToolAndTheRestGoesToTheModel) {
    const json backups = ok("ai_chat", chat_request("백업 화면 열어줘", instance));
    EXPECT_EQ(backups["text"],
              "이 도구는 해당 관리 화면을 엽니다. 파일 변경·설치·복원·서버 실행은 그 화면에서 "
              "내용을 검토하고 직접 "
              "선택하세요.");
    EXPECT_EQ(backups["proposal"]["tool"], "open_backups");
    EXPECT_EQ(backups["proposal"]["id"], instance);
    EXPECT_EQ(backups["proposal"]["revision"], nullptr);
    EXPECT_EQ(ok("ai_chat", chat_request("다운로드 열어줘", ""))["proposal"]["id"], "");
    EXPECT_EQ(refused("ai_chat", chat_request("백업 화면 열어줘", server, true)),
              "이 도구는 인스턴스용입니다. 서버에는 서버 설정·상태·오류 진단 도구를 사용하세요.");
    EXPECT_EQ(chat_text("서버 상태 알려줘", server, true),
              "서버 상태(런처 기록): stopped\n게임 버전: 1.21.1\n메모리: 2048 MiB\n최대 인원: 10");

    core->ai.cancel.store(true);
    EXPECT_EQ(refused("ai_chat", chat_request("왜 오류가 났는지 알려줘", instance)), kPlatform);
    EXPECT_FALSE(core->ai.cancel.load());
    {
        auto gate = core->ai.gate->try_acquire();
        EXPECT_EQ(refused("ai_chat", chat_request("백업 화면 열어줘.", instance)),
                  "다른 AI 작업을 마친 뒤 다시 요청하세요.");
        // Local intents need no gate.
        EXPECT_EQ(chat_text("현재 RAM 알려줘", instance),
                  "선택한 인스턴스의 메모리 설정은 4096 MiB입니다.");
    }
    {
        auto data = core->data_work_lock->try_acquire();
        EXPECT_EQ(refused("ai_chat", chat_request("서버 상태", instance)),
                  "데이터 작업을 마친 뒤 다시 요청하세요.");
    }
    auto unknown_model = chat_request("모드 추천해줘", instance);
    unknown_model["request"]["model_id"] = "nope";
    EXPECT_EQ(refused("ai_chat", unknown_model), "지원하지 않는 AI 모델입니다.");
    expect_nothing_made();
}
