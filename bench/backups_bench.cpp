// A verified snapshot of a world of many small files (1 GiB in 32 KiB files by default) against
// the honest floor of the same work done by the machine's tools: `cp -a` of the folder, then
// SHA-256 of both sides with `openssl dgst` (the OpenSSL hashing the snapshot uses, not the
// slower coreutils one), and that again followed by one `sync -f` of the copy's volume (the
// snapshot flushes the volume once before its manifest vouches for the copies). The snapshot also
// reads each source file a second time to catch a change during the copy. Rounds alternate which
// side goes first; prints each round and the medians of the ratios (snapshot / tool). The same
// rows follow for a world as a played one is on disk, of the same size: mostly region files of 4
// to 8 MiB (regions, entities and points of interest), with the small files beside them (the
// level, its backup, player data, statistics and data files). Then the restore row: a game
// folder of 10,008 small files (about 22 MB) restored from its snapshot (the verified stage, the
// old folder hashed where it stands as the protection snapshot, and the swap, all under the
// guard), beside a snapshot of the same folder, in alternating order; then what is left to remove
// after the guard, which is nothing where the old folder became the protection snapshot. Prints the median ratio with the least and the most, and the machine's 1-minute load.
//
// Last, the listing of a snapshot whose 99,000 folders have names kept raw, beside the same
// folders with plain names.
//
//   backups_bench [rounds] [MiB] [names [folders]]
//   rounds: default 3; MiB: the world's size, default 1024; "names": the listing row alone, of
//   99,000 folders unless told.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "backups/backup_target.hpp"
#include "backups/restore.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_create.hpp"
#include "backups/snapshot_list.hpp"
#include "instances/lifecycle.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "scratch.hpp"
#include "storage/database.hpp"
#include "tool_runs.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using Seconds = std::chrono::duration<double>;

