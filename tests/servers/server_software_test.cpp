// The launch plan of each server kind, with the official services as loopback fakes: the exact
// files, arguments and Java release, and the refusals of a build that no longer checks out.
#include "servers/software/server_software.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_https.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "servers/custom_jar/server_jar_entry.hpp"
#include "servers/service_answers.hpp"
#include "servers/software_builds.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// No server with this id is created in a store; the tests hand the record straight to the plan,
// and the id only decides the server's folder.
constexpr auto kId = "0b6f1c2e-7d4a-4f3b-9a61-2c5e8d9f0a17";
// Forty and sixty-four hex digits are the lengths of a SHA-1 and a SHA-256. The plan only passes
// these on, so no file has to match them.
const std::string kSha1(40, 'b');
const std::string kSha256(64, 'c');
const std::string kGameJarUrl =
    "https://piston-data.mojang.com/v1/objects/" + kSha1 + "/server.jar";
constexpr auto kKnot = "net.fabricmc.loader.impl.launch.knot.KnotServer";

// Holds the parts of the game's version document that the tests need. Passing nullopt leaves out
// javaVersion, as a document without a Java release would.
json version_document(std::optional<std::uint32_t> java = 17) {
    json document = {
        {"downloads", {{"server", {{"url", kGameJarUrl}, {"sha1", kSha1}, {"size", 4321}}}}}};
    if (java) document["javaVersion"] = {{"majorVersion", *java}};
    return document;
}

// A build of nullopt means that none is stored, which is not the same as an empty string: vanilla
// accepts the first and refuses the second.
servers::LocalServer record(std::string software, std::optional<std::string> build,
                            std::string version = "1.19.4") {
    servers::LocalServer server;
    server.id = kId;
    server.software = std::move(software);
    server.software_version = std::move(build);
    server.version = std::move(version);
    return server;
}

json paper_build(std::uint64_t id, std::string channel = "STABLE",
                 const std::string& version = "1.19.4") {
    // The size is derived from the id, so build 123 has 2123 bytes. A plan that picked the wrong
    // build would show it in the size.
    return vt::paper_build_answer(id, version, channel, kSha256, 2000 + id);
}

json fabric_library(const std::string& name) {
    // The address is only the root of the repository; the path of the file has to be derived from
    // the name.
    return {{"name", name}, {"url", "https://maven.fabricmc.net/"}, {"sha1", kSha1}, {"size", 100}};
}

// Each test sets the answers of the fake services, then asks for a plan or a refusal of a record.
// The client sends its requests to the fake, which also counts them, so a test can show that a
// refusal came before any request.
struct Plans : ::testing::Test {
    fakes::FakeHttps fake;
    vt::TempDir dir;
    storage::StoragePaths paths{dir / "root", {}};
    // Must stay below fake, because members are initialised in the order of their declaration and
    // this one takes its options from it.
    platform::HttpClientPtr client = *platform::HttpClient::create(
        {[](std::string_view) { return true; }, 4}, fake.client_options());

    // Unless a test passes its own document, the game asks for Java 17.
    Result<servers::ServerLaunchPlan> plan(const servers::LocalServer& server,
                                           const json& document = version_document()) {
        return servers::prepare_server_software({*client, paths}, server, document);
    }
    std::string refusal(const servers::LocalServer& server,
                        const json& document = version_document()) {
        // If a plan is made where a refusal was expected, the failure is recorded and an empty
        // string returned, so there is no access to an error that does not exist.
        auto made = plan(server, document);
        EXPECT_FALSE(made) << server.software;
        return made ? std::string() : made.error().message;
    }
    fs::path in_server(const std::string& name) const {
        // An empty name gives the server's folder itself, which the custom JAR test uses.
        return paths.data_root / "servers" / kId / name;
    }
};

void expect_file(const downloads::DownloadItem& item, const std::string& url, const fs::path& path,
                 std::uint64_t size, downloads::ChecksumKind kind, const std::string& hex) {
    EXPECT_EQ(item.url, url);
    EXPECT_EQ(item.path, path);
    EXPECT_EQ(item.size, size);
    EXPECT_EQ(item.checksum.kind, kind);
    EXPECT_EQ(item.checksum.hex, hex);
}

