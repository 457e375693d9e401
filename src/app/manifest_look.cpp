// The look at the manifest beside a play's checks, and the wait for its answer before the play
// fetches, installs or starts anything.
#include "app/manifest_look.hpp"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "app/core.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "downloads/checkpoints.hpp"
#include "minecraft/stored_version.hpp"
#include "minecraft/version_manifest.hpp"

namespace varuno::app {

namespace {

constexpr const char* kDocumentReplaced = "공식 버전 목록이 다른 버전 문서를 안내해 새 문서로 다시 확인합니다.";
constexpr const char* kLookFailed = "공식 버전 목록을 확인하지 못했습니다.";

using Answer = Result<std::optional<minecraft::VersionJson>>;

}  // namespace

struct ManifestLook::State {
    explicit State(base::Clock::Instant until) : until(until) {}
    // Past this the job waits no more.
    const base::Clock::Instant until;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Answer> answer;
    // The look's host said nothing for kQuietHostAfter before it answered.
    bool quiet = false;
    // The job took the stored document without the answer: what comes later is for the next play.
    bool went_offline = false;
    // The listed document took the stored one's place in the job.
    bool adopted = false;

    void answered(Answer got) {
        std::lock_guard lock(mutex);
        answer = std::move(got);
        changed.notify_all();
    }
    void heard_nothing() {
        std::lock_guard lock(mutex);
        quiet = true;
        changed.notify_all();
    }

    // Holds until the look answered, fell silent or ran out of time. Nothing when the stored
    // document serves; the replaced failure while the listed one has not taken its place; else
    // the look's failure.
    Status confirm(const downloads::JobControl& control) {
        std::unique_lock lock(mutex);
        while (!answer && !quiet && control.clock->now() < until) {
            if (control.cancelled.load()) return downloads::wait_if_paused(control);
            changed.wait_for(lock, downloads::kPausePoll);
        }
        if (went_offline) return {};
        if (!answer) {
            // A host that went quiet, or answers too slowly to wait for, serves as one that gave
            // no answer.
            went_offline = true;
            control.started_offline = true;
            return {};
        }
        if (!*answer) return std::unexpected(answer->error());
        if (**answer && !adopted) return fail(Failure(kDocumentReplaced, std::string(kDocumentReplacedCode)));
        return {};
    }
};

std::unique_ptr<ManifestLook> ManifestLook::start(const std::shared_ptr<Core>& core,
                                                  std::string_view version_id,
                                                  const downloads::JobControlPtr& control) {
    const std::string id(version_id);
    auto custom = custom_versions::load_custom_version(core->storage, id);
    if (!custom || *custom) return nullptr;
    auto stored = minecraft::read_stored_version(core->data_root(), id);
    if (!stored) return nullptr;

    std::unique_ptr<ManifestLook> look(new ManifestLook());
    look->id_ = id;
    look->control_ = control;
    look->state_ = std::make_shared<State>(control->clock->now() + minecraft::kManifestWaitAtMost);
    // Only the look asks a host of the job until it answers: the job's fetches wait for it.
    const std::function<void(bool)> shown = control->on_quiet_host;
    control->on_quiet_host = [state = look->state_, shown](bool quiet) {
        if (quiet) state->heard_nothing();
        if (shown) shown(quiet);
    };
    // The look runs on beside a game that started offline; it holds neither Core nor the job's
    // steps, only what it reads and writes, and Core's end stops it as a cancel does.
    auto ask = [client = core->web_client, paths = core->storage, id, control, state = look->state_] {
        Answer answer = fail(kLookFailed);
        try {
            answer = minecraft::look_at_listed_version(*client, paths, id, control.get());
        } catch (const std::exception&) {
        }
        state->answered(std::move(answer));
    };
    if (!core->side_work.spawn_thread(std::move(ask), [control] { control->cancelled = true; })) {
        control->on_quiet_host = shown;
        return nullptr;
    }
    control->keep_version_document(id, std::make_shared<const minecraft::VersionJson>(std::move(*stored)));
    control->confirm_document = [state = look->state_, job = control.get()] { return state->confirm(*job); };
    return look;
}

ManifestLook::~ManifestLook() { control_->confirm_document = nullptr; }

Result<bool> ManifestLook::finish() {
    Status confirmed = state_->confirm(*control_);
    if (confirmed) return false;
    if (confirmed.error().code != kDocumentReplacedCode) return std::unexpected(std::move(confirmed.error()));
    std::lock_guard lock(state_->mutex);
    state_->adopted = true;
    control_->keep_version_document(id_, std::make_shared<const minecraft::VersionJson>(std::move(***state_->answer)));
    return true;
}

}  // namespace varuno::app
