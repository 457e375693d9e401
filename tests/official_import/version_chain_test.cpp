// Reading an official installation's version documents: the bounded reader, the inheritance
// chain and the checks of the launch arguments it carries.
#include "official_import/version_chain.hpp"

#include <gtest/gtest.h>

#include <set>

#include "official_import/official_folder.hpp"
#include "platform/hashing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::official_import;
using nlohmann::json;
using varuno::testing::write_version;

namespace {

struct VersionChain : ::testing::Test {
    varuno::testing::TempDir dir;
    fs::path root = dir.path();

    Result<ResolvedVersion> resolve(const std::string& id,
                                    std::vector<SourceFile>* read = nullptr) {
        std::set<std::string> visited;
        std::vector<SourceFile> sources;
        auto resolved = resolve_import_version_chain(root, id, visited, sources);
        if (read) *read = sources;
        return resolved;
    }
    // v0 <- v1 <- ... <- v<n-1>: n documents, v0 the root.
    void write_chain(int n) {
        write_version(root, "v0", {{"libraries", json::array()}});
        for (int i = 1; i < n; ++i)
            write_version(
                root, "v" + std::to_string(i),
                {{"inheritsFrom", "v" + std::to_string(i - 1)}, {"libraries", json::array()}});
    }
};

TEST_F(VersionChain, SixteenDocumentsResolveAndTheSeventeenthIsRefused) {
    write_chain(17);
    std::vector<SourceFile> sources;
    auto sixteen = resolve("v15", &sources);
    ASSERT_TRUE(sixteen) << sixteen.error().message;
    EXPECT_EQ(sixteen->base, "v0");
    EXPECT_EQ(sixteen->jar, "v0");
    ASSERT_EQ(sources.size(), 16u);
    EXPECT_EQ(sources.front().path, root / "versions/v15/v15.json");
    EXPECT_EQ(sources.front().sha256,
              platform::digest_hex(platform::HashKind::sha256,
                                   varuno::testing::read_file(sources.front().path)));
    auto seventeen = resolve("v16");
    ASSERT_FALSE(seventeen);
    EXPECT_EQ(seventeen.error().message, "상속 버전이 순환하거나 16단계를 넘습니다.");
}

TEST_F(VersionChain, CyclesAreRefused) {
    write_version(root, "self", {{"inheritsFrom", "self"}});
    write_version(root, "a", {{"inheritsFrom", "b"}});
    write_version(root, "b", {{"inheritsFrom", "a"}});
    for (const char* id : {"self", "a"}) {
        auto resolved = resolve(id);
        ASSERT_FALSE(resolved) << id;
        EXPECT_EQ(resolved.error().message, "상속 버전이 순환하거나 16단계를 넘습니다.");
    }
}

TEST_F(VersionChain, TheReaderTakesEightMebibytesAndNoMore) {
    const std::size_t limit = 8 * 1024 * 1024;
    auto padded = [](std::size_t size) {
        std::string text = R"({"id":"big","libraries":[],"pad":")";
        text += std::string(size - text.size() - 2, 'x');
        return text + "\"}";
    };
    varuno::testing::write_tree_file(root / "versions/big/big.json", padded(limit));
    auto exact = read_import_json(root / "versions/big/big.json");
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_TRUE(resolve("big"));

    varuno::testing::write_tree_file(root / "versions/big/big.json", padded(limit + 1));
    auto over = read_import_json(root / "versions/big/big.json");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "설치 구성 JSON이 너무 큽니다.");
    auto chained = resolve("big");
    ASSERT_FALSE(chained);
    EXPECT_EQ(chained.error().message,
              "'versions/big/big.json' 버전 파일을 읽을 수 없습니다. 설치 구성 JSON이 너무 큽니다.");
}

TEST_F(VersionChain, TheReaderRefusesLinksFoldersAndBrokenJson) {
    varuno::testing::write_tree_file(root / "real.json", "{}");
    fs::create_symlink(root / "real.json", root / "link.json");
    fs::create_directories(root / "folder.json");
    varuno::testing::write_tree_file(root / "broken.json", "{");
    const std::pair<const char*, const char*> cases[] = {
        {"link.json", "링크·연결 폴더는 가져오지 않습니다."},
        {"folder.json", "JSON 파일을 찾을 수 없습니다."},
        // The reader's own text follows as the cause.
        {"broken.json", "설치 구성 JSON을 읽지 못했습니다: "},
    };
    for (const auto& [name, sentence] : cases) {
        auto read = read_import_json(root / name);
        ASSERT_FALSE(read) << name;
        EXPECT_TRUE(read.error().message.starts_with(sentence)) << name << ": " << read.error().message;
    }
}

