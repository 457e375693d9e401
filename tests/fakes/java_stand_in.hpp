#pragma once
// Java stand-ins: sources under tests/fakes compiled at test time with the machine's javac.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/stand_in_build.hpp"

namespace varuno::testing {

// Compiles tests/fakes/<source> into `classes`; false (with the compiler's text reported) on
// failure.
inline bool compile_java_stand_in(const std::string& source, const std::filesystem::path& classes) {
    auto built = compile_stand_in(source, classes);
    if (!built) ADD_FAILURE() << built.error().message;
    return built.has_value();
}

// Packs compiled classes into a JAR, as the game's client jar is.
inline bool pack_java_stand_in(const std::filesystem::path& classes,
                               const std::filesystem::path& jar) {
    auto packed = pack_stand_in(classes, jar);
    if (!packed) ADD_FAILURE() << packed.error().message;
    return packed.has_value();
}

}  // namespace varuno::testing