TEST_F(Plans, Vanilla) {
    auto made = plan(record("vanilla", std::nullopt));
    ASSERT_TRUE(made) << made.error().message;
    ASSERT_EQ(made->files.size(), 1u);
    // Address, checksum and size come straight from the version document; only the path is chosen
    // by the plan.
    expect_file(made->files[0], kGameJarUrl, in_server("server.jar"), 4321,
                downloads::ChecksumKind::sha1, kSha1);
    EXPECT_EQ(made->arguments, (std::vector<std::string>{"-jar", "server.jar", "nogui"}));
    EXPECT_EQ(made->java_major, 17u);
    // A document without a Java release falls back to 8.
    EXPECT_EQ(plan(record("vanilla", std::nullopt), version_document(std::nullopt))->java_major,
              8u);

    const std::string stored = "저장된 서버 종류나 빌드를 확인해 주세요.";
    // Any stored build is refused for vanilla, even an empty one. The kinds are matched exactly,
    // so "Paper" with a capital is as unknown as spigot.
    EXPECT_EQ(refusal(record("vanilla", "")), stored);
    EXPECT_EQ(refusal(record("vanilla", "1")), stored);
    EXPECT_EQ(refusal(record("spigot", std::nullopt)), stored);
    EXPECT_EQ(refusal(record("Paper", "1")), stored);
    EXPECT_EQ(refusal(record("vanilla", std::nullopt), json::object()), "파일 URL 누락");
    // Neither the vanilla plans nor these refusals ask any service.
    EXPECT_TRUE(fake.all_requests().empty());
}

TEST_F(Plans, PaperConfirmsTheStableBuild) {
    const std::string list = "https://fill.papermc.io/v3/projects/paper/versions/1.19.4/builds";
    // The wanted build stands beside a newer beta and an older stable one, so taking the first,
    // the newest or the last would not do in general.
    fake.serve(list,
               json::array({paper_build(123), paper_build(130, "BETA"), paper_build(99)}).dump());
    // The stored text is read as a number, so the plus sign is accepted and does not show up in
    // the file name below.
    auto made = plan(record("paper", "+123"));
    ASSERT_TRUE(made) << made.error().message;
    ASSERT_EQ(made->files.size(), 1u);
    // The address contains the build's own checksum, and the size of 2123 belongs to build 123.
    expect_file(made->files[0],
                "https://fill-data.papermc.io/v1/objects/" + kSha256 + "/paper-1.19.4-123.jar",
                in_server("paper-1.19.4-123.jar"), 2123, downloads::ChecksumKind::sha256, kSha256);
    EXPECT_EQ(made->arguments,
              (std::vector<std::string>{"-jar", "paper-1.19.4-123.jar", "--nogui"}));
    EXPECT_EQ(made->java_major, 17u);

    // Build 130 is in the list, but as a beta it is treated as if it were not.
    EXPECT_EQ(refusal(record("paper", "130")),
              "선택한 Paper 안정 빌드를 현재 공식 목록에서 확인할 수 없습니다. 서버 설정과 배포 "
              "상태를 확인해 "
              "주세요.");
    // The count is taken here so that the check below proves that the next four refusals never
    // reach the service: no build, a build that is not a number, a version whose Java release is
    // not known and a malformed version.
    const std::size_t asked = fake.request_count(list);
    EXPECT_EQ(refusal(record("paper", std::nullopt)), "Paper 빌드를 선택해 주세요.");
    EXPECT_EQ(refusal(record("paper", "12a")), "invalid digit found in string");
    EXPECT_EQ(refusal(record("paper", "1", "1.16.4")),
              "이 Paper 버전의 Java 요구사항은 아직 지원하지 않습니다. 1.16.5~1.21.11 또는 26.1 "
              "이후의 확인된 버전을 "
              "선택해 주세요.");
    EXPECT_EQ(refusal(record("paper", "1", "1.19 4")), "Minecraft 버전을 확인해 주세요.");
    EXPECT_EQ(fake.request_count(list), asked);

    // A 404 for the list has its own message, apart from a list that lacks the build.
    fake.serve(list, "[]", {.status = 404});
    EXPECT_EQ(refusal(record("paper", "123")),
              "이 Minecraft 버전의 공식 Paper 빌드를 찾을 수 없습니다.");
    // The Java release comes from the table, not from the version document.
    fake.serve("https://fill.papermc.io/v3/projects/paper/versions/1.20.1/builds",
               json::array({paper_build(5, "STABLE", "1.20.1")}).dump());
    // The document passed here still says 17, so the 21 cannot come from it.
    EXPECT_EQ(plan(record("paper", "5", "1.20.1"))->java_major, 21u);
}