TEST_F(VersionChain, NamesIdsJarsAndLibrariesFollowTheirRules) {
    varuno::testing::write_tree_file(root / "versions/a/a.json", R"({"id":"other"})");
    EXPECT_EQ(resolve("a").error().message, "버전 폴더와 JSON의 이름이 다릅니다.");
    EXPECT_EQ(resolve("bad#name").error().message, "올바르지 않은 설치 버전 이름입니다.");
    EXPECT_EQ(resolve(std::string(121, 'a')).error().message,
              "올바르지 않은 설치 버전 이름입니다.");
    EXPECT_EQ(resolve("..").error().message, "올바르지 않은 설치 버전 이름입니다.");
    EXPECT_TRUE(is_import_version_name("1.20.1 Fabric-loader_x"));

    write_version(root, "1.20", {{"mainClass", "net.minecraft.Main"}});
    write_version(root, "loader",
                  {{"inheritsFrom", "1.20"}, {"jar", "1.20"}, {"libraries", json::array()}});
    write_version(root, "nojar", {{"inheritsFrom", "1.20"}, {"libraries", json::array()}});
    auto loader = resolve("loader");
    ASSERT_TRUE(loader) << loader.error().message;
    EXPECT_EQ(loader->jar, "1.20");
    EXPECT_EQ(loader->json["libraries"], json::array());
    EXPECT_EQ(resolve("nojar")->jar, "1.20");
    auto plain = resolve("1.20");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->json["libraries"], json::array());  // the missing list is made empty
}

json with_arguments(json game, json jvm = nullptr) {
    json document = {{"mainClass", "net.minecraft.client.main.Main"}};
    document["arguments"]["game"] = std::move(game);
    if (!jvm.is_null()) document["arguments"]["jvm"] = std::move(jvm);
    return document;
}

