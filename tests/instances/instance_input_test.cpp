// The create and update input's rules at their edges, and the check of extra JVM arguments.
#include <gtest/gtest.h>

#include <string>

#include "instances/lifecycle.hpp"

using namespace varuno;
using namespace varuno::instances;

namespace {

InstanceInput valid() {
    InstanceInput in;
    in.name = "Name";
    in.version = "1.21.1";
    in.memory_mb = 2048;
    return in;
}

std::string refusal(const InstanceInput& in) {
    auto checked = validate_instance_input(in);
    return checked ? "" : checked.error().message;
}

}  // namespace

TEST(InstanceInput, RulesAtTheirEdges) {
    const std::string name(sentence::bad_name), display(sentence::display_out_of_range),
        loader_version(sentence::choose_loader_version), memory(sentence::bad_memory),
        version(sentence::bad_version);
    const struct {
        const char* what;
        void (*change)(InstanceInput&);
        std::string expected;
    } cases[] = {
        {"valid", [](InstanceInput&) {}, ""},
        {"79 characters and one space each side", [](InstanceInput& in) { in.name = " " + std::string(79, 'n') + " "; }, name},
        {"79 characters and one leading space", [](InstanceInput& in) { in.name = " " + std::string(79, 'n'); }, ""},
        {"80 Korean characters", [](InstanceInput& in) { in.name.clear(); for (int i = 0; i < 80; ++i) in.name += "가"; }, ""},
        {"white space only", [](InstanceInput& in) { in.name = "\u3000 \t"; }, name},
        {"custom with vanilla", [](InstanceInput& in) { in.version = "custom-abc"; }, ""},
        {"custom with a loader and no version", [](InstanceInput& in) { in.version = "custom-abc"; in.loader = "forge"; },
         std::string(sentence::loader_on_custom)},
        {"quilt", [](InstanceInput& in) { in.loader = "quilt"; }, std::string(sentence::unsupported_loader)},
        {"forge without a version", [](InstanceInput& in) { in.loader = "forge"; }, loader_version},
        {"forge with an empty version", [](InstanceInput& in) { in.loader = "forge"; in.loader_version = ""; }, loader_version},
        {"forge with 141 characters", [](InstanceInput& in) { in.loader = "forge"; in.loader_version = std::string(141, '1'); }, loader_version},
        {"forge with 140 characters", [](InstanceInput& in) { in.loader = "forge"; in.loader_version = std::string(140, '1'); }, ""},
        {"forge 47.2.0", [](InstanceInput& in) { in.loader = "forge"; in.loader_version = "47.2.0"; }, ""},
        {"vanilla keeps any loader version", [](InstanceInput& in) { in.loader_version = "a/b"; }, ""},
        {"640 x 360", [](InstanceInput& in) { in.display.width = 640; in.display.height = 360; }, ""},
        {"7680 x 4320", [](InstanceInput& in) { in.display.width = 7680; in.display.height = 4320; }, ""},
        {"width 7681", [](InstanceInput& in) { in.display.width = 7681; }, display},
        {"height 359", [](InstanceInput& in) { in.display.height = 359; }, display},
        {"notes of 2001", [](InstanceInput& in) { in.display.notes = std::string(2001, 'x'); }, display},
        {"display before name", [](InstanceInput& in) { in.display.height = 4321; in.name = ""; }, display},
        {"version with a space", [](InstanceInput& in) { in.version = "1.21 pre 1"; }, ""},
        {"version of 121", [](InstanceInput& in) { in.version = std::string(121, '1'); }, version},
        {"version with a slash", [](InstanceInput& in) { in.version = "1/2"; }, version},
        {"memory 511", [](InstanceInput& in) { in.memory_mb = 511; }, memory},
        {"memory 512", [](InstanceInput& in) { in.memory_mb = 512; }, ""},
        {"memory 65536", [](InstanceInput& in) { in.memory_mb = 65536; }, ""},
        {"memory 65537", [](InstanceInput& in) { in.memory_mb = 65537; }, memory},
    };
    for (const auto& c : cases) {
        auto in = valid();
        c.change(in);
        EXPECT_EQ(refusal(in), c.expected) << c.what;
    }
}

TEST(InstanceInput, JvmArgumentsThatSetMemoryClassPathOrAgentsAreRefused) {
    for (const char* arg : {"-Xmx4G", "-Xms1G", "", "x", "-cp", "-classpath", "--class-path=a", "-jar",
                            "-javaagent:x.jar", "-agentlib:jdwp", "-agentpath:/x", "-Djava.library.path=/x",
                            "-Da=b\nc", "-Da=b\rc"})
        EXPECT_FALSE(check_jvm_argument({"-XX:+UseG1GC", arg})) << arg;
    EXPECT_FALSE(check_jvm_argument({std::string("-Da\0b", 4)}));
    EXPECT_TRUE(check_jvm_argument({}));
    EXPECT_TRUE(check_jvm_argument({"-XX:+UseG1GC", "-cpx", "-jarx", "-Dfoo=bar"}));
    EXPECT_EQ(check_jvm_argument({"-jar"}).error().message, sentence::bad_jvm_argument);
}
