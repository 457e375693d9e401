#pragma once
// An instance's mods folder holding many real JARs, for the long-list window test and its
// benchmark: two thirds came from the fake catalog (journal entries naming their project and
// release), the rest were put there by hand and each carries its own icon.
//
//   FakeCatalog catalog(https, shelf_world(300));
//   auto titles = fill_mod_shelf(catalog, mods_folder, 300);  // in the order the list shows

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/fake_catalog.hpp"
#include "mods/installed.hpp"
#include "mods/mods_folder.hpp"
#include "support/png_fixture.hpp"

namespace varuno::fakes {

inline constexpr const char* kShelfWords[] = {"Cave",   "Forge",  "Harbor", "Lantern",
                                              "Meadow", "Quarry", "Rail",   "Sky",
                                              "Tide",   "Vault",  "Willow", "Zephyr"};

// The catalog mods are the first two thirds; the others are made by hand.
inline bool shelf_from_catalog(int index, int count) {
    return index < count * 2 / 3;
}

inline std::string shelf_project(int index) {
    return fmt::format("SHELF{:03d}", index);
}
inline std::string shelf_release(int index) {
    return fmt::format("SHREL{:03d}", index);
}
inline std::string shelf_title(int index) {
    return fmt::format("{} Mod {:03d}", kShelfWords[index % std::size(kShelfWords)], index);
}
inline std::string shelf_file(int index) {
    return fmt::format("{}-mod-{:03d}-1.{}.0.jar", kShelfWords[index % std::size(kShelfWords)],
                       index, index % 7);
}

// One project with one release for every catalog mod of the shelf.
inline CatalogWorld shelf_world(int count) {
    CatalogWorld world;
    for (int i = 0; i < count; ++i) {
        if (!shelf_from_catalog(i, count)) continue;
        world.projects.push_back({.id = shelf_project(i), .title = shelf_title(i)});
        world.versions.push_back({.id = shelf_release(i),
                                  .project_id = shelf_project(i),
                                  .version_number = fmt::format("1.{}.0", i % 7),
                                  .files = {{.filename = shelf_file(i)}}});
    }
    return world;
}

inline void write_shelf_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the shelf's JARs and journal into `folder`; answers the titles in the list's order.
inline std::vector<std::string> fill_mod_shelf(const FakeCatalog& catalog,
                                               const std::filesystem::path& folder, int count) {
    std::filesystem::create_directories(folder);
    std::vector<mods::Installed> journal;
    std::vector<std::string> titles;
    const std::string icon = testing::make_png(32, 32);
    for (int i = 0; i < count; ++i) {
        const std::string file = shelf_file(i);
        if (shelf_from_catalog(i, count)) {
            const ServedFile served = catalog.file(shelf_release(i), file);
            write_shelf_file(folder / file, served.bytes);
            mods::Installed entry = mods::manual_install(file, served.bytes.size());
            entry.title = shelf_title(i);
            entry.version = fmt::format("1.{}.0", i % 7);
            entry.project_id = shelf_project(i);
            entry.version_id = shelf_release(i);
            entry.sha1 = served.sha1;
            journal.push_back(entry);
            titles.push_back(entry.title);
        } else {
            const std::string descriptor = fmt::format(
                R"({{"id":"shelf{}","version":"1.0","icon":"assets/shelf/icon.png"}})", i);
            write_shelf_file(folder / file, build_jar({{"fabric.mod.json", descriptor},
                                                       {"assets/shelf/icon.png", icon}})
                                                .bytes);
            titles.push_back(file);  // a file put there by hand is listed under its name
        }
    }
    write_shelf_file(folder / mods::kJournalFileName, mods::write_mods_journal(journal));
    std::ranges::stable_sort(titles);
    return titles;
}

}  // namespace varuno::fakes