TEST_F(Plans, PurpurChecksTheBuildDocumentAndTheAnnouncedSize) {
    const std::string build = "https://api.purpurmc.org/v2/purpur/1.19.4/5";
    const std::string download = build + "/download";
    // The build number is a string in this answer, and the MD5 is in capitals while the plan is
    // expected to hold it in lower case.
    fake.serve(build, json({{"project", "purpur"},
                            {"version", "1.19.4"},
                            {"build", "5"},
                            {"result", "SUCCESS"},
                            {"md5", std::string(32, 'D')}})
                          .dump());
    // The build document has no size, so the plan takes it from the headers of the download
    // address. Without a length the fake answers in chunks, which leaves the size unknown. The
    // lambda copies length because the fake keeps it beyond this call.
    const auto announce = [&](std::optional<std::string> length) {
        fake.handle(download, [length](const fakes::FakeRequest&) {
            if (!length) return fakes::FakeReply{.chunked = true};
            return fakes::FakeReply{.headers = {{"Content-Length", *length}}};
        });
    };
    // 512 x 1024 x 1024 bytes, the largest size accepted; one byte more is refused below.
    announce("536870912");
    auto made = plan(record("purpur", "5"));
    ASSERT_TRUE(made) << made.error().message;
    ASSERT_EQ(made->files.size(), 1u);
    expect_file(made->files[0], download, in_server("purpur-1.19.4-5.jar"), 536870912,
                downloads::ChecksumKind::md5, std::string(32, 'd'));
    EXPECT_EQ(made->arguments,
              (std::vector<std::string>{"-jar", "purpur-1.19.4-5.jar", "--nogui"}));
    EXPECT_EQ(made->java_major, 17u);
    ASSERT_EQ(fake.requests(download).size(), 1u);
    // HEAD asks for the headers alone, so the JAR is not fetched just to learn its size.
    EXPECT_EQ(fake.requests(download)[0].method, "HEAD");

    struct Case {
        std::optional<std::string> length;
        std::string error;
    };
    // One byte over the limit, an empty file and no length at all. The last has its own message,
    // so an unknown size is not taken for zero.
    const std::vector<Case> sizes = {
        {"536870913", "Purpur 파일 크기 오류"},
        {"0", "Purpur 파일 크기 오류"},
        {std::nullopt, "Purpur 파일 크기 누락"},
    };
    for (const Case& c : sizes) {
        announce(c.length);
        EXPECT_EQ(refusal(record("purpur", "5")), c.error) << c.length.value_or("none");
    }

    const std::size_t asked = fake.request_count(build);
    // Stricter than Paper, where "+123" passes: only the plain form of a number above zero is
    // accepted.
    for (const char* text : {"+5", "05", "0"})
        EXPECT_EQ(refusal(record("purpur", text)), "Purpur 빌드 번호 오류");
    EXPECT_EQ(refusal(record("purpur", std::nullopt)), "Purpur 빌드를 선택해 주세요.");
    // None of the four texts and missing builds above led to a request for the build document.
    EXPECT_EQ(fake.request_count(build), asked);

    // The names and the number still match, so the result alone has to rule the build out.
    fake.serve(
        build,
        json({{"project", "purpur"}, {"version", "1.19.4"}, {"build", "5"}, {"result", "FAILURE"}})
            .dump());
    EXPECT_EQ(refusal(record("purpur", "5")),
              "선택한 Purpur 빌드를 공식 응답에서 확인할 수 없습니다.");
    // One blank over the limit. The size is judged before the content, or the blanks would give a
    // different message.
    fake.serve(build, std::string(servers::kPurpurListLimit + 1, ' '));
    EXPECT_EQ(refusal(record("purpur", "5")), "Purpur 응답이 너무 큽니다.");
}

