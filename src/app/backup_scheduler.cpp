#include "app/backup_scheduler.hpp"

#include <boost/asio/steady_timer.hpp>

#include "app/core.hpp"
#include "base/runtime.hpp"

namespace varuno::app {

namespace {

// One pass over the targets due for an automatic backup. No target has an automatic policy
// until the backups subsystem stores them, so there is nothing to do.
void run_scheduled_backups(Core&) {}

struct Scheduler : std::enable_shared_from_this<Scheduler> {
    Scheduler(std::shared_ptr<AppHandle> a, std::weak_ptr<Core> c, std::chrono::milliseconds every)
        : app(std::move(a)), core(std::move(c)), period(every),
          timer(base::shared_runtime().workers().get_executor()),
          next(std::chrono::steady_clock::now()) {}

    void arm() {
        timer.expires_at(next);
        timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->tick();
        });
    }

    void tick() {
        auto held = core.lock();
        if (!held) return;
        // Passes never overlap: the next tick is armed only when this pass has ended.
        base::shared_runtime().spawn_blocking([self = shared_from_this(), held = std::move(held)]() mutable {
            run_scheduled_backups(*held);
            held.reset();
            const auto now = std::chrono::steady_clock::now();
            do self->next += self->period;
            while (self->next <= now);
            self->arm();
        });
    }

    std::shared_ptr<AppHandle> app;  // for the pass's events, once there are any
    std::weak_ptr<Core> core;
    std::chrono::milliseconds period;
    boost::asio::steady_timer timer;
    std::chrono::steady_clock::time_point next;
};

}  // namespace

void run_backup_scheduler(std::shared_ptr<AppHandle> app, std::weak_ptr<Core> core,
                          std::chrono::milliseconds period) {
    std::make_shared<Scheduler>(std::move(app), std::move(core), period)->arm();
}

}  // namespace varuno::app
