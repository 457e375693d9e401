// The source tree's includes point one way: no two areas of src/, nor any two folders (a folder
// and its sub-folder among them), include each other, and a command file's header is included
// by the command table and the shell only, so a rule two commands share lives in a unit of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// What breaks the one-way rules, one line each; empty when they hold.
std::vector<std::string> one_way_breaks(const std::vector<Include>& includes) {
    std::vector<std::string> found = mutual(includes, area_of);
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
            const std::string to = line.substr(open + 1, close - open - 1);
            if (fs::exists(src / to)) out.push_back({from, to});
        }
    }
    return out;
}

}  // namespace

TEST(OneWay, NamesEveryKindOfBreakInAMadeTree) {
    const std::vector<Include> made = {
        {"storage/move.cpp", "base/result.hpp"},           // down: fine
        {"app/commands/mods_x.cpp", "storage/move.hpp"},   // an area through a sub-folder
        {"storage/data_root.cpp", "app/core.hpp"},         // … and back
        {"app/notices/notice.cpp", "app/guards.hpp"},      // a sub-folder uses its folder: fine alone
        {"app/guards.cpp", "app/notices/notice.hpp"},      // … until the folder uses it back
        {"app/commands/pack_commands.cpp", "app/commands/pack_commands.hpp"},  // its own header
        {"app/commands/all_commands.cpp", "app/commands/mod_commands.hpp"},    // the table
        {"shell/run.cpp", "app/commands/all_commands.hpp"},                    // the shell
        {"app/commands/pack_plan_commands.cpp", "app/commands/pack_commands.hpp"},
        {"app/launch_task.cpp", "app/commands/mod_commands.hpp"},
    };
    EXPECT_EQ(one_way_breaks(made),
              (std::vector<std::string>{
                  "app ⇄ storage: app/commands/mods_x.cpp → storage/move.hpp; storage/data_root.cpp → app/core.hpp",
                  "app ⇄ app/notices: app/guards.cpp → app/notices/notice.hpp; app/notices/notice.cpp → "
                  "app/guards.hpp",
                  "a command header outside the command table and the shell: app/commands/pack_plan_commands.cpp → "
                  "app/commands/pack_commands.hpp",
                  "a command header outside the command table and the shell: app/launch_task.cpp → "
                  "app/commands/mod_commands.hpp",
              }));
}

TEST(OneWay, TheSourceTreeHoldsEveryRule) {
    const auto includes = includes_of(fs::path(VARUNO_SOURCE_DIR) / "src");
    ASSERT_GT(includes.size(), 1000u);  // the tree was read, not an empty folder
    for (const auto& found : one_way_breaks(includes)) ADD_FAILURE() << found;
}
