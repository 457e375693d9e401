#pragma once
// A launcher Core on its own data root with an instance and a server to back up, the volume's
// free space set by the test, and the page's calls with their events recorded.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <vector>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "backups/restore.hpp"
#include "backups/snapshot_record.hpp"
#include "instances/instance_store.hpp"
#include "instances/lifecycle.hpp"
#include "platform/random.hpp"
#include "servers/server_store.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

struct RecordingApp : app::AppHandle {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> events;
    void emit(std::string_view event, std::string payload) override {
        std::lock_guard lock(mutex);
        events.emplace_back(std::string(event), std::move(payload));
    }
    std::vector<nlohmann::json> payloads(std::string_view event) {
        std::lock_guard lock(mutex);
        std::vector<nlohmann::json> out;
        for (const auto& [name, payload] : events)
            if (name == event) out.push_back(nlohmann::json::parse(payload));
        return out;
    }
};

// The running process's supplementary groups.
inline std::vector<gid_t> supplementary_groups() {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(
        std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    return groups;
}
// A group other than the running user's own that he may give his files: as root any (a made-up
// one), else one of his supplementary groups; none when he has no other.
inline std::optional<gid_t> second_group() {
    if (::geteuid() == 0) return 4242;
    for (const gid_t group : supplementary_groups())
        if (group != ::getegid()) return group;
    return std::nullopt;
}

// An entry's mode bits (set-id and sticky included) and group, as the system holds them.
struct EntryMarks {
    mode_t mode = 0;
    gid_t group = 0;
    bool operator==(const EntryMarks&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const EntryMarks& marks) {
        return out << std::oct << "0" << marks.mode << std::dec << " group " << marks.group;
    }
};
inline EntryMarks entry_marks(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {status.st_mode & 07777, status.st_gid};
}

// A tree of files as (relative path -> content), folders as "path/" -> "".
using Tree = std::map<std::string, std::string>;

inline Tree read_tree(const std::filesystem::path& root) {
    Tree tree;
    if (!std::filesystem::exists(root)) return tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto relative = std::filesystem::relative(it->path(), root).string();
        if (it->is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = read_file(it->path());
    }
    return tree;
}

inline void write_tree(const std::filesystem::path& root, const Tree& tree) {
    std::filesystem::create_directories(root);
    for (const auto& [relative, content] : tree) {
        if (relative.ends_with("/"))
            std::filesystem::create_directories(root / relative);
        else {
            std::filesystem::create_directories((root / relative).parent_path());
            write_file(root / relative, content);
        }
    }
}

// Whether a stored snapshot reads whole and its data matches its manifest file by file.
inline bool snapshot_verifies(const storage::StoragePaths& paths, const std::string& id) {
    auto stored = backups::read_snapshot(paths, id);
    auto snapshot = stored ? backups::snapshot_on_disk(*stored) : stored;
    if (!snapshot) return false;
    const auto data = paths.data_root / "backups" / "snapshots" / id / "data";
    return backups::match_snapshot_tree(data, *snapshot, {"", "", ""}, false).has_value();
}

inline app::CoreOptions backup_options(std::shared_ptr<std::atomic<std::uint64_t>> available) {
    app::CoreOptions options;
    options.opener = [](const std::filesystem::path&) -> Status { return {}; };
    options.volume_space = [available](const std::filesystem::path&) {
        return std::optional<storage::VolumeSpace>({1ull << 42, available->load()});
    };
    return options;
}

// A new isolated 1.20.1 instance named `name`; its id.
inline std::string add_instance(app::Core& core, std::string name) {
    instances::InstanceInput input;
    input.name = std::move(name);
    input.version = "1.20.1";
    input.memory_mb = 2048;
    return instances::create_instance_record(core.storage, input).value().id;
}

struct BackupFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path root = dir / "root";
    std::shared_ptr<std::atomic<std::uint64_t>> available =
        std::make_shared<std::atomic<std::uint64_t>>(1ull << 40);
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::string instance_id;
    std::string server_id = platform::new_uuid_v4();

    BackupFixture() {
        start();
        instance_id = add_instance(*core, "백업 시험");
        servers::LocalServer server;
        server.id = server_id;
        server.name = "서버";
        server.version = "1.20.1";
        server.bind_ip = "127.0.0.1";
        server.port = 25565;
        server.memory_mb = 2048;
        server.max_players = 10;
        server.eula_accepted_at = "2025-01-01T00:00:00+00:00";
        EXPECT_TRUE(servers::upsert_server(core->storage, server));
        std::filesystem::create_directories(server_dir());
    }
    ~BackupFixture() override { stop(); }

    void start(app::CoreOptions options = {}) {
        auto base = backup_options(available);
        if (options.on_step) base.on_step = options.on_step;
        core = app::Core::create(root, base).value();
        // The commands reach Core through the dispatcher: a restart keeps them attached.
        if (!dispatcher.has_body("snapshot")) app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    void stop() {
        dispatcher.set_core(nullptr);
        release_and_wait(core);
    }

    std::filesystem::path game_dir() const {
        return root / "instances" / instance_id / "minecraft";
    }
    std::filesystem::path server_dir() const { return root / "servers" / server_id; }
    // A new instance whose environment shares this fixture's instance; its id.
    std::string add_sharing_instance() {
        instances::InstanceInput input;
        input.name = "공유";
        input.version = "1.20.1";
        input.memory_mb = 2048;
        input.environment.mode = "shared";
        input.environment.source_instance_id = instance_id;
        input.environment.acknowledged = true;
        auto made = instances::create_instance_record(core->storage, input);
        EXPECT_TRUE(made);
        return made ? made->id : std::string();
    }
    std::filesystem::path snapshots() const { return root / "backups" / "snapshots"; }
    // The server's row as stored, and whether it is in the form the server store writes.
    std::string server_row() const {
        const auto rows = storage::list_server_rows(core->storage).value();
        for (const auto& row : rows)
            if (row.id == server_id) return row.json;
        return {};
    }
    bool server_row_as_written() const {
        auto read = record::read<servers::LocalServer>(server_row());
        return read && record::write(*read) == server_row();
    }

    app::Reply call(const std::string& name, nlohmann::json args) {
        auto promise = std::make_shared<std::promise<app::Reply>>();
        auto answer = promise->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), app, [promise](app::Reply r) {
            promise->set_value(std::move(r));
        }));
        return answer.get();
    }
    // The sentence of a refusal, or "ok".
    static std::string outcome(const app::Reply& reply) {
        return reply.ok ? "ok" : nlohmann::json::parse(reply.json).get<std::string>();
    }
    nlohmann::json create(const std::string& kind, const std::string& id,
                          const std::string& description = "") {
        auto reply =
            call("create_backup", {{"kind", kind}, {"id", id}, {"description", description}});
        EXPECT_TRUE(reply.ok) << reply.json;
        return reply.ok ? nlohmann::json::parse(reply.json) : nlohmann::json();
    }
    nlohmann::json list(const std::string& kind, const std::string& id) {
        auto reply = call("list_backups", {{"kind", kind}, {"id", id}});
        EXPECT_TRUE(reply.ok) << reply.json;
        return reply.ok ? nlohmann::json::parse(reply.json) : nlohmann::json::array();
    }
    app::Reply restore(const std::string& kind, const std::string& id, const std::string& backup,
                       bool offline = false) {
        return call("restore_backup", {{"kind", kind},
                                       {"id", id},
                                       {"backupId", backup},
                                       {"confirmed", true},
                                       {"offlineAccepted", offline}});
    }
    // Names under backups/snapshots that are not snapshots.
    std::vector<std::string> staging_left() const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(snapshots())) return names;
        for (const auto& entry : std::filesystem::directory_iterator(snapshots()))
            if (entry.path().filename().string().starts_with("staging-"))
                names.push_back(entry.path().filename());
        return names;
    }
};

}  // namespace varuno::testing