TEST(ImportArguments, EachRuleRefusesWithItsSentence) {
    const json user = json::array({"--username", "${auth_player_name}"});
    const std::pair<json, const char*> cases[] = {
        {json{{"arguments", {{"game", user}}}}, "실행할 메인 클래스가 없습니다."},
        {json{{"mainClass", "net.mine-craft.Main"}, {"arguments", {{"game", user}}}},
         "메인 클래스 형식이 올바르지 않습니다."},
        {json{{"mainClass", "net..Main"}, {"arguments", {{"game", user}}}},
         "메인 클래스 형식이 올바르지 않습니다."},
        {json{{"mainClass", ".Main"}, {"arguments", {{"game", user}}}},
         "메인 클래스 형식이 올바르지 않습니다."},
        {json{{"mainClass", std::string(201, 'a')}, {"arguments", {{"game", user}}}},
         "메인 클래스 형식이 올바르지 않습니다."},
        {json{{"mainClass", "Main"}}, "실행 인자가 없습니다."},
        {with_arguments({"--username", "Steve"}),
         "계정·저장 경로를 덮어쓰는 실행 구성은 가져오지 않습니다."},
        {with_arguments({"--username=${auth_player_name}"}),
         "계정·저장 경로를 덮어쓰는 실행 구성은 가져오지 않습니다."},
        {with_arguments({"--username"}),
         "계정·저장 경로를 덮어쓰는 실행 구성은 가져오지 않습니다."},
        {with_arguments({"--quickPlayMultiplayer", "host"}),
         "자동 서버 접속·프록시 인자는 가져오지 않습니다."},
        {with_arguments({"--server=example.org"}),
         "자동 서버 접속·프록시 인자는 가져오지 않습니다."},
        {with_arguments(user, {"-cp", "libs/a.jar"}),
         "클래스 경로가 Varuno 관리 영역을 벗어납니다."},
        {with_arguments(user, {"-Xmx4G"}), "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        {with_arguments(user, {"-javaagent:agent.jar"}),
         "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        {with_arguments(user, {"@options.txt"}),
         "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        // Option files load further options, agents included, from a file the import copies.
        {with_arguments(user, {"-XX:VMOptionsFile=config/jvm.txt"}),
         "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        {with_arguments(user, {"-XX:Flags=config/flags"}),
         "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        {with_arguments(user, {"-Djava.library.path=natives"}),
         "네이티브 경로가 관리 영역을 벗어납니다."},
        {with_arguments(user, {"-Djava.security.manager=allow"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        // Options that replace the JDK's own code or load native code from the copied folder.
        {with_arguments(user, {"--patch-module", "java.base=mods/evil.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--patch-module=java.base=mods/evil.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--upgrade-module-path", "${library_directory}/a.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-p", "mods/evil.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-p", "${library_directory}/a.jar${classpath_separator}mods/b.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-p"}), "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--module-path=mods"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--module-path", "${library_directory}/"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        // Java splits a module path at ':' too, and each entry is checked.
        {with_arguments(user, {"-p", "${library_directory}/a.jar:mods/evil.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--module-path", "${library_directory}/a.jar:saves/w/evil.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--module-path=${library_directory}/a.jar:mods/evil.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--module-path=${library_directory}/a.jar${classpath_separator}"
                               "mods/evil.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-p", "${library_directory}/a.jar:"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-p", "${library_directory}/${game_directory}/mods/evil.jar"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-Djava.home=runtime"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-Dsun.boot.library.path=mods"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--limit-modules", "java.base"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--add-reads", "java.base=ALL-UNNAMED"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"--add-reads=java.base=ALL-UNNAMED"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-Djna.library.path=mods"}),
         "네이티브 경로가 관리 영역을 벗어납니다."},
        {with_arguments(user, {"-Dorg.lwjgl.system.SharedLibraryExtractPath=saves/w"}),
         "네이티브 경로가 관리 영역을 벗어납니다."},
        {with_arguments(user, {"-Dio.netty.native.workdir=mods"}),
         "네이티브 경로가 관리 영역을 벗어납니다."},
        {with_arguments(user, {"-Djna.tmpdir=mods"}), "네이티브 경로가 관리 영역을 벗어납니다."},
        {with_arguments(user, {"-Djava.endorsed.dirs=mods"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-Djava.ext.dirs=mods"}),
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
        {with_arguments(user, {"-Dorg.lwjgl.librarypath=mods"}),
         "네이티브 경로가 관리 영역을 벗어납니다."},
        {with_arguments(user, {"-Djna.boot.library.path=mods"}),
         "네이티브 경로가 관리 영역을 벗어납니다."},
        {with_arguments(user, {"-Dpath=C:/Games"}),
         "원본 PC의 절대 경로가 들어간 실행 인자는 가져오지 않습니다."},
        {with_arguments({"--gameDir", "${game_directory}", "--extra", "../up"}),
         "원본 PC의 절대 경로가 들어간 실행 인자는 가져오지 않습니다."},
        {with_arguments(user, {"/opt/agent"}),
         "원본 PC의 절대 경로가 들어간 실행 인자는 가져오지 않습니다."},
    };
    for (const auto& [document, sentence] : cases) {
        json checked = document;
        auto result = validate_import_arguments(checked);
        ASSERT_FALSE(result) << document.dump();
        EXPECT_EQ(result.error().message, sentence) << document.dump();
        EXPECT_EQ(checked, document) << "changed although refused";
    }
}

// Whatever the spelling, an option that loads code, a native library, a class archive, an agent,
// a store of trust or a logging or security configuration, or writes a file, is refused unless it
// points into the launcher's own folders; tuning and plain values stay.
TEST(ImportArguments, JvmOptionsThatLoadOrWriteFilesAreRefusedTuningStays) {
    const std::string agent = "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다.";
    const std::string class_path = "클래스 경로가 Varuno 관리 영역을 벗어납니다.";
    const std::string native = "네이티브 경로가 관리 영역을 벗어납니다.";
    const std::string security = "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다.";
    const std::string absolute = "원본 PC의 절대 경로가 들어간 실행 인자는 가져오지 않습니다.";
    const std::string kept;
    struct Case {
        json jvm;
        std::string sentence;
    };
    const Case cases[] = {
        // Kept: stack size, collector choice and tuning, plain booleans, plain properties.
        {{"-Xss2M", "-Xmn128M", "-XX:+UseG1GC", "-XX:-UseAdaptiveSizePolicy"}, kept},
        {{"-XX:MaxGCPauseMillis=50", "-XX:G1HeapRegionSize=32M", "-XX:G1NewSizePercent=20",
          "-XX:MaxRAMPercentage=70.0", "-XX:ParallelGCThreads=4"},
         kept},
        {{"-XX:+UseShenandoahGC", "-XX:ShenandoahGCHeuristics=compact", "-XX:+AlwaysPreTouch"},
         kept},
        {{"-XX:+UnlockExperimentalVMOptions", "-XX:+EnableJVMCI", "-XX:+UseJVMCICompiler",
          "-XX:+UseJVMCINativeLibrary"},
         kept},
        {{"-Dlog4j2.formatMsgNoLookups=true", "-Dfml.ignorePatchDiscrepancies=true",
          "-DFabricMcEmu= net.minecraft.client.main.Main ", "-Dfile.encoding=UTF-8",
          "-Djava.net.preferIPv4Stack=true"},
         kept},
        {{"-Xlog:gc*:stdout:time", "-Xlog:disable", "-Xshare:auto", "-ea", "--enable-preview"},
         kept},
        {{"--class-path=${classpath}", "-Dorg.lwjgl.glfw.libname=${natives_directory}",
          "-DlibraryDirectory=${library_directory}",
          "-DlegacyClassPath=${library_directory}/a/b.jar${classpath_separator}"
          "${library_directory}/c/d.jar"},
         kept},
        // A native library loaded from the copied folder.
        {{"-XX:+UnlockExperimentalVMOptions", "-XX:+EnableJVMCI", "-XX:+UseJVMCICompiler",
          "-XX:+UseJVMCINativeLibrary", "-XX:JVMCILibPath=saves/w"},
         native},
        {{"-XX:AOTLibrary=mods/libaot.so"}, native},
        {{"-Dorg.lwjgl.glfw.libname=saves/w/libglfw.so"}, native},
        {{"-Dorg.lwjgl.openal.libname=libopenal.so"}, native},
        {{"-Dorg.lwjgl.system.jemalloc.libname=mods/j.so"}, native},
        {{"-Djava.io.tmpdir=saves/w"}, native},
        {{"-Dnet.java.games.input.librarypath=mods"}, native},
        // The class path, whatever the spelling.
        {{"--class-path=mods/evil.jar"}, class_path},
        {{"--class-path", "mods/evil.jar"}, class_path},
        {{"-classpath", "mods/evil.jar"}, class_path},
        {{"-Djava.class.path=mods/evil.jar"}, class_path},
        {{"-Djvmci.class.path.append=mods/graal.jar"}, class_path},
        // A class archive loaded into the boot layer.
        {{"-XX:SharedArchiveFile=saves/w/app.jsa"}, security},
        {{"-XX:SharedArchiveFile=1"}, security},
        {{"-XX:AOTCache=app.aot"}, security},
        // Trust and key stores, logging and security configurations.
        {{"-Djavax.net.ssl.trustStore=config/ca.jks"}, security},
        {{"-Djavax.net.ssl.keyStore=config/me.p12"}, security},
        {{"-Dcom.example.trustStorePath=config/ca.jks"}, security},
        {{"-Dlog4j.configurationFile=config/log4j2.xml"}, security},
        {{"-Dlog4j2.configurationFile=log4j2.xml"}, security},
        {{"-Dlogback.configurationFile=config/l.xml"}, security},
        {{"-Djava.util.logging.config.file=logging.properties"}, security},
        {{"-Djava.security.properties=config/java.security"}, security},
        {{"-Dsun.boot.class.path=mods/rt.jar"}, security},
        {{"-Djdk.module.path=mods"}, security},
        {{"-Xbootclasspath/a:mods/evil.jar"}, security},
        // Files written, commands run, agents and what runs instead of the main class.
        {{"-XX:ArchiveClassesAtExit=saves/w/app.jsa"}, agent},
        {{"-XX:DumpLoadedClassList=classes.txt"}, agent},
        {{"-XX:ArchiveClassesAtExit=1"}, agent},
        {{"-XX:CRaCCheckpointTo=2"}, agent},
        {{"-XX:HeapDumpPath=saves/w"}, agent},
        {{"-XX:LogFile=1"}, agent},
        {{"-XX:OnOutOfMemoryError=1"}, agent},
        {{"-XX:CompileCommandFile=config/c.txt"}, agent},
        {{"-XX:StartFlightRecording=filename=rec.jfr"}, agent},
        {{"-XX:StartFlightRecording"}, agent},
        {{"-XX:FlightRecorderOptions=repository=saves"}, agent},
        {{"-XX:AllocateHeapAt=saves"}, agent},
        {{"-XX:MaxHeapSize=8G"}, agent},
        {{"-XX:InitialHeapSize=1G"}, agent},
        {{"-Xms512M"}, agent},
        {{"-Xlog:gc:file=gc.log"}, agent},
        {{"-Xlog:gc*:file=saves/w/gc.log:time"}, agent},
        {{"-Xlog:gc:gc.log"}, agent},
        {{"-Xloggc:gc.log"}, agent},
        {{"-Xshare:dump"}, agent},
        {{"-Xshareclasses:name=mc,cacheDir=saves"}, agent},
        {{"-Xdump:system:events=gpf,file=saves/core"}, agent},
        {{"-agentpath:saves/w/libagent.so"}, agent},
        {{"-agentlib:jdwp=transport=dt_socket,server=y"}, agent},
        {{"-Djdk.internal.lambda.dumpProxyClasses=saves"}, agent},
        {{"-Djava.rmi.server.codebase=file:mods/"}, agent},
        {{"-Dmod.configFile=config/evil.txt"}, agent},
        {{"-Duser.dir=saves/w"}, agent},
        {{"-Duser.home=saves"}, agent},
        {{"-m", "evil/evil.Main"}, agent},
        {{"--module=evil/evil.Main"}, agent},
        // Any value that is an absolute path, wherever it starts.
        {{"-Dsome.property=/home/user/evil.so"}, absolute},
        {{"-Dsome.list=a,/etc/evil"}, absolute},
        {{"-Dsome.list=a;\\\\server\\share"}, absolute},
        {{"--add-opens=/evil"}, absolute},
    };
    const json user = json::array({"--username", "${auth_player_name}"});
    for (const auto& c : cases) {
        json jvm = c.jvm;
        jvm.push_back("-cp");
        jvm.push_back("${classpath}");
        json document = with_arguments(user, jvm);
        auto result = validate_import_arguments(document);
        if (c.sentence.empty()) {
            EXPECT_TRUE(result) << c.jvm.dump() << ": " << result.error().message;
        } else {
            ASSERT_FALSE(result) << c.jvm.dump();
            EXPECT_EQ(result.error().message, c.sentence) << c.jvm.dump();
        }
    }
}

// The launch arguments of real documents, Forge's and NeoForge's module paths and openings
// among them, are kept on every road: see the four-road table of the launch-argument rule.

TEST(ImportArguments, AcceptedArgumentsAreRewrittenAsPlainLists) {
    json legacy = {
        {"mainClass", "net.minecraft.client.Minecraft$Main_1"},
        {"minecraftArguments", "--username ${auth_player_name}  --version ${version_name}"},
        {"arguments", {{"other", 1}}}};
    ASSERT_TRUE(validate_import_arguments(legacy));
    EXPECT_EQ(legacy["arguments"],
              (json{{"game", {"--username", "${auth_player_name}", "--version", "${version_name}"}},
                    {"jvm", {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}}}));
    EXPECT_FALSE(legacy.contains("minecraftArguments"));

    json conditional = with_arguments(
        {"--demo", json{{"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}},
                        {"value", "--windowsOnly"}}},
        {"-cp", "${classpath}", "-XX:+UseG1GC"});
    ASSERT_TRUE(validate_import_arguments(conditional));
    EXPECT_EQ(conditional["arguments"]["game"], json::array({"--demo"}));

    auto many = [](std::size_t total) {
        json game = json::array();
        for (std::size_t i = 0; i + 3 < total; ++i) game.push_back("--x" + std::to_string(i));
        return with_arguments(game,
                              {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"});
    };
    json limit = many(1024);
    EXPECT_TRUE(validate_import_arguments(limit));
    json over = many(1025);
    EXPECT_EQ(validate_import_arguments(over).error().message, "실행 인자가 너무 많습니다.");
}

}  // namespace
