// The build a server's service confirmed at the install, kept for a start without that service:
// it serves only the server it was made for, and only whole.
#include "servers/software_choice.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;

namespace {

servers::LocalServer paper_server() {
    servers::LocalServer server;
    server.software = "paper";
    server.version = "1.21.1";
    server.software_version = "77";
    return server;
}

servers::SoftwareChoice paper_choice() {
    servers::SoftwareChoice choice;
    choice.software = "paper";
    choice.version = "1.21.1";
    choice.build = "77";
    choice.jar = {"paper-1.21.1-77.jar", "https://fill-data.papermc.io/v1/objects/ab/paper.jar",
                  1024, std::string(64, 'a')};
    return choice;
}

}  // namespace

TEST(SoftwareChoice, ServesOnlyTheServerItWasMadeForAndOnlyWhole) {
    const std::filesystem::path name(servers::kSoftwareChoiceName);
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder, servers::LocalServer&)> change;
        bool serves;
    };
    const Case cases[] = {
        {"as stored", [](auto&, auto&) {}, true},
        {"another build chosen since", [](auto&, auto& s) { s.software_version = "78"; }, false},
        {"another game version", [](auto&, auto& s) { s.version = "1.21.2"; }, false},
        {"another kind", [](auto&, auto& s) { s.software = "purpur"; }, false},
        {"its bytes changed",
         [&](auto& folder, auto&) {
             vt::write_file(folder / name, vt::read_file(folder / name).replace(0, 1, " "));
         },
         false},
        {"its checksum gone",
         [&](auto& folder, auto&) {
             std::filesystem::remove(folder / (name.native() + ".sha256"));
         },
         false},
        {"never stored", [&](auto& folder, auto&) { std::filesystem::remove(folder / name); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::TempDir dir;
        ASSERT_TRUE(servers::store_software_choice(dir.path(), paper_choice()));
        servers::LocalServer server = paper_server();
        c.change(dir.path(), server);
        auto loaded = servers::load_software_choice(dir.path(), server);
        ASSERT_EQ(loaded.has_value(), c.serves);
        if (c.serves) {
            EXPECT_EQ(loaded->jar, paper_choice().jar);
        }
    }
}
