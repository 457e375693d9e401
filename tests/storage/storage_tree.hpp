#pragma once
// Test data roots with instances, a share link and many small files, and a manifest of a tree
// to tell whether anything in it changed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>

#include "app/commands/all_commands.hpp"
#include "app/dispatcher.hpp"
#include "platform/file_digest.hpp"
#include "platform/hashing.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

inline constexpr const char* kInstanceA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
inline constexpr const char* kInstanceB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";

inline void put_file(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    write_file(p, content);
}

// Every entry below `root` by relative path: folders, files with their digest and permission
// bits, links with their target (the root's own path written as "<root>"). Top-level names in
// `leave_out` are not listed.
inline std::map<std::string, std::string> tree_manifest(
    const std::filesystem::path& root, const std::set<std::string>& leave_out = {}) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const auto rel = it->path().lexically_relative(root).string();
        if (it.depth() == 0 && leave_out.contains(rel)) {
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        ::lstat(it->path().c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            auto target = fs::read_symlink(it->path()).string();
            if (target.starts_with(root.string()))
                target = "<root>" + target.substr(root.string().size());
            out[rel] = "link " + target;
        } else if (S_ISDIR(st.st_mode)) {
            out[rel] = "dir";
        } else if (!S_ISREG(st.st_mode)) {
            out[rel] = "special";  // never opened: a pipe would wait for a writer
        } else {
            out[rel] =
                "file " + std::to_string(st.st_mode & 0777) + " " +
                platform::hash_file_hex(platform::HashKind::sha256, it->path()).value_or("?");
        }
    }
    return out;
}

// The database, its journal files and the lock: they differ between runs by design.
inline const std::set<std::string> kRunFiles = {"launcher.sqlite3", "launcher.sqlite3-wal",
                                                "launcher.sqlite3-shm", "launcher.lock"};

// Two instances: A with its Java under the data root's runtimes and a world of many small
// files, B sharing A's "mods" through a link and using a Java elsewhere.
inline void populate_root(const storage::StoragePaths& paths, int small_files = 120) {
    const auto& root = paths.data_root;
    instances::Instance a;
    a.id = kInstanceA;
    a.version = "1.21.1";
    a.java_path = (root / "runtimes/java-21/bin/java").string();
    a.name = "A";
    instances::Instance b;
    b.id = kInstanceB;
    b.version = "1.20.4";
    b.java_path = "/usr/lib/jvm/java-17/bin/java";
    b.environment.shares = {instances::FolderShare{"mods", kInstanceA}};
    b.environment.acknowledged = true;
    b.name = "B";
    ASSERT_TRUE(instances::upsert_instance(paths, a));
    ASSERT_TRUE(instances::upsert_instance(paths, b));

    const auto game_a = root / "instances" / kInstanceA / "minecraft";
    put_file(game_a / "mods/sodium.jar", std::string(3000, 'm'));
    for (int i = 0; i < small_files; ++i)
        put_file(
            game_a / "saves/world/region" / ("r." + std::to_string(i) + ".mca"),
            std::string(static_cast<std::size_t>(i % 7) * 13 + 1, static_cast<char>('a' + i % 26)));
    put_file(game_a / "options.txt", "fov:70\n");
    put_file(root / "instances" / kInstanceB / "minecraft/options.txt", "fov:90\n");
    put_file(root / "runtimes/java-21/bin/java", "#!/bin/sh\nexit 0\n");
    ::chmod((root / "runtimes/java-21/bin/java").c_str(), 0755);
    put_file(root / "backups/a.zip", std::string(500, 'z'));
    auto linked = instances::prepare_environment_links(paths, b, true);
    ASSERT_TRUE(linked) << linked.error().message;
}

// One call through a dispatcher with every command, answered before this returns.
inline app::Reply call_command(std::shared_ptr<app::Core> core, std::shared_ptr<app::AppHandle> app,
                               const std::string& name, nlohmann::json args) {
    app::Dispatcher d;
    app::register_commands(d);
    d.set_core(std::move(core));
    auto promise = std::make_shared<std::promise<app::Reply>>();
    auto answer = promise->get_future();
    EXPECT_TRUE(d.dispatch(name, std::move(args), std::move(app),
                           [promise](app::Reply r) { promise->set_value(r); }));
    return answer.get();
}

}  // namespace varuno::testing
