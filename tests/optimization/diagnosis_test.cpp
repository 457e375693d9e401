// The rules of the optimization diagnosis: the memory cap and the profiles it bounds, the Java
// base and the mod addition, the disk of the game folder, the shader sentence and the Java a
// version document requires.
#include "optimization/diagnosis.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace varuno;
using namespace varuno::optimization;

namespace {

std::vector<std::optional<std::uint32_t>> profile_memory(std::optional<std::uint32_t> cap,
                                                         std::optional<std::uint32_t> java,
                                                         std::size_t mods) {
    std::vector<std::optional<std::uint32_t>> out;
    for (const auto& p :
         build_graphics_profiles(cap, java_base_mb(java), mod_addition_mb(mods), 2048, {}))
        out.push_back(p.memory_mb);
    return out;
}

TEST(Diagnosis, TheSafeMemoryCap) {
    struct Case {
        std::uint64_t total, available;
        std::optional<std::uint32_t> cap;
    } cases[] = {
        {16384, 10000, 8192},        {6000, 5000, 2816},         {131072, 100000, 32768},
        {16000, 1400, std::nullopt}, {8000, 9000, std::nullopt}, {0, 0, std::nullopt},
        {4096, 1535, std::nullopt},  {4096, 1536, 512},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_memory_cap(c.total, c.available), c.cap) << c.total << " " << c.available;
}

TEST(Diagnosis, ProfilesAreHeldAtTheCap) {
    EXPECT_EQ(profile_memory(8192, 21, 45),
              (std::vector<std::optional<std::uint32_t>>{5120, 5632, 6144}));
    EXPECT_EQ(profile_memory(2816, 17, 101)[2], 2816u);
    EXPECT_EQ(profile_memory(std::nullopt, 17, 0), (std::vector<std::optional<std::uint32_t>>{
                                                       std::nullopt, std::nullopt, std::nullopt}));
    for (const auto& p : build_graphics_profiles(std::nullopt, 2048, 0, 2048, {}))
        EXPECT_TRUE(p.changes.empty());
}

TEST(Diagnosis, JavaBaseAndModAddition) {
    EXPECT_EQ(java_base_mb(16), 2048u);
    EXPECT_EQ(java_base_mb(17), 3072u);
    EXPECT_EQ(java_base_mb(std::nullopt), 2048u);
    const std::pair<std::size_t, std::uint32_t> additions[] = {
        {0, 0}, {1, 1024}, {30, 1024}, {31, 2048}, {100, 2048}, {101, 4096}};
    for (auto [mods, mb] : additions) EXPECT_EQ(mod_addition_mb(mods), mb) << mods;
}

TEST(Diagnosis, TheDiskIsTheLongestWholeMountPointOfTheSameSize) {
    using platform::DiskKind;
    const std::map<std::filesystem::path, std::uint64_t> sizes = {
        {"/", 100}, {"/home", 200}, {"/home/al", 300}};
    std::vector<std::filesystem::path> asked;
    const MountSize size_of =
        [&](const std::filesystem::path& point) -> std::optional<std::uint64_t> {
        asked.push_back(point);
        auto it = sizes.find(point);
        if (it == sizes.end()) return std::nullopt;
        return it->second;
    };
    const std::vector<platform::MountedDisk> disks = {
        {"/", DiskKind::hdd},
        {"/home", DiskKind::ssd},
        {"/home/al", DiskKind::hdd},   // "/home/alice" is not under it
        {"/home", DiskKind::unknown},  // the later of equal points wins
    };
    EXPECT_EQ(disk_kind_for(disks, "/home/alice/game", 200, size_of), "확인 필요");
    auto first_home = std::vector(disks.begin(), disks.begin() + 3);
    asked.clear();
    EXPECT_EQ(disk_kind_for(first_home, "/home/alice/game", 200, size_of), "SSD");
    EXPECT_EQ(asked, std::vector<std::filesystem::path>{"/home"});  // only the chosen disk
    EXPECT_EQ(disk_kind_for(first_home, "/home/al/game", 300, size_of), "HDD");
    EXPECT_EQ(disk_kind_for(first_home, "/srv/game", 100, size_of), "HDD");
    EXPECT_EQ(disk_kind_for(first_home, "/srv/game", 150, size_of), "확인 필요");  // another volume
    EXPECT_EQ(disk_kind_for({}, "/srv/game", 150, size_of), "확인 필요");
}

TEST(Diagnosis, TheShaderSentence) {
    const std::string unknown =
        "선택된 셰이더를 확인하지 못했습니다. 셰이더팩 파일 존재만으로 사용 중이라 판단하지 "
        "않습니다.";
    struct Case {
        std::optional<std::string> text;
        std::string shader;
    } cases[] = {
        {std::nullopt, unknown},
        {"enableShaders=false\n", "Iris 설정: 셰이더 꺼짐 (실제 실행 확인 전)"},
        {"enableShaders= false\n", unknown},
        {"shaderPack=Complementary.zip\nenableShaders=true\nshaderPack=second\n",
         "Iris 설정: Complementary.zip (실제 실행 확인 전)"},
        {"enableShaders=true\nshaderPack=   \n", unknown},
        {"enableShaders=true\nshaderPack=" + std::string(200, 'x'),
         "Iris 설정: " + std::string(160, 'x') + " (실제 실행 확인 전)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shader_state(c.text), c.shader) << c.text.value_or("none");
}

TEST(Diagnosis, RequiredJavaComesOnlyFromTheVersionsOwnDocument) {
    EXPECT_EQ(required_java_of(R"({"id":"1.20.1","javaVersion":{"majorVersion":17}})", "1.20.1"),
              17u);
    EXPECT_EQ(required_java_of(R"({"id":"1.20.2","javaVersion":{"majorVersion":17}})", "1.20.1"),
              std::nullopt);
    EXPECT_EQ(required_java_of(R"({"id":"1.20.1","javaVersion":{"majorVersion":-1}})", "1.20.1"),
              std::nullopt);
    EXPECT_EQ(
        required_java_of(R"({"id":"1.20.1","javaVersion":{"majorVersion":4294967296}})", "1.20.1"),
        std::nullopt);
    EXPECT_EQ(required_java_of(R"({"id":"1.20.1"})", "1.20.1"), std::nullopt);
    EXPECT_EQ(required_java_of("not json", "1.20.1"), std::nullopt);
}

}  // namespace
