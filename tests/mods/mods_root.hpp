/*
 * Opens storage in a temporary directory for each ModsRoot and stores instances there under ids
 * made from small numbers, so a test can refer to an instance by its number.
 */
#pragma once
// A temporary data root with stored instances, for the tests of the mods folder.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/result.hpp"
#include "instances/instance_store.hpp"
#include "storage/database.hpp"
#include "support/testing.hpp"

namespace varuno::mods::test {

template <class T>
std::string error_of(const Result<T>& result) {
    return result ? "" : result.error().message;
}

inline std::string instance_id(int n) {
    // Pads to twelve digits: 7 gives 00000000-0000-4000-8000-000000000007.
    return fmt::format("00000000-0000-4000-8000-{:012}", n);
}

struct ModsRoot {
    testing::TempDir dir;
    storage::StoragePaths paths;
    ModsRoot() {
        // HOME is set before init_storage runs, so code in this process that looks it up finds the
        // temporary directory.
        setenv("HOME", (dir / "home").c_str(), 1);
        paths = storage::init_storage(dir / "root").value();
    }
    instances::Instance put(int n, instances::Environment environment = {},
                            std::string loader = "fabric") {
        instances::Instance instance;
        instance.id = instance_id(n);
        instance.name = fmt::format("I{}", n);
        instance.version = "1.20.1";
        instance.loader = std::move(loader);
        instance.environment = std::move(environment);
        EXPECT_TRUE(instances::upsert_instance(paths, instance));
        return instance;
    }
};

}  // namespace varuno::mods::test
