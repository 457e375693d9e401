// The source tree's includes point one way: down the layers (base, platform, the areas, app, the
// shell), with no circle among the areas and no two folders (a folder and its sub-folder among
// them) including each other; and a command file's header is included by the command table and
// the shell only, so a rule two commands share lives in a unit of its own. Each include is read
// as the compiler finds it: beside the including file first, then from src/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/testing.hpp"

namespace fs = std::filesystem;

namespace {

// One `#include "…"` of a file, both named from src/.
struct Include {
    std::string from;
    std::string to;
};

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string area_of(const std::string& path) { return path.substr(0, path.find('/')); }

std::string stem_of(const std::string& path) { return fs::path(path).stem().string(); }

// Each pair of folders (or of areas, by `key`) that include each other, once, with an example
// include each way.
template <class Key>
std::vector<std::string> mutual(const std::vector<Include>& includes, Key key) {
    std::map<std::pair<std::string, std::string>, std::string> between;
    for (const auto& i : includes) {
        auto from = key(i.from), to = key(i.to);
        if (from.empty() || to.empty() || from == to) continue;
        between.try_emplace({from, to}, i.from + " → " + i.to);
    }
    std::vector<std::string> found;
    for (const auto& [pair, example] : between) {
        const auto back = between.find({pair.second, pair.first});
        if (back != between.end() && pair.first < pair.second)
            found.push_back(pair.first + " ⇄ " + pair.second + ": " + example + "; " + back->second);
    }
    return found;
}

// Lower layers never include higher ones: base uses only the libraries, platform uses base, the
// areas use both, app joins the areas, and the shell sits on app.
constexpr int kAreas = 2;
int layer_of(const std::string& area) {
    if (area == "base") return 0;
    if (area == "platform") return 1;
    if (area == "app") return 3;
    if (area == "shell") return 4;
    return kAreas;
}

// Every circle of three or more areas (two that include each other are named by `mutual`), once,
// from its first area by name, with an example include for each step. A circle through a lower or
// higher layer holds an include up the layers, named on its own.
std::vector<std::string> area_circles(const std::vector<Include>& includes) {
    std::map<std::string, std::map<std::string, std::string>> next;
    for (const auto& i : includes) {
        const auto from = area_of(i.from), to = area_of(i.to);
        if (from != to && layer_of(from) == kAreas && layer_of(to) == kAreas)
            next[from].try_emplace(to, i.from + " → " + i.to);
    }
    // Which areas each one reaches; only areas that reach each other can share a circle.
    std::map<std::string, std::set<std::string>> reach;
    for (const auto& [start, unused] : next) {
        std::vector<std::string> todo{start};
        while (!todo.empty()) {
            const std::string at = todo.back();
            todo.pop_back();
            for (const auto& [to, example] : next[at])
                if (reach[start].insert(to).second) todo.push_back(to);
        }
    }
    std::vector<std::string> found;
    std::vector<std::string> path;
    // Circles through `start` over areas after it by name, so each is found once.
    auto walk = [&](auto& self, const std::string& start, const std::string& at) -> void {
        for (const auto& [to, example] : next[at]) {
            if (to == start && path.size() >= 3) {
                std::string line = "a circle of areas:";
                for (std::size_t k = 0; k < path.size(); ++k)
                    line += " " + next[path[k]][k + 1 < path.size() ? path[k + 1] : start] + ";";
                line.pop_back();
                found.push_back(std::move(line));
            }
            if (to <= start || std::find(path.begin(), path.end(), to) != path.end() ||
                !reach[to].contains(start))
                continue;
            path.push_back(to);
            self(self, start, to);
            path.pop_back();
        }
    };
    for (const auto& [start, unused] : next) {
        path = {start};
        walk(walk, start, start);
    }
    return found;
}

// What breaks the one-way rules, one line each; empty when they hold.
std::vector<std::string> one_way_breaks(const std::vector<Include>& includes) {
    std::vector<std::string> found = mutual(includes, area_of);
    for (auto& circle : area_circles(includes)) found.push_back(std::move(circle));
    for (const auto& i : includes)
        if (layer_of(area_of(i.to)) > layer_of(area_of(i.from)))
            found.push_back("an include up the layers: " + i.from + " → " + i.to);
    // Inside an area, folder by folder: a folder and its sub-folder, or two sub-folders.
    std::vector<Include> inside;
    std::copy_if(includes.begin(), includes.end(), std::back_inserter(inside),
                 [](const Include& i) { return area_of(i.from) == area_of(i.to); });
    for (auto& pair : mutual(inside, folder_of)) found.push_back(std::move(pair));
    const std::set<std::string> table = {"app/commands/all_commands.cpp", "app/commands/all_commands.hpp"};
    for (const auto& i : includes) {
        if (!stem_of(i.to).ends_with("_commands")) continue;
        if (table.contains(i.from) || area_of(i.from) == "shell") continue;
        if (stem_of(i.from) == stem_of(i.to) && folder_of(i.from) == folder_of(i.to)) continue;  // its own body
        found.push_back("a command header outside the command table and the shell: " + i.from + " → " + i.to);
    }
    return found;
}

// The file of src/ that `#include "<to>"` in `from` (both named from src/) brings in, as the
// compiler looks: beside `from` first, then from src/; empty when it is no file of src/.
std::string resolve_include(const fs::path& src, const std::string& from, const std::string& to) {
    for (const fs::path& base : {fs::path(folder_of(from)), fs::path()}) {
        const fs::path named = (base / to).lexically_normal();
        if (named.empty() || *named.begin() == "..") continue;
        std::error_code ec;
        if (fs::is_regular_file(src / named, ec)) return named.generic_string();
    }
    return {};
}

// Every include of src/ that names a file of src/.
std::vector<Include> includes_of(const fs::path& src) {
    std::vector<Include> out;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h")) continue;
        const std::string from = fs::relative(entry.path(), src).generic_string();
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const auto start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
            const auto word = line.find_first_not_of(" \t", start + 1);
            if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
            const auto open = line.find('"', word), close = line.find('"', open + 1);
            if (open == std::string::npos || close == std::string::npos) continue;
            const std::string to = resolve_include(src, from, line.substr(open + 1, close - open - 1));
            if (!to.empty()) out.push_back({from, to});
        }
    }
    return out;
}

}  // namespace

