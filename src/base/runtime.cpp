#include "base/runtime.hpp"

#include <algorithm>
#include <thread>

namespace varuno::base {

namespace {
constexpr std::size_t kMinWorkers = 4;
constexpr std::size_t kBlockingThreads = 32;
}  // namespace

Runtime::Runtime(std::size_t workers, std::size_t blocking) : workers_(workers), blocking_(blocking) {}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
    workers_.stop();
    blocking_.stop();
    workers_.join();
    blocking_.join();
}

Runtime& shared_runtime() {
    // Leaked on purpose: detached tasks may still run while static destructors do.
    static Runtime* runtime = new Runtime(
        std::max<std::size_t>(kMinWorkers, std::thread::hardware_concurrency()), kBlockingThreads);
    return *runtime;
}

}  // namespace varuno::base
