#include "downloads/download_commands.hpp"

#include <cstdint>
#include <mutex>
#include <string>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "downloads/job_manager.hpp"

namespace varuno::downloads {

namespace {
// Both commands run on the main thread, which never waits for guard_lock.
constexpr std::string_view kGuardHeld =
    "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.";
}  // namespace

void register_download_commands(app::Dispatcher& dispatcher) {
    dispatcher.add("set_download_limit", [](app::CommandContext& c) -> app::CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(mib, c.args.whole<std::uint64_t>("mib"));
        std::unique_lock lock(core->guard_lock, std::try_to_lock);
        if (!lock.owns_lock()) return fail(std::string(kGuardHeld));
        VARUNO_CHECK(core->downloads->set_download_limit_body(core->storage, mib));
        return app::null_json();
    });
    dispatcher.add("control_job", [](app::CommandContext& c) -> app::CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(action, c.args.text("action"));
        VARUNO_CHECK(core->downloads->control_job_body(id, action));
        return app::null_json();
    });
}

}  // namespace varuno::downloads