// Adds the two documents that a Fabric plan reads: the loader's data with its lowest Java release,
// and the server profile with the libraries.
struct FabricPlans : Plans {
    const std::string meta = "https://meta.fabricmc.net/v2/versions/loader/1.19.4/0.16.10";
    // A member and not a constant, so that a test can change one library and serve the result.
    json profile = {{"id", "fabric-loader-0.16.10-1.19.4"},
                    {"inheritsFrom", "1.19.4"},
                    {"mainClass", kKnot},
                    {"libraries",
                     {fabric_library("net.fabricmc:intermediary:1.19.4"),
                      fabric_library("net.fabricmc:fabric-loader:0.16.10")}}};

    // The profile is written out at the moment of the call, so a later change to it takes effect
    // only after serving again.
    void serve(std::uint32_t min_java) {
        fake.serve(meta,
                   json({{"loader", {{"version", "0.16.10"}, {"stable", true}}},
                         {"intermediary", {{"version", "1.19.4"}}},
                         {"launcherMeta",
                          {{"mainClass", {{"server", kKnot}}}, {"min_java_version", min_java}}}})
                       .dump());
        fake.serve(meta + "/server/json", profile.dump());
    }
};

TEST_F(FabricPlans, ClassPathEndsWithTheGameServerJar) {
    // The loader asks for Java 8 and the game for 17; the plan has to take the higher one.
    serve(8);
    auto made = plan(record("fabric", "0.16.10"));
    ASSERT_TRUE(made) << made.error().message;
    // The folders follow from the library's name: net.fabricmc:intermediary:1.19.4 becomes
    // net/fabricmc/intermediary/1.19.4/intermediary-1.19.4.jar. They lie under the data root and
    // not in the server's folder.
    const fs::path libraries = paths.data_root / "libraries" / "net" / "fabricmc";
    const fs::path intermediary = libraries / "intermediary" / "1.19.4" / "intermediary-1.19.4.jar";
    const fs::path loader = libraries / "fabric-loader" / "0.16.10" / "fabric-loader-0.16.10.jar";
    const fs::path game = in_server("fabric-vanilla-1.19.4.jar");
    ASSERT_EQ(made->files.size(), 3u);
    // The address is the repository root followed by the same path as on disk.
    expect_file(
        made->files[0],
        "https://maven.fabricmc.net/net/fabricmc/intermediary/1.19.4/intermediary-1.19.4.jar",
        intermediary, 100, downloads::ChecksumKind::sha1, kSha1);
    EXPECT_EQ(made->files[1].path, loader);
    // The game's own JAR comes from the version document, as for vanilla, but gets a name of its
    // own in the server's folder.
    expect_file(made->files[2], kGameJarUrl, game, 4321, downloads::ChecksumKind::sha1, kSha1);
    // The class path lists the libraries in the profile's order and then the game's JAR, parted by
    // colons. The same JAR is named in the property as well, and the main class comes from the
    // profile.
    EXPECT_EQ(
        made->arguments,
        (std::vector<std::string>{
            "-Dfabric.gameJarPath=" + game.string(), "-cp",
            intermediary.string() + ":" + loader.string() + ":" + game.string(), kKnot, "nogui"}));
    EXPECT_EQ(made->java_major, 17u);

    // The loader's own Java floor wins over the game's when it is higher.
    serve(21);
    EXPECT_EQ(plan(record("fabric", "0.16.10"))->java_major, 21u);
}

TEST_F(FabricPlans, Refusals) {
    serve(17);
    EXPECT_EQ(refusal(record("fabric", std::nullopt)), "Fabric Loader를 선택해 주세요.");
    // No answer is set up for this loader version, so the message has to come from the version
    // alone.
    EXPECT_EQ(refusal(record("fabric", "0.11.7")),
              "Fabric Loader 0.12.0 이후의 정식 버전을 선택해 주세요.");
    // Both Fabric documents are fine here; what is missing is the game's JAR in the version
    // document.
    EXPECT_EQ(refusal(record("fabric", "0.16.10"), json::object()), "파일 URL 누락");

    // Entry 1 is the loader. A size just over the limit and a size of zero give the same refusal.
    profile["libraries"][1]["size"] = servers::kFabricLibraryLimit + 1;
    serve(17);
    EXPECT_EQ(refusal(record("fabric", "0.16.10")), "Fabric 라이브러리 크기 오류");
    profile["libraries"][1]["size"] = 0;
    serve(17);
    EXPECT_EQ(refusal(record("fabric", "0.16.10")), "Fabric 라이브러리 크기 오류");

    // Exactly the limit is read; one byte more is refused.
    profile["libraries"][1]["size"] = 100;
    // Blanks after the document are valid JSON, so the padding changes the length of the answer
    // and nothing in its content.
    fake.serve(
        meta + "/server/json",
        profile.dump() + std::string(servers::kFabricServerListLimit - profile.dump().size(), ' '));
    EXPECT_TRUE(plan(record("fabric", "0.16.10")));
    fake.serve(meta + "/server/json",
               profile.dump() +
                   std::string(servers::kFabricServerListLimit - profile.dump().size() + 1, ' '));
    EXPECT_EQ(refusal(record("fabric", "0.16.10")), "Fabric 응답 크기 초과");
}