TEST(OneWay, NamesEveryKindOfBreakInAMadeTree) {
    const std::vector<Include> made = {
        {"storage/move.cpp", "base/result.hpp"},           // down: fine
        {"app/commands/mods_x.cpp", "storage/move.hpp"},   // an area through a sub-folder
        {"storage/data_root.cpp", "app/core.hpp"},         // … and back, up the layers
        {"app/notices/notice.cpp", "app/guards.hpp"},      // a sub-folder uses its folder: fine alone
        {"app/guards.cpp", "app/notices/notice.hpp"},      // … until the folder uses it back
        {"app/commands/pack_commands.cpp", "app/commands/pack_commands.hpp"},  // its own header
        {"app/commands/all_commands.cpp", "app/commands/mod_commands.hpp"},    // the table
        {"shell/run.cpp", "app/commands/all_commands.hpp"},                    // the shell
        {"app/commands/pack_plan_commands.cpp", "app/commands/pack_commands.hpp"},
        {"app/launch_task.cpp", "app/commands/mod_commands.hpp"},
        {"worlds/save.cpp", "shell/window.hpp"},           // up the layers, one way only
        {"base/text.cpp", "platform/files.hpp"},
        {"platform/files.cpp", "java/probe.hpp"},
        {"mods/list.cpp", "skins/skin.hpp"},               // a circle of three areas
        {"skins/skin.cpp", "worlds/world.hpp"},
        {"worlds/world.cpp", "mods/mod.hpp"},
        {"accounts/a.cpp", "catalog/b.hpp"},               // … and one of four
        {"catalog/b.cpp", "diagnostics/c.hpp"},
        {"diagnostics/c.cpp", "backups/d.hpp"},
        {"backups/d.cpp", "accounts/a.hpp"},
        {"java/probe.cpp", "launch/plan.hpp"},             // a chain that does not close: fine
        {"launch/plan.cpp", "loaders/fabric.hpp"},
    };
    EXPECT_EQ(one_way_breaks(made),
              (std::vector<std::string>{
                  "app ⇄ storage: app/commands/mods_x.cpp → storage/move.hpp; storage/data_root.cpp → app/core.hpp",
                  "a circle of areas: accounts/a.cpp → catalog/b.hpp; catalog/b.cpp → diagnostics/c.hpp; "
                  "diagnostics/c.cpp → backups/d.hpp; backups/d.cpp → accounts/a.hpp",
                  "a circle of areas: mods/list.cpp → skins/skin.hpp; skins/skin.cpp → worlds/world.hpp; "
                  "worlds/world.cpp → mods/mod.hpp",
                  "an include up the layers: storage/data_root.cpp → app/core.hpp",
                  "an include up the layers: worlds/save.cpp → shell/window.hpp",
                  "an include up the layers: base/text.cpp → platform/files.hpp",
                  "an include up the layers: platform/files.cpp → java/probe.hpp",
                  "app ⇄ app/notices: app/guards.cpp → app/notices/notice.hpp; app/notices/notice.cpp → "
                  "app/guards.hpp",
                  "a command header outside the command table and the shell: app/commands/pack_plan_commands.cpp → "
                  "app/commands/pack_commands.hpp",
                  "a command header outside the command table and the shell: app/launch_task.cpp → "
                  "app/commands/mod_commands.hpp",
              }));
}

