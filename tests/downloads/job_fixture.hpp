#pragma once
// A job manager on a fresh data root and a fake clock, with a receiver of its events.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "downloads/job_manager.hpp"
#include "storage/database.hpp"
#include "support/testing.hpp"

namespace varuno::downloads::test {

struct JobFixture {
    varuno::testing::TempDir dir;
    storage::StoragePaths paths{dir.path(), dir.path() / ".minecraft"};
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    std::shared_ptr<JobManager> jobs = restore();
    base::BroadcastReceiver<Job> events = jobs->subscribe();

    std::shared_ptr<JobManager> restore() {
        auto made = JobManager::restore_jobs(paths, clock);
        EXPECT_TRUE(made) << made.error().message;
        return made ? *made : nullptr;
    }

    CreatedJob create(const std::string& key) {
        auto made = jobs->create_job(key);
        EXPECT_TRUE(made) << made.error().message;
        return *made;
    }

    Job job(const std::string& id) const {
        auto found = jobs->find_job(id);
        EXPECT_TRUE(found) << id;
        return found.value_or(Job{});
    }

    // Everything published since the last call.
    std::vector<Job> published() {
        std::vector<Job> out;
        for (auto r = events.try_recv(); r.status == base::RecvStatus::value; r = events.try_recv())
            out.push_back(*r.value);
        return out;
    }
};

}  // namespace varuno::downloads::test