namespace {

constexpr std::size_t kFileBytes = 32 * 1024;
constexpr std::size_t kFilesPerFolder = 512;
const std::vector<std::string> kHashTool = {"openssl", "dgst", "-sha256", "-r", "--"};

// A world of 32 KiB files, 512 to a folder.
std::vector<fs::path> write_small_file_world(const fs::path& game, std::size_t total_bytes) {
    std::vector<fs::path> files;
    const std::size_t count = total_bytes / kFileBytes;
    std::string content = platform::random_bytes(kFileBytes);
    for (std::size_t i = 0; i < count; ++i) {
        const auto folder =
            game / "saves" / "world" / "region" / std::to_string(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0) fs::create_directories(folder);
        const auto path = folder / fmt::format("r.{}.mca", i);
        // Each file its own bytes, so no layer below can share them.
        std::memcpy(content.data(), &i, sizeof i);
        if (!platform::write_whole_file(path, content)) std::abort();
        files.push_back(path);
    }
    return files;
}

// A played world: region files of 4 to 8 MiB in region/, entities/ and poi/ (nine in ten of the
// bytes in region/), and for every region file a few small files in playerdata/, stats/ and data/.
constexpr std::size_t kRegionLeast = 4 * 1024 * 1024;
constexpr std::size_t kRegionSpread = 4 * 1024 * 1024;
constexpr std::size_t kSmallPerRegion = 3;
constexpr std::size_t kSmallBytes = 6 * 1024;

std::vector<fs::path> write_region_world(const fs::path& game, std::size_t total_bytes) {
    std::vector<fs::path> files;
    const fs::path world = game / "saves" / "world";
    for (const char* folder : {"region", "entities", "poi", "playerdata", "stats", "data"})
        fs::create_directories(world / folder);
    std::string content = platform::random_bytes(kRegionLeast + kRegionSpread);
    std::string small = platform::random_bytes(kSmallBytes);
    const auto write = [&](const fs::path& path, std::string_view bytes) {
        if (!platform::write_whole_file(path, bytes)) std::abort();
        files.push_back(path);
    };
    write(world / "level.dat", small);
    write(world / "level.dat_old", small);
    std::size_t written = 0;
    for (std::size_t i = 0; written < total_bytes; ++i) {
        // Sizes spread over the whole range, each file its own bytes.
        const std::size_t size =
            std::min(kRegionLeast + (i * 2654435761u) % kRegionSpread, total_bytes - written);
        std::memcpy(content.data(), &i, sizeof i);
        const char* folder = i % 10 == 8 ? "entities" : i % 10 == 9 ? "poi" : "region";
        const long x = static_cast<long>(i % 16) - 8, z = static_cast<long>(i / 16) - 8;
        write(world / folder / fmt::format("r.{}.{}.mca", x, z), std::string_view(content).substr(0, size));
        written += size;
        for (std::size_t k = 0; k < kSmallPerRegion; ++k) {
            const std::size_t n = i * kSmallPerRegion + k;
            std::memcpy(small.data(), &n, sizeof n);
            const char* kind = k == 0 ? "playerdata" : k == 1 ? "stats" : "data";
            write(world / kind / fmt::format("{}-{}.dat", kind, n), small);
        }
    }
    return files;
}

template <class F>
double timed(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

instances::Instance bench_instance(const storage::StoragePaths& paths) {
    instances::InstanceInput input;
    input.name = "bench";
    input.version = "1.20.1";
    input.memory_mb = 2048;
    return instances::create_instance_record(paths, input).value();
}

// 10,008 files of 2,200 bytes in 24 folders, as a modded game folder's configs and small
// region files are.
constexpr std::size_t kRestoreFiles = 10'008;
constexpr std::size_t kRestoreFileBytes = 2'200;

void write_small_files(const fs::path& game) {
    std::string content = platform::random_bytes(kRestoreFileBytes);
    for (std::size_t i = 0; i < kRestoreFiles; ++i) {
        const auto folder = game / "config" / std::to_string(i % 24);
        if (i < 24) fs::create_directories(folder);
        std::memcpy(content.data(), &i, sizeof i);
        if (!platform::write_whole_file(folder / fmt::format("f{}.json", i), content)) std::abort();
    }
}

void restore_row(const bench::Scratch& scratch, int rounds) {
    auto paths = storage::init_storage(scratch.root / "restore-root").value();
    const auto instance = bench_instance(paths);
    write_small_files(paths.data_root / "instances" / instance.id / "minecraft");
    backups::BackupContext context{paths, storage::volume_space, {}, {}, {}};
    const auto noop = [](std::uint64_t, std::uint64_t, std::string_view) {};
    const auto drop = [&](const std::string& id) {
        fs::remove_all(paths.data_root / "backups" / "snapshots" / id);
    };
    const auto kept = backups::create_snapshot(context, {"instance", instance.id, "", false}, noop);
    if (!kept) std::abort();
    std::vector<double> ratios, whole_ratios;
    for (int round = 0; round < rounds; ++round) {
        double snapshot = 0, restore = 0, removal = 0;
        const auto run_snapshot = [&] {
            std::string id;
            snapshot = timed([&] {
                auto made =
                    backups::create_snapshot(context, {"instance", instance.id, "", false}, noop);
                if (!made) std::abort();
                id = made->id;
            });
            drop(id);
        };
        const auto run_restore = [&] {
            auto done = backups::RestoreDone{};
            restore = timed([&] {
                auto restored =
                    backups::restore_snapshot(context, {"instance", instance.id, kept->id}, noop);
                if (!restored) std::abort();
                done = std::move(*restored);
            });
            removal = timed([&] {
                for (const auto& path : done.discarded)
                    if (!backups::remove_discarded_tree(context, path)) std::abort();
            });
            drop(done.protection_id);
        };
        if (round % 2 == 0) {
            run_snapshot();
            run_restore();
        } else {
            run_restore();
            run_snapshot();
        }
        ratios.push_back(restore / snapshot);
        whole_ratios.push_back((restore + removal) / snapshot);
        std::printf(
            "restore round %d: snapshot %.2f s, restore %.2f s, then the removal after the guard "
            "%.2f s; ratios %.2f / %.2f\n",
            round + 1, snapshot, restore, removal, ratios.back(), whole_ratios.back());
    }
    const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1) load[0] = -1;
    std::printf(
        "restore of %zu files (%zu bytes): median ratio %.2f against its snapshot (least %.2f, "
        "most %.2f), %.2f with the removal after the guard; 1-minute load %.2f\n",
        kRestoreFiles, kRestoreFiles * kRestoreFileBytes, bench::median(ratios), *least, *most,
        bench::median(whole_ratios), load[0]);
}

// A game folder of 99,000 folders, as a world of many small regions, once with names that are
// plain text and once with Latin-1 names, which the manifest keeps byte for byte under
// `raw_names`: the listing a user opens, timed over each folder's snapshot alone. The listing
// reads manifests only, so each snapshot is its manifest as a snapshot of that folder writes it.
std::size_t named_folders = 99'000;

double listing_seconds(const bench::Scratch& scratch, const std::string& name, bool raw,
                       int rounds) {
    auto paths = storage::init_storage(scratch.root / name).value();
    const auto instance = bench_instance(paths);
    backups::BackupTree tree;
    tree.modes.emplace(std::string(backups::kRootKey), 0755);
    const auto add = [&](std::string folder) {
        tree.modes.emplace(folder, 0755);
        tree.directories.push_back(std::move(folder));
    };
    for (std::size_t i = 0; i < named_folders; ++i) {
        const auto group = std::to_string(i / 1000);
        if (i % 1000 == 0) add(group);
        add(group + "/" + fmt::format(fmt::runtime(raw ? "d\xe9{}" : "de{}"), i));
    }
    std::ranges::sort(tree.directories);
    const auto id = platform::new_uuid_v4();
    backups::Snapshot snapshot;
    backups::complete_manifest(snapshot, {"instance", instance.id, "", false}, id,
                               backups::load_backup_entity(paths, "instance", instance.id).value(),
                               tree, backups::manifest_keys(tree), 0);
    const auto folder = backups::snapshot_dir(paths, id).value();
    const auto text = backups::write_snapshot_manifest(snapshot).value();
    if (!platform::create_folders(folder / "data") ||
        !platform::write_whole_file(folder / "backup.json", text))
        std::abort();
    std::vector<double> took;
    for (int round = 0; round < rounds; ++round)
        took.push_back(timed([&] {
            auto listed = backups::list_snapshots(paths, "instance", instance.id);
            if (!listed || listed->summaries.size() != 1) std::abort();
        }));
    std::printf("%s: manifest of %zu bytes\n", name.c_str(), text.size());
    return bench::median(took);
}

void raw_names_row(const bench::Scratch& scratch, int rounds) {
    const double plain = listing_seconds(scratch, "plain-names", false, rounds);
    const double raw = listing_seconds(scratch, "raw-names", true, rounds);
    std::printf(
        "listing a snapshot of %zu folders: %.3f s with Latin-1 names kept raw, %.3f s with plain "
        "names (median of %d); ratio %.2f\n",
        named_folders, raw, plain, rounds, raw / plain);
}


// Rounds of a snapshot of `instance`'s game folder `game` (its files `sources`) against the
// tools, printed under `label`.
void snapshot_row(const std::string& label, backups::BackupContext& context,
                  const instances::Instance& instance, const fs::path& game,
                  const std::vector<fs::path>& sources, const bench::Scratch& scratch, int rounds) {
    const auto noop = [](std::uint64_t, std::uint64_t, std::string_view) {};
    const auto copy = scratch.root / "copy";
    const auto list = scratch.root / "list";
    std::vector<double> plain_ratios, synced_ratios;
    for (int round = 0; round < rounds; ++round) {
        double snapshot = 0, tools = 0, synced = 0;
        const auto run_snapshot = [&] {
            snapshot = timed([&] {
                if (!backups::create_snapshot(context, {"instance", instance.id, "", false}, noop))
                    std::abort();
            });
            fs::remove_all(context.storage.data_root / "backups" / "snapshots");
        };
        const auto run_tools = [&](bool sync) {
            std::vector<fs::path> copies;
            for (const auto& source : sources) copies.push_back(copy / fs::relative(source, game));
            const double took = timed([&] {
                bench::run_tool({"cp", "-a", game.string(), copy.string()});
                bench::xargs_over(list, sources, 1, kHashTool);
                bench::xargs_over(list, copies, 1, kHashTool);
                if (sync) bench::run_tool({"sync", "-f", copy.string()});
            });
            fs::remove_all(copy);
            (sync ? synced : tools) = took;
        };
        if (round % 2 == 0) {
            run_snapshot();
            run_tools(false);
            run_tools(true);
        } else {
            run_tools(true);
            run_tools(false);
            run_snapshot();
        }
        plain_ratios.push_back(snapshot / tools);
        synced_ratios.push_back(snapshot / synced);
        std::printf(
            "%s round %d: snapshot %.2f s, cp+openssl %.2f s, with one sync %.2f s; ratios %.2f / "
            "%.2f\n",
            label.c_str(), round + 1, snapshot, tools, synced, plain_ratios.back(),
            synced_ratios.back());
    }
    const auto [least, most] = std::minmax_element(synced_ratios.begin(), synced_ratios.end());
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1) load[0] = -1;
    std::printf(
        "%s: median ratio %.2f against cp+openssl, %.2f against cp+openssl+sync (least %.2f, "
        "most %.2f); 1-minute load %.2f\n",
        label.c_str(), bench::median(plain_ratios), bench::median(synced_ratios), *least, *most,
        load[0]);
}

