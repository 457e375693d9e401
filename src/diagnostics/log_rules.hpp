#pragma once
// The diagnosis's table of known failures: each rule's needles, where they count, and its words.

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace varuno::diagnostics::log_detail {

// Where a needle counts. A warning, a handled error or a thread dump that mentions a missing
// class or a timeout is not what stopped the run; a stack frame ("at …") never counts.
enum class Kind {
    plain,        // anywhere (an English needle on word boundaries, as every needle)
    failure,      // not in a line logged below ERROR, a stack frame or a thread dump
    network,      // as failure, and only where it is the session's failure
    driver,       // a native crash whose problematic frame is in a graphics driver's library
    game_class,   // as failure, a missing class that no mod is tied to: the game's, the JDK's or
                  // the loader's own, or any class when the log says a game file is damaged
    mod_class,    // as failure, a missing class that a mod or plugin runs into
    heap_option,  // the JVM's start-up failure, where the line after it names the heap
    game_path,    // as failure (or a server's warning), where the line names a path in the
                  // game folder
    // A class file its reader refused ("Unsupported class file major version N"), told by who
    // read it and by N:
    class_reader,   // the loader's or the JDK's reader, and N a class version Java has
    mod_reader,     // a mod's own reader (its frames above the reader's), and N a real one
    damaged_class,  // an N no Java ever wrote: the file is damaged
    wrapper,        // as failure, an error that wraps its cause ("MixinTransformerError"), counted
                    // only where no other line of its record counts for the rule
};

struct Needle {
    std::string_view text;  // lower case
    Kind kind = Kind::plain;
    std::array<std::string_view, 2> yields_to = {};  // rules whose findings explain this hit
};

struct Rule {
    std::string_view id;
    std::string_view title;
    std::span<const Needle> needles;
    std::string_view observed;
    std::string_view possible_cause;
    std::span<const std::string_view> steps;
    std::optional<std::string_view> action;
};

extern const std::array<Rule, 9> kRules;

}  // namespace varuno::diagnostics::log_detail
