// A launcher that plays one instance and is then killed by its test: it builds Core for the
// data root, starts the instance's game, prints the job id once the game runs and waits.
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/core.hpp"
#include "app/install.hpp"
#include "downloads/job.hpp"

using namespace varuno;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto core = app::Core::create(argv[1]);
    if (!core) {
        std::fprintf(stderr, "%s\n", core.error().message.c_str());
        return 1;
    }
    auto job = app::install_instance_body(*core, argv[2], true, false, std::nullopt);
    if (!job) {
        std::fprintf(stderr, "%s\n", job.error().message.c_str());
        return 1;
    }
    for (;;) {
        auto now = (*core)->downloads->find_job(job->id);
        if (!now || !downloads::is_active_status(now->status)) {
            if (now && now->phase == downloads::phase::game_running) break;
            std::fprintf(stderr, "%s\n", now ? now->message.c_str() : "no job");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("%s\n", job->id.c_str());
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
