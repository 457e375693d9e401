// The one launch-argument rule, through the steps of the two roads that take arguments from a
// picked or copied file: the official import's check and the custom version review's rules.
#include "minecraft/launch_arguments.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "custom_versions/custom_version_rules.hpp"
#include "official_import/version_chain.hpp"

using namespace varuno;
using nlohmann::json;

namespace {

const std::string kKept;
const std::string kAgent = "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다.";
const std::string kClassPath = "클래스 경로가 Varuno 관리 영역을 벗어납니다.";
const std::string kNative = "네이티브 경로가 관리 영역을 벗어납니다.";
const std::string kSecurity = "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다.";
const std::string kAbsolute = "원본 PC의 절대 경로가 들어간 실행 인자는 가져오지 않습니다.";
const std::string kProxy = "자동 서버 접속·프록시 인자는 가져오지 않습니다.";
const std::string kAccount = "계정·저장 경로를 덮어쓰는 실행 구성은 가져오지 않습니다.";
// The custom version's own steps before the shared rule: its twelve game flags, and the check of
// a user's JVM arguments (the heap, agents, class and library paths, a word that is no option).
const std::string kCustomFlag = "계정·저장 경로·자동 서버 접속 인자는 가져오지 않습니다.";
const std::string kCustomJvm = "지원하지 않는 JVM 옵션입니다. 메모리는 RAM 설정을 이용해 주세요.";

struct Case {
    json jvm;   // added JVM arguments
    json game;  // added game arguments
    std::string import_outcome;  // the sentence, or empty when kept
    std::string custom_outcome;  // where the custom version's own steps answer first
};

std::string import_outcome(const Case& c) {
    json game = {"--username", "${auth_player_name}"};
    for (const json& a : c.game) game.push_back(a);
    json jvm = c.jvm;
    jvm.push_back("-cp");
    jvm.push_back("${classpath}");
    json document = {{"mainClass", "net.minecraft.client.main.Main"},
                     {"arguments", {{"game", game}, {"jvm", jvm}}}};
    auto checked = official_import::validate_import_arguments(document);
    return checked ? kKept : checked.error().message;
}

std::string custom_outcome(const Case& c) {
    json document = {{"id", "My pack"}, {"inheritsFrom", "1.20.1"}};
    if (!c.jvm.empty()) document["arguments"]["jvm"] = c.jvm;
    if (!c.game.empty()) document["arguments"]["game"] = c.game;
    auto checked = custom_versions::check_custom_version_json(document);
    return checked ? kKept : checked.error().message;
}

json none = json::array();

// Every kind of option refused or kept, joined with '=' and as the next argument where it has
// both forms.
const Case kCases[] = {
    // Files written, commands run, code and libraries loaded from the copied folder.
    {{"-Xlog:gc:file=saves/w/gc.log::filecount=0"}, none, kAgent, ""},
    {{"-Xlog:gc:file=/home/u/.bashrc::filecount=0"}, none, kAbsolute, ""},
    {{"-XX:OnOutOfMemoryError=sh -c 'touch x'"}, none, kAgent, ""},
    {{"-XX:OnError=sh"}, none, kAgent, ""},
    {{"-XX:ErrorFile=hs_err.log"}, none, kAgent, ""},
    {{"-XX:ErrorFile=/tmp/hs_err.log"}, none, kAbsolute, ""},
    {{"-XX:JVMCILibPath=saves/w"}, none, kNative, ""},
    {{"-Xbootclasspath/a:mods/evil.jar"}, none, kSecurity, ""},
    {{"-XX:SharedArchiveFile=saves/w/app.jsa"}, none, kSecurity, ""},
    {{"-Djavax.net.ssl.trustStore=config/ca.jks"}, none, kSecurity, ""},
    {{"-Dlog4j.configurationFile=config/log4j2.xml"}, none, kSecurity, ""},
    {{"-Djava.system.class.loader=evil.Loader"}, none, kSecurity, ""},
    {{"-Dorg.lwjgl.librarypath=mods"}, none, kNative, ""},
    {{"-XX:+DumpSharedSpaces"}, none, kAgent, ""},
    {{"-Xshare:dump"}, none, kAgent, ""},
    {{"-splash:mods/splash.png"}, none, kAgent, ""},
    {{"-splash:/tmp/splash.png"}, none, kAbsolute, ""},
    {{"-Dfabric.addMods=saves/w/x.jar"}, none, kClassPath, ""},
    {{"-Dsome.list=a,config/x.zip"}, none, kClassPath, ""},
    {{"-Dsome.module=mods/x.jmod"}, none, kClassPath, ""},
    {{"-Dsome.class=saves/Evil.class"}, none, kClassPath, ""},
    {{"-Dsome.url=file:mods/x.jar"}, none, kClassPath, ""},
    {{"-Dsome.jar=${game_directory}/x.jar"}, none, kClassPath, ""},
    {{"-Dsome.native=mods/libx.so"}, none, kNative, ""},
    {{"-Dsome.native=mods/libx.so.1"}, none, kNative, ""},
    {{"-Dsome.native=mods/x.dll"}, none, kNative, ""},
    {{"-Dsome.native=\"mods/x.dylib\""}, none, kNative, ""},
    {{"-Dfabric.addMods=saves/w"}, none, kClassPath, ""},
    {{"-Dfabric.addMods=@saves/w/mods.txt"}, none, kClassPath, ""},
    {{"-Dloader.addMods=x.jar"}, none, kClassPath, ""},
    {{"-Dsome.list=@config/list.txt"}, none, kAgent, ""},
    {none, {"--mods", "saves/w/x.jar"}, kClassPath, ""},
    {none, {"--mods=saves/w/x.jar"}, kClassPath, ""},
    {none, {"--natives", "mods/libx.so"}, kNative, ""},
    // Another process managing or debugging the game.
    {{"-Dcom.sun.management.jmxremote"}, none, kAgent, ""},
    {{"-Dcom.sun.management.jmxremote.port=9010"}, none, kAgent, ""},
    {{"-Dcom.sun.management.jmxremote.authenticate=false"}, none, kAgent, ""},
    {{"-Dcom.sun.management.jmxremote.ssl=false"}, none, kAgent, ""},
    {{"-Dcom.sun.jndi.ldap.object.trustURLCodebase=true"}, none, kAgent, ""},
    {{"-Djdk.attach.allowAttachSelf=true"}, none, kAgent, ""},
    {{"-Dsun.rmi.transport.tcp.responseTimeout=1"}, none, kAgent, ""},
    // The token outside its own flag.
    {{"-Dhttp.agent=${auth_access_token}"}, none, kAccount, ""},
    {{"-Dsession=${auth_session}"}, none, kAccount, ""},
    {none, {"--versionType", "${auth_access_token}"}, kAccount, ""},
    {none, {"--versionType=${auth_access_token}"}, kAccount, ""},
    {none, {"--version", "${auth_access_token}"}, kAccount, ""},
    {none, {"--version=${auth_access_token}"}, kAccount, ""},
    {none, {"--version", "${auth_session}"}, kAccount, ""},
    {none, {"--tweakClass", "x", "${auth_session}"}, kAccount, ""},
    {none, {"--session=${auth_session}"}, kAccount, ""},
    {none, {"--accessToken", "${auth_session}"}, kAccount, kCustomFlag},
    {none, {"--accessToken", "${auth_access_token}"}, kKept, kCustomFlag},
    {none, {"--session", "${auth_session}"}, kKept, kKept},
    // The game's traffic through a proxy, by the JVM's properties or the game's own flags.
    {{"-DsocksProxyHost=127.0.0.1"}, none, kProxy, ""},
    {{"-DsocksProxyPort=1080"}, none, kProxy, ""},
    {{"-Dhttp.proxyHost=proxy.example"}, none, kProxy, ""},
    {{"-Dhttps.proxyHost=proxy.example"}, none, kProxy, ""},
    {{"-Djava.net.useSystemProxies=true"}, none, kProxy, ""},
    {{"-Dhttp.nonProxyHosts=localhost"}, none, kProxy, ""},
    {none, {"--proxyHost", "proxy.example"}, kProxy, ""},
    {none, {"--proxyHost=proxy.example"}, kProxy, ""},
    {none, {"--proxyUser", "me"}, kProxy, ""},
    {none, {"--proxyPass=secret"}, kProxy, ""},
    {none, {"--server", "play.example"}, kProxy, kCustomFlag},
    // Protections turned off.
    {{"-Xverify:none"}, none, kSecurity, ""},
    {{"-noverify"}, none, kSecurity, ""},
    {{"-XX:-BytecodeVerificationRemote"}, none, kSecurity, ""},
    {{"-XX:-BytecodeVerificationLocal"}, none, kSecurity, ""},
    {{"-Dlog4j2.formatMsgNoLookups=false"}, none, kSecurity, ""},
    {{"-Dlog4j2.enableJndiLookup=true"}, none, kSecurity, ""},
    {{"-Djdk.internal.httpclient.disableHostnameVerification"}, none, kSecurity, ""},
    {{"-Djdk.internal.httpclient.disableHostnameVerification=true"}, none, kSecurity, ""},
    {{"-Dcom.sun.net.ssl.checkRevocation=false"}, none, kSecurity, ""},
    // An absolute path after '@' or a quote, as after '=', ':', ',' and ';'.
    {{"-Dsome.file=@/etc/passwd"}, none, kAbsolute, ""},
    {{"-Dsome.file=\"/etc/passwd\""}, none, kAbsolute, ""},
    {{"-Dsome.file='/etc/passwd'"}, none, kAbsolute, ""},
    {{"-Dsome.file=a /etc/passwd"}, none, kAbsolute, ""},
    {{"@/etc/options"}, none, kAbsolute, kCustomJvm},
    {{"\"/etc/options\""}, none, kAbsolute, kCustomJvm},
    {none, {"--extra", "@/etc/passwd"}, kAbsolute, ""},
    {none, {"--extra=\"/etc/passwd\""}, kAbsolute, ""},
    {none, {"--extra=@\\\\server\\share"}, kAbsolute, ""},
    // What the document rules refused before stays refused.
    {{"-Dsome.url=https://example.org/x"}, none, kAbsolute, ""},
    {{"-Djava.security.egd=file:/dev/./urandom"}, none, kAbsolute, ""},
    {{"-Djava.security.egd=file:urandom"}, none, kSecurity, ""},
    {{"-Xmx4G"}, none, kAgent, kCustomJvm},
    {{"-javaagent:mods/agent.jar"}, none, kAgent, kCustomJvm},
    // Kept: harmless booleans of names that merely hold "dump" or "classpath", Forge's module
    // lists of bare jar names, protections left on, tuning and plain values.
    {{"-Dmixin.dumpTargetOnFailure=true"}, none, kKept, kKept},
    {{"-Dfabric.debug.disableClassPathIsolation=true"}, none, kKept, kKept},
    {{"-DmergeModules=jna-5.10.0.jar,jna-platform-5.10.0.jar"}, none, kKept, kKept},
    {{"-DignoreList=client-extra,neoforge-,${version_name}.jar"}, none, kKept, kKept},
    {{"-DlegacyClassPath=${library_directory}/a/b.jar"}, none, kKept, kKept},
    {{"-Dlog4j2.formatMsgNoLookups=true"}, none, kKept, kKept},
    {{"-Dlog4j2.enableJndiLookup=false"}, none, kKept, kKept},
    {{"-Dcom.sun.net.ssl.checkRevocation=true"}, none, kKept, kKept},
    {{"-Xverify:all"}, none, kKept, kKept},
    {{"-Djava.net.preferIPv6Addresses=system"}, none, kKept, kKept},
    {{"-XX:+UseG1GC", "-XX:MaxGCPauseMillis=50", "-Xss2M"}, none, kKept, kKept},
    {{"-DFabricMcEmu= net.minecraft.client.main.Main "}, none, kKept, kKept},
    {none, {"--tweakClass", "optifine.OptiFineTweaker"}, kKept, kKept},
    {none, {"--versionType", "Forge"}, kKept, kKept},
};

TEST(LaunchArgumentRule, EachOptionKindIsRefusedOrKeptOnBothRoads) {
    for (const Case& c : kCases) {
        const std::string what = c.jvm.dump() + " " + c.game.dump();
        const std::string custom = c.custom_outcome.empty() ? c.import_outcome : c.custom_outcome;
        EXPECT_EQ(import_outcome(c), c.import_outcome) << "import: " << what;
        EXPECT_EQ(custom_outcome(c), custom) << "custom version: " << what;
    }
}

// The session word stands among the leading words of the oldest documents, before any flag.
TEST(LaunchArgumentRule, SecretsStandAfterTheirFlagOrAsTheOldestDocumentsPutThem) {
    const std::vector<std::string> oldest = {"${auth_player_name}", "${auth_session}",
                                             "--gameDir", "${game_directory}"};
    EXPECT_TRUE(minecraft::secret_in_its_place(oldest, 1));
    const std::vector<std::string> late = {"--gameDir", "${game_directory}", "${auth_session}"};
    EXPECT_FALSE(minecraft::secret_in_its_place(late, 2));
    const std::vector<std::string> token_word = {"${auth_access_token}"};
    EXPECT_FALSE(minecraft::secret_in_its_place(token_word, 0));

    json legacy = {{"mainClass", "net.minecraft.client.Minecraft"},
                   {"minecraftArguments",
                    "${auth_player_name} ${auth_session} --gameDir ${game_directory} "
                    "--assetsDir ${game_assets}"}};
    auto checked = official_import::validate_import_arguments(legacy);
    EXPECT_TRUE(checked) << checked.error().message;
}

}  // namespace