std::size_t bytes_of(const std::vector<fs::path>& files) {
    std::size_t total = 0;
    for (const auto& f : files) total += fs::file_size(f);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::size_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    bench::Scratch scratch;
    if (argc > 3 && std::string_view(argv[3]) == "names") {
        if (argc > 4) named_folders = std::strtoull(argv[4], nullptr, 10);
        raw_names_row(scratch, rounds);
        return 0;
    }
    auto paths = storage::init_storage(scratch.root / "root").value();
    backups::BackupContext context{paths, storage::volume_space, {}, {}, {}};
    {
        const auto instance = bench_instance(paths);
        const auto game = paths.data_root / "instances" / instance.id / "minecraft";
        const auto sources = write_small_file_world(game, mib * 1024 * 1024);
        std::printf("world of small files: %zu files of %zu bytes (%zu MiB)\n", sources.size(),
                    kFileBytes, mib);
        snapshot_row("small files", context, instance, game, sources, scratch, rounds);
        fs::remove_all(game);
    }
    {
        const auto instance = bench_instance(paths);
        const auto game = paths.data_root / "instances" / instance.id / "minecraft";
        const auto sources = write_region_world(game, mib * 1024 * 1024);
        const std::size_t regions = std::ranges::count_if(
            sources, [](const fs::path& f) { return f.extension() == ".mca"; });
        std::printf("played world: %zu region files of 4-8 MiB and %zu small files (%zu MiB)\n",
                    regions, sources.size() - regions, bytes_of(sources) >> 20);
        snapshot_row("region files", context, instance, game, sources, scratch, rounds);
        fs::remove_all(game);
    }
    restore_row(scratch, rounds);
    raw_names_row(scratch, rounds);
    return 0;
}
