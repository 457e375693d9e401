#include "downloads/job_ticker.hpp"

#include <boost/asio/steady_timer.hpp>
#include <mutex>

#include "downloads/job_manager.hpp"

namespace varuno::downloads {

struct JobTicker::State : std::enable_shared_from_this<State> {
    State(boost::asio::any_io_executor ex, std::shared_ptr<JobManager> m, std::string i,
          std::chrono::milliseconds every)
        : timer(std::move(ex)), manager(std::move(m)), id(std::move(i)), interval(every) {}

    void arm() {
        std::lock_guard lock(mutex);
        arm_locked();
    }

    // The tick runs under the mutex, so once stop() has returned no tick is under way or to come.
    void arm_locked() {
        if (stopped) return;
        timer.expires_after(interval);
        timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            std::lock_guard lock(self->mutex);
            if (error || self->stopped) return;
            self->manager->tick_job_rate(self->id);
            self->arm_locked();
        });
    }

    void stop() {
        std::lock_guard lock(mutex);
        stopped = true;
        timer.cancel();
    }

    std::mutex mutex;  // the timer is not safe to touch from two threads at once
    boost::asio::steady_timer timer;
    std::shared_ptr<JobManager> manager;
    std::string id;
    std::chrono::milliseconds interval;
    bool stopped = false;
};

JobTicker::JobTicker(boost::asio::any_io_executor executor, std::shared_ptr<JobManager> manager,
                     std::string id, std::chrono::milliseconds interval)
    : state_(std::make_shared<State>(std::move(executor), std::move(manager), std::move(id),
                                     interval)) {
    state_->arm();
}

JobTicker::~JobTicker() {
    stop();
}

void JobTicker::stop() {
    if (state_) state_->stop();
}

}  // namespace varuno::downloads