// Each include is found where the compiler finds it: beside the including file before src/, up a
// folder with "..", and not at all when it names no file of src/.
TEST(OneWay, ReadsEachIncludeAsTheCompilerFindsIt) {
    varuno::testing::TempDir dir;
    const fs::path src = dir / "src";
    const std::map<std::string, std::string> files = {
        {"app/commands/mod_commands.hpp", ""},
        {"app/commands/storage_panel_commands.cpp", "#include \"mod_commands.hpp\"\n"},
        {"app/launch_task.cpp", "#include \"commands/mod_commands.hpp\"\n"},
        {"app/core.hpp", ""},
        {"instances/instance_store.hpp", ""},
        {"storage/store.cpp",
         "#include \"../instances/instance_store.hpp\"\n  #  include \"../app/core.hpp\"\n"
         "#include \"store.hpp\"\n#include \"../../outside.hpp\"\n#include <app/core.hpp>\n"},
        // Beside the file wins over the same name from src/.
        {"storage/store.hpp", ""},
        {"store.hpp", ""},
        {"storage/app/core.hpp", ""},
        {"storage/paths.cpp", "#include \"app/core.hpp\"\n#include \"app/gone.hpp\"\n"},
    };
    for (const auto& [name, text] : files) {
        fs::create_directories((src / name).parent_path());
        varuno::testing::write_file(src / name, text);
    }
    varuno::testing::write_file(dir / "outside.hpp", "");
    auto found = includes_of(src);
    std::vector<std::string> pairs;
    for (const auto& i : found) pairs.push_back(i.from + " → " + i.to);
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::string>{
                         "app/commands/storage_panel_commands.cpp → app/commands/mod_commands.hpp",
                         "app/launch_task.cpp → app/commands/mod_commands.hpp",
                         "storage/paths.cpp → storage/app/core.hpp",
                         "storage/store.cpp → app/core.hpp",
                         "storage/store.cpp → instances/instance_store.hpp",
                         "storage/store.cpp → storage/store.hpp",
                     }));
}

TEST(OneWay, TheSourceTreeHoldsEveryRule) {
    const auto includes = includes_of(fs::path(VARUNO_SOURCE_DIR) / "src");
    ASSERT_GT(includes.size(), 1000u);  // the tree was read, not an empty folder
    for (const auto& found : one_way_breaks(includes)) ADD_FAILURE() << found;
}
