#pragma once
// The job record every long task reports through, with its status and phase words and the
// fixed Korean lines the job manager writes itself.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/record.hpp"

namespace varuno::downloads {

enum class FailureHint { select_account };

}  // namespace varuno::downloads

template <>
struct varuno::record::enum_words<varuno::downloads::FailureHint> {
    static constexpr std::string_view name = "FailureHint";
    static constexpr std::array<std::pair<varuno::downloads::FailureHint, std::string_view>, 1>
        words{{{varuno::downloads::FailureHint::select_account, "select_account"}}};
};

namespace varuno::downloads {

struct Job {
    std::string id;           // random v4 UUID
    std::string instance_id;  // the job key: what the job works on
    std::string status;
    std::string phase;
    std::string created_at;  // RFC 3339, UTC
    std::string message;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;  // 0 = unknown
    std::uint64_t bytes_per_second = 0;
    std::optional<FailureHint> failure_hint;
    // What a mods or resources job works on and does, by name ("Sodium 제거"); none for others.
    std::optional<std::string> subject;

    bool operator==(const Job&) const = default;

    static constexpr std::string_view record_name = "Job";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("id", &Job::id), record::field("instance_id", &Job::instance_id),
            record::field("status", &Job::status), record::field("phase", &Job::phase),
            record::field("created_at", &Job::created_at), record::field("message", &Job::message),
            record::field("completed", &Job::completed), record::field("total", &Job::total),
            record::field("bytes_per_second", &Job::bytes_per_second),
            record::omit_none("failure_hint", &Job::failure_hint),
            record::omit_none("subject", &Job::subject));
    }
};

namespace status {
inline constexpr std::string_view queued = "queued";
inline constexpr std::string_view running = "running";
inline constexpr std::string_view paused = "paused";
inline constexpr std::string_view cancelling = "cancelling";
inline constexpr std::string_view completed = "completed";
inline constexpr std::string_view failed = "failed";
inline constexpr std::string_view cancelled = "cancelled";
inline constexpr std::string_view interrupted = "interrupted";
}  // namespace status

inline constexpr std::array<std::string_view, 8> kStatusWords = {
    status::queued,    status::running, status::paused,    status::cancelling,
    status::completed, status::failed,  status::cancelled, status::interrupted};

namespace phase {
inline constexpr std::string_view queued = "queued";
inline constexpr std::string_view interrupted = "interrupted";
inline constexpr std::string_view account = "account";
// Before the files: that a Java for the game exists at all; "java" is the choice after them.
inline constexpr std::string_view java_check = "java_check";
inline constexpr std::string_view java = "java";
inline constexpr std::string_view launching = "launching";
inline constexpr std::string_view game_running = "game_running";
inline constexpr std::string_view game_exited = "game_exited";
inline constexpr std::string_view server_exited = "server_exited";
inline constexpr std::string_view metadata = "metadata";
inline constexpr std::string_view downloads = "downloads";
inline constexpr std::string_view natives = "natives";
inline constexpr std::string_view loader_install = "loader_install";
inline constexpr std::string_view server_starting = "server_starting";
inline constexpr std::string_view server_loader_install = "server_loader_install";
inline constexpr std::string_view mods_apply = "mods_apply";
inline constexpr std::string_view resources_apply = "resources_apply";
inline constexpr std::string_view ai_verify = "ai_verify";
inline constexpr std::string_view official_import = "official_import";
inline constexpr std::string_view prefetched = "prefetched";
}  // namespace phase

// Job keys that do not name an instance begin with one of these.
namespace key_prefix {
inline constexpr std::string_view server = "server:";
inline constexpr std::string_view runtime = "runtime:";
inline constexpr std::string_view local_ai = "local-ai";
inline constexpr std::string_view mods = "mods:";
inline constexpr std::string_view resources = "resources:";
inline constexpr std::string_view official_import = "official-import:";
inline constexpr std::string_view prefetch = "prefetch:";
}  // namespace key_prefix

// A job's subject is cut to this many characters: a catalog title can be long.
inline constexpr std::size_t kMaxSubjectChars = 120;

namespace message {
inline constexpr std::string_view waiting = "다운로드 대기 중";
// While a metadata request hears nothing; its requests are not tried again.
inline constexpr std::string_view host_waiting = "서버 응답을 기다리는 중입니다";
inline constexpr std::string_view duplicate_job = "이 인스턴스의 작업이 이미 진행 중입니다.";
inline constexpr std::string_view installed = "설치 완료";
inline constexpr std::string_view game_process_running = "게임 프로세스 실행 중";
// Behind the game's messages when its version documents came from the stored copies.
inline constexpr std::string_view offline_start_note =
    " · 업데이트 확인 없이 오프라인으로 시작했습니다";
inline constexpr std::string_view prefetched =
    "공식 게임 파일 미리 받기 완료 · 로더와 Java는 실행할 때 준비합니다.";
inline constexpr std::string_view server_ready =
    "서버 파일 준비 완료. 접속 가능 여부는 LAN 멀티에서 확인하세요.";
inline constexpr std::string_view reuse_prefix = " · 모드 캐시 ";
inline constexpr std::string_view reuse_suffix = " MiB 재사용";
inline constexpr std::string_view process_restored =
    "이전 런처에서 시작한 게임의 실행 상태를 복원했습니다. 종료까지 데이터 변경을 보류합니다.";
inline constexpr std::string_view server_restored =
    "이전 런처에서 시작한 서버의 실행 상태를 복원했습니다. 종료까지 데이터 변경을 보류합니다.";
inline constexpr std::string_view interrupted =
    "이전 런처가 작업을 마치기 전에 종료되었습니다. 진행 상황을 확인한 뒤 다시 요청해 주세요. "
    "검증된 파일과 다운로드 중인 부분 파일은 재사용합니다.";
inline constexpr std::string_view history_save_failed =
    "작업 기록을 저장하지 못했습니다. 현재 작업은 계속 진행됩니다. 저장 공간과 권한을 확인해 "
    "주세요.";
inline constexpr std::string_view history_unreadable =
    "이전 작업 기록 일부를 읽지 못했습니다. 손상된 기록은 보존했습니다.";
inline constexpr std::string_view cancelled = "작업이 취소되었습니다.";
}  // namespace message

// queued, running, paused or cancelling.
bool is_active_status(std::string_view status);
bool is_status_word(std::string_view word);
// A game or server the job started may still run, so the job is not done with yet.
bool is_live_phase(std::string_view phase);

// A full copy of the record, as it is published.
inline Job job_event(const Job& job) {
    return job;
}

}  // namespace varuno::downloads