TEST_F(Plans, CustomCopiesTheSharedStoredJarIntoTheServer) {
    const std::string jar = "stand-in server jar bytes";
    // This checksum has to be the real one, since the plan copies the file and checks the copy
    // against it.
    const std::string sha256 = platform::digest_hex(platform::HashKind::sha256, jar);
    const fs::path store = paths.data_root / "server-jars";
    ASSERT_TRUE(platform::create_folders(store));
    ASSERT_TRUE(platform::create_folders(in_server("")));
    ASSERT_TRUE(platform::write_whole_file(store / (sha256 + ".jar"), jar));
    // The JAR is stored under its checksum and the entry under its own id, which here is the
    // checksum with "-17" added. Several entries can therefore share one JAR.
    const servers::custom_jar::Entry entry{
        sha256 + "-17", "server.jar", sha256, jar.size(), "a.B", 8, 17};
    std::string text;
    record::write(entry, text);
    ASSERT_TRUE(platform::write_whole_file(store / (entry.id + ".json"), text));

    const fs::path copy = in_server("custom-" + sha256 + ".jar");
    // The record's build is the id of the entry, and the Java release of 21 comes from the version
    // document.
    auto made = plan(record("custom", entry.id), version_document(21));
    ASSERT_TRUE(made) << made.error().message;
    ASSERT_EQ(made->files.size(), 1u);
    // The address is empty because there is nothing to download: the plan itself has put the copy
    // in place, as the read below shows.
    expect_file(made->files[0], "", copy, jar.size(), downloads::ChecksumKind::sha256, sha256);
    EXPECT_EQ(made->arguments,
              (std::vector<std::string>{"-jar", "custom-" + sha256 + ".jar", "nogui"}));
    EXPECT_EQ(made->java_major, 21u);
    EXPECT_EQ(*platform::read_whole_file(copy, 1024, "too large"), jar);

    // A copy edited by hand is kept and stops the start; once gone it is made again.
    ASSERT_TRUE(platform::write_whole_file(copy, "edited"));
    // The copy no longer matches the checksum in its name. The plan stops and does not replace it,
    // because the change may be wanted.
    EXPECT_EQ(refusal(record("custom", entry.id)),
              "서버에 복사한 JAR이 변경되었습니다. 원본을 보존했습니다.");
    EXPECT_EQ(*platform::read_whole_file(copy, 1024, "too large"), "edited");
    fs::remove(copy);
    // The store still has the right JAR, so a missing copy is simply made again.
    EXPECT_TRUE(plan(record("custom", entry.id)));

    // The store's JAR changed: by size nothing is copied; by content the copy is checked and
    // removed.
    fs::remove(copy);
    // One byte longer than the entry says, which is noticed before any copying.
    ASSERT_TRUE(platform::write_whole_file(store / (sha256 + ".jar"), jar + "!"));
    EXPECT_EQ(refusal(record("custom", entry.id)), "가져온 서버 JAR 크기가 변경되었습니다.");
    std::string other = jar;
    // Changes one letter and keeps the length, so the size check passes and only the checksum can
    // tell.
    other[0] = 'S';
    ASSERT_TRUE(platform::write_whole_file(store / (sha256 + ".jar"), other));
    EXPECT_EQ(refusal(record("custom", entry.id)),
              "가져온 서버 JAR이 없거나 변경되었습니다. 다시 가져와 주세요.");
    // The copy that failed its check was removed, so no bad JAR is left in the server's folder for
    // a later start.
    EXPECT_TRUE(fs::is_empty(in_server("")));
    EXPECT_EQ(refusal(record("custom", std::nullopt)), "서버 JAR 등록 누락");
}

}  // namespace
