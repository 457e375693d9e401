#pragma once
// Beside a long task: publishes the job's live progress and rate at a steady interval until the
// task stops it (or the ticker is destroyed).

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <memory>
#include <string>

namespace varuno::downloads {

class JobManager;

inline constexpr std::chrono::milliseconds kTaskTickInterval{400};   // launch and server tasks
inline constexpr std::chrono::milliseconds kApplyTickInterval{300};  // mod and resource apply

class JobTicker {
  public:
    JobTicker(boost::asio::any_io_executor executor, std::shared_ptr<JobManager> manager,
              std::string id, std::chrono::milliseconds interval = kTaskTickInterval);
    ~JobTicker();
    JobTicker(const JobTicker&) = delete;
    JobTicker& operator=(const JobTicker&) = delete;

    void stop();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace varuno::downloads
