#pragma once
// A private temporary folder for one benchmark run, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace varuno::bench {

struct Scratch {
    std::filesystem::path root;
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varuno-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace varuno::bench
