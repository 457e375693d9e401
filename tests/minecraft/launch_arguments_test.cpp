// The one launch-argument rule, through the steps of the four roads that take arguments from a
// file: the official import's check, the custom version review's rules, a fresh loader profile's
// check, and the game's command line at play, which meets a version stored by an earlier build.
#include "minecraft/launch_arguments.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "custom_versions/custom_version_rules.hpp"
#include "launch/command_line.hpp"
#include "loaders/merge_profile.hpp"
#include "official_import/version_chain.hpp"
#include "support/testing.hpp"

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

std::string import_document_outcome(json document) {
    auto checked = official_import::validate_import_arguments(document);
    return checked ? kKept : checked.error().message;
}

std::string custom_document_outcome(const json& document) {
    auto checked = custom_versions::check_custom_version_json(document);
    return checked ? kKept : checked.error().message;
}

// What the loader installation checks of a profile it has just fetched or made.
std::string loader_profile_outcome(const json& profile) {
    auto own = minecraft::own_launch_arguments(profile);
    if (!own) return own.error().message;
    auto checked = minecraft::check_launch_arguments(*own);
    return checked ? kKept : checked.error().message;
}

// The command line of a stored document; a refusal of the rule names the version, and the rule's
// own sentence is given back from within it.
std::string play_outcome(const json& document) {
    varuno::testing::TempDir dir;
    instances::Instance instance;
    instance.id = "i";
    instance.version = "1.20.1";
    instance.loader = "vanilla";
    instance.memory_mb = 2048;
    const storage::Account account{"microsoft:abc", "Steve", "microsoft", "0123abcd", false};
    auto line = launch::build_launch_command(dir / "root", dir / "root/instances/i/minecraft",
                                             instance, document, account, "token",
                                             dir / "root/instances/i/natives/job");
    if (line) return kKept;
    const std::string& message = line.error().message;
    const std::string id = document.value("id", std::string("1.20.1"));
    const std::string head = "버전 '" + id + "'의 실행 인자를 사용할 수 없습니다: ";
    const std::string tail = " 버전을 삭제하거나 다시 가져와 주세요.";
    if (!message.starts_with(head) || !message.ends_with(tail)) return "not named: " + message;
    return message.substr(head.size(), message.size() - head.size() - tail.size());
}

// The case's arguments added to a document of the game's own (the account flag and the class
// path), a custom version's added lists, and a loader profile's own lists.
json game_document(const Case& c) {
    json game = {"--username", "${auth_player_name}"};
    for (const json& a : c.game) game.push_back(a);
    json jvm = c.jvm;
    jvm.push_back("-cp");
    jvm.push_back("${classpath}");
    return {{"id", "1.20.1"},
            {"mainClass", "net.minecraft.client.main.Main"},
            {"assetIndex", {{"id", "5"}}},
            {"libraries", json::array()},
            {"arguments", {{"game", game}, {"jvm", jvm}}}};
}

json added_lists(const Case& c, json document) {
    if (!c.jvm.empty()) document["arguments"]["jvm"] = c.jvm;
    if (!c.game.empty()) document["arguments"]["game"] = c.game;
    return document;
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
    // -XX flags outside the lists of collector and compiler tuning: a heap dump or a VM log (each
    // with the token in it) in the game folder, a listener or an agent loaded later, a message
    // box on a crash, a name no list knows, switched on or off or set to a number.
    {{"-XX:+HeapDumpOnOutOfMemoryError"}, none, kAgent, ""},
    {{"-XX:+UnlockDiagnosticVMOptions", "-XX:+LogVMOutput"}, none, kAgent, ""},
    {{"-XX:+UseG1GC", "-XX:+LogVMOutput"}, none, kAgent, ""},
    {{"-XX:+StartAttachListener"}, none, kAgent, ""},
    {{"-XX:+EnableDynamicAgentLoading"}, none, kAgent, ""},
    {{"-XX:+ShowMessageBoxOnError"}, none, kAgent, ""},
    {{"-XX:+CrashOnOutOfMemoryError"}, none, kAgent, ""},
    {{"-XX:+MadeUpFlag"}, none, kAgent, ""},
    {{"-XX:-MadeUpFlag"}, none, kAgent, ""},
    {{"-XX:+useg1gc"}, none, kAgent, ""},
    {{"-XX:MadeUpLimit=4"}, none, kAgent, ""},
    {{"-XX:MaxGCPauseMillis=fifty"}, none, kAgent, ""},
    {{"-XX:UseG1GC=1"}, none, kAgent, ""},
    {{"-XX:MaxHeapSize=8G"}, none, kAgent, ""},
    {{"-XX:OnError=1"}, none, kAgent, ""},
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
    // The JVM's own name spaces keep only a short list of harmless properties: a dump of every
    // TLS record or HTTP header, the name look-ups sent to another server, and the rest.
    {{"-Djavax.net.debug=all"}, none, kSecurity, ""},
    {{"-Djavax.net.debug=ssl:record:plaintext"}, none, kSecurity, ""},
    {{"-Djdk.httpclient.HttpClient.log=headers"}, none, kSecurity, ""},
    {{"-Dsun.net.spi.nameservice.provider.1=dns,sun",
      "-Dsun.net.spi.nameservice.nameservers=10.0.0.1"},
     none, kProxy, ""},
    {{"-Dsun.net.spi.nameservice.nameservers=10.0.0.1"}, none, kProxy, ""},
    {{"-Djava.io.tmpdir=${natives_directory}"}, none, kSecurity, ""},
    {{"-Djava.class.path=${classpath}"}, none, kSecurity, ""},
    {{"-Dhttps.protocols=SSLv3"}, none, kSecurity, ""},
    {{"-Dsun.java2d.opengl=true"}, none, kSecurity, ""},
    {{"-Dcom.sun.net.ssl.checkRevocation=true"}, none, kSecurity, ""},
    {{"-Dcom.ibm.tools.attach.enable=yes"}, none, kSecurity, ""},
    {{"-Dopenj9.x=1"}, none, kSecurity, ""},
    {{"-DJava.Awt.Headless=true"}, none, kKept, kKept},
    {{"-Djava.net.preferIPv4Stack=maybe"}, none, kSecurity, ""},
    {{"-Duser.timezone=a,b"}, none, kSecurity, ""},
    {{"-Djava.util.concurrent.ForkJoinPool.common.parallelism=4x"}, none, kSecurity, ""},
    {{"-Dsun.rmi.dgc.server.gcInterval=forever"}, none, kAgent, ""},
    {{"-Dfile.separator=;"}, none, kSecurity, ""},
    {{"-DsocksProxyVersion=4"}, none, kProxy, ""},
    // Log4j's configuration in any of the spellings it reads.
    {{"-Dconfiguration.file.=config/l.xml"}, none, kSecurity, ""},
    {{"-DConfigurationFile.=config/l.xml"}, none, kSecurity, ""},
    {{"-DLOG4J_CONFIGURATION_FILE=config/l.xml"}, none, kSecurity, ""},
    {{"-Dlog4j2.configuration/file=config/l.xml"}, none, kSecurity, ""},
    {{"-Dlog4j.configuration=config/l.properties"}, none, kSecurity, ""},
    {{"-DLog4j2.Format-Msg-No-Lookups=false"}, none, kSecurity, ""},
    {{"-Dlog4j2.enable_jndi_lookup=true"}, none, kSecurity, ""},
    // -X options outside the list of both JVMs' harmless ones: OpenJ9's that run a command, read
    // further options, or write a file.
    {{"-Xdump:tool:events=vmstart,exec=touch x"}, none, kAgent, ""},
    {{"-Xdump:java:none"}, none, kAgent, ""},
    {{"-Xoptionsfile=config/jvm.txt"}, none, kAgent, ""},
    {{"-Xverbosegclog:saves/w/level.dat"}, none, kAgent, ""},
    {{"-Xjit:vlog=saves/w/level.dat"}, none, kAgent, ""},
    {{"-Xaot:vlog=saves/w/level.dat"}, none, kAgent, ""},
    {{"-Xtrace:maximal=all,output=saves/w/level.dat"}, none, kAgent, ""},
    {{"-Xshareclasses"}, none, kAgent, ""},
    {{"-Xdiagnosticscollector:settings=config/x"}, none, kAgent, ""},
    {{"-XshowSettings:properties"}, none, kAgent, ""},
    {{"-Xss"}, none, kAgent, ""},
    {{"-Xss2Q"}, none, kAgent, ""},
    {{"-Xgcpolicy:"}, none, kAgent, ""},
    {{"-Xgcpolicy:gen,con"}, none, kAgent, ""},
    {{"-Xlog:gc:stdoutx"}, none, kAgent, ""},
    // Other top-level options outside the kinds real documents use; a value is checked where it
    // is joined with '=' and where it is the next argument.
    {{"--illegal-access=permit"}, none, kAgent, ""},
    {{"-cp=${classpath}"}, none, kAgent, ""},
    {{"evil.Main"}, none, kAgent, kCustomJvm},
    {{"-d64"}, none, kAgent, ""},
    {{"-verbose:module"}, none, kAgent, ""},
    {{"-ea:/x"}, none, kAbsolute, ""},
    {{"-ea:a b"}, none, kAgent, ""},
    {{"--add-opens"}, none, kAgent, ""},
    {{"--add-opens", "-javaagent:mods/a.jar"}, none, kAgent, kCustomJvm},
    {{"--add-modules=@config/modules.txt"}, none, kAgent, ""},
    {{"--add-modules", "ALL-MODULE-PATH", "x.Main"}, none, kAgent, kCustomJvm},
    {{"--enable-native-access=-Xss1M"}, none, kAgent, ""},
    {{"--add-exports=1x/y=z"}, none, kAgent, ""},
    // Game flags as the game's parser reads them: a long flag after one dash, any abbreviation,
    // and the joined form; a protected flag written any way but whole keeps no placeholder.
    {none, {"-server", "x"}, kProxy, ""},
    {none, {"--serv", "x"}, kProxy, ""},
    {none, {"--ser=x"}, kProxy, ""},
    {none, {"-quickPlayMultiplayer", "x:25565"}, kProxy, ""},
    {none, {"--quick", "x"}, kProxy, ""},
    {none, {"-proxyHost", "p"}, kProxy, ""},
    {none, {"--proxyHo", "p", "--proxyPo", "1080"}, kProxy, ""},
    {none, {"-port=25565"}, kProxy, ""},
    {none, {"-username", "${auth_player_name}"}, kAccount, ""},
    {none, {"--user", "x"}, kAccount, ""},
    {none, {"--gameD", "saves"}, kAccount, ""},
    {none, {"-gameDir=saves"}, kAccount, ""},
    {none, {"--accessTok", "${auth_access_token}"}, kAccount, ""},
    {none, {"-accessToken", "${auth_access_token}"}, kAccount, ""},
    {none, {"-mods=saves/w/x.jar"}, kClassPath, ""},
    // Kept: harmless booleans of names that merely hold "dump" or "classpath", Forge's module
    // lists of bare jar names, protections left on, tuning and plain values.
    {{"-Dmixin.dumpTargetOnFailure=true"}, none, kKept, kKept},
    {{"-Dfabric.debug.disableClassPathIsolation=true"}, none, kKept, kKept},
    {{"-DmergeModules=jna-5.10.0.jar,jna-platform-5.10.0.jar"}, none, kKept, kKept},
    {{"-DignoreList=client-extra,neoforge-,${version_name}.jar"}, none, kKept, kKept},
    {{"-DlegacyClassPath=${library_directory}/a/b.jar"}, none, kKept, kKept},
    {{"-Dlog4j2.formatMsgNoLookups=true"}, none, kKept, kKept},
    {{"-Dlog4j2.enableJndiLookup=false"}, none, kKept, kKept},
    {{"-Xverify:all"}, none, kKept, kKept},
    {{"-Djava.net.preferIPv6Addresses=system"}, none, kKept, kKept},
    {{"-XX:+UseG1GC", "-XX:MaxGCPauseMillis=50", "-Xss2M"}, none, kKept, kKept},
    {{"-DFabricMcEmu= net.minecraft.client.main.Main "}, none, kKept, kKept},
    {none, {"--tweakClass", "optifine.OptiFineTweaker"}, kKept, kKept},
    {none, {"--versionType", "Forge"}, kKept, kKept},
    {none, {"--demo", "--launchTarget", "forgeclient", "--fml.forgeVersion", "47.3.0"}, kKept, kKept},
    // Kept: the official launcher's default set (its -Xmx is the launcher's own memory), the
    // usual tuning sets, and common user flags.
    {{"-XX:+UnlockExperimentalVMOptions", "-XX:+UseG1GC", "-XX:G1NewSizePercent=20",
      "-XX:G1ReservePercent=20", "-XX:MaxGCPauseMillis=50", "-XX:G1HeapRegionSize=32M"},
     none, kKept, kKept},
    {{"-XX:+UseG1GC", "-XX:+ParallelRefProcEnabled", "-XX:MaxGCPauseMillis=200",
      "-XX:+UnlockExperimentalVMOptions", "-XX:+DisableExplicitGC", "-XX:+AlwaysPreTouch",
      "-XX:G1NewSizePercent=30", "-XX:G1MaxNewSizePercent=40", "-XX:G1HeapRegionSize=8M",
      "-XX:G1ReservePercent=20", "-XX:G1HeapWastePercent=5", "-XX:G1MixedGCCountTarget=4",
      "-XX:InitiatingHeapOccupancyPercent=15", "-XX:G1MixedGCLiveThresholdPercent=90",
      "-XX:G1RSetUpdatingPauseTimePercent=5", "-XX:SurvivorRatio=32", "-XX:+PerfDisableSharedMem",
      "-XX:MaxTenuringThreshold=1", "-Daikars.new.flags=true"},
     none, kKept, kKept},
    {{"-XX:+UseZGC", "-XX:+ZGenerational", "-XX:+UseLargePages", "-XX:LargePageSizeInBytes=2m",
      "-XX:ReservedCodeCacheSize=400M", "-XX:+UseNUMA", "-XX:+UseStringDeduplication"},
     none, kKept, kKept},
    {{"-XX:+UseConcMarkSweepGC", "-XX:+CMSIncrementalMode", "-XX:-UseAdaptiveSizePolicy",
      "-Xmn128M"},
     none, kKept, kKept},
    {{"-XX:+UseConcMarkSweepGC", "-XX:+UseParNewGC", "-XX:+CMSParallelRemarkEnabled",
      "-XX:+UseCMSInitiatingOccupancyOnly", "-XX:CMSInitiatingOccupancyFraction=70",
      "-XX:MaxPermSize=256m", "-XX:+AggressiveOpts", "-XX:+UseFastAccessorMethods"},
     none, kKept, kKept},
    {{"-XX:+UseZGC", "-XX:+ZGenerational", "-XX:-ZUncommit", "-XX:ZCollectionInterval=5",
      "-XX:+UseTransparentHugePages", "-XX:MaxMetaspaceSize=512m", "-XX:-OmitStackTraceInFastThrow",
      "-XX:+ExitOnOutOfMemoryError", "-XX:ConcGCThreads=2"},
     none, kKept, kKept},
    {{"-XX:+UnlockExperimentalVMOptions", "-XX:+UseShenandoahGC", "-XX:ShenandoahGCMode=iu",
      "-XX:ShenandoahGCHeuristics=compact", "-XX:+UseNUMA", "-XX:-UseBiasedLocking",
      "-XX:+UseStringDeduplication", "-XX:NativeMemoryTracking=summary"},
     none, kKept, kKept},
    {{"-XX:+UnlockExperimentalVMOptions", "-XX:+EnableJVMCI", "-XX:+UseJVMCICompiler",
      "-XX:+UseJVMCINativeLibrary", "-XX:-TieredCompilation", "-XX:CICompilerCount=4"},
     none, kKept, kKept},
    {{"-Dsun.rmi.dgc.server.gcInterval=2147483646", "-Dsun.rmi.dgc.client.gcInterval=2147483646"},
     none, kKept, kKept},
    {{"-Dfml.ignoreInvalidMinecraftCertificates=true", "-Dfml.ignorePatchDiscrepancies=true",
      "-Dfile.encoding=UTF-8", "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8",
      "-Dsun.stdout.encoding=UTF-8", "-Dsun.jnu.encoding=UTF-8"},
     none, kKept, kKept},
    {{"-Djava.net.preferIPv4Stack=true", "-Djava.net.preferIPv6Addresses=false",
      "-Djava.awt.headless=false", "-Duser.language=ko", "-Duser.country=KR", "-Duser.region=KR",
      "-Duser.timezone=Asia/Seoul", "-Djava.util.concurrent.ForkJoinPool.common.parallelism=4"},
     none, kKept, kKept},
    {{"-Xss2M", "-Xrs", "-Xnoclassgc", "-Xshare:auto", "-Xshare:off", "-Xverify:remote",
      "-Xmixed", "-Xlog:gc*:stdout:time", "-Xlog:gc:stderr", "-Xlog:disable", "-Xlog",
      "-Xcheck:jni"},
     none, kKept, kKept},
    {{"-Xgcpolicy:gencon", "-Xtune:virtualized", "-Xquickstart", "-Xgcthreads4", "-Xmns64M",
      "-Xmnx256M", "-Xcodecachetotal256m", "-Xminf0.3", "-Xdisableexplicitgc"},
     none, kKept, kKept},
    {{"-server", "-client", "-ea", "-da:com.example...", "-esa", "-dsa", "-enableassertions:...",
      "-verbose:gc", "-verbose:class", "-verbose:jni", "--enable-preview",
      "--enable-native-access=ALL-UNNAMED", "--add-opens=java.base/java.lang=ALL-UNNAMED",
      "--add-exports=java.base/sun.nio.ch=ALL-UNNAMED,mod.a", "--add-modules=jdk.incubator.vector"},
     none, kKept, kKept},
    // The same options with their value as the next argument, which the custom version's own
    // step takes only joined.
    {{"--add-opens", "java.base/java.lang=ALL-UNNAMED", "--add-exports",
      "java.base/sun.security.util=ALL-UNNAMED", "--add-modules", "ALL-MODULE-PATH",
      "--enable-native-access", "ALL-UNNAMED"},
     none, kKept, kCustomJvm},
};

TEST(LaunchArgumentRule, EachOptionKindIsRefusedOrKeptOnEveryRoad) {
    for (const Case& c : kCases) {
        const std::string what = c.jvm.dump() + " " + c.game.dump();
        const std::string custom = c.custom_outcome.empty() ? c.import_outcome : c.custom_outcome;
        const json profile = added_lists(
            c, {{"id", "loader-1"}, {"inheritsFrom", "1.20.1"}, {"libraries", json::array()}});
        EXPECT_EQ(import_document_outcome(game_document(c)), c.import_outcome) << "import: " << what;
        EXPECT_EQ(custom_document_outcome(added_lists(c, {{"id", "My pack"}, {"inheritsFrom", "1.20.1"}})),
                  custom)
            << "custom version: " << what;
        EXPECT_EQ(loader_profile_outcome(profile), c.import_outcome) << "loader profile: " << what;
        EXPECT_EQ(play_outcome(game_document(c)), c.import_outcome) << "play: " << what;
    }
}

// The real documents, as the official service and the loaders publish them, keep playing on
// every road: the merged document through the import and at play, a loader's profile as its
// installation checks it, and its added lists as a custom version.
json rule(const json& condition, const json& value) {
    return {{"rules", {{{"action", "allow"}, {"os", condition}}}}, {"value", value}};
}
json feature(const char* name, const json& value) {
    return {{"rules", {{{"action", "allow"}, {"features", {{name, true}}}}}}, {"value", value}};
}

json vanilla(const char* id, const char* main_class, json arguments) {
    json document = {{"id", id},
                     {"type", "release"},
                     {"mainClass", main_class},
                     {"assetIndex", {{"id", id}}},
                     {"libraries", json::array()}};
    if (arguments.is_string())
        document["minecraftArguments"] = std::move(arguments);
    else
        document["arguments"] = std::move(arguments);
    return document;
}

const char* const kLegacyAccount =
    "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} "
    "--assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} "
    "--accessToken ${auth_access_token} --userProperties ${user_properties} --userType ${user_type}";

json modern_game() {
    return {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir",
            "${game_directory}", "--assetsDir", "${assets_root}", "--assetIndex",
            "${assets_index_name}", "--uuid", "${auth_uuid}", "--accessToken",
            "${auth_access_token}", "--clientId", "${clientid}", "--xuid", "${auth_xuid}",
            "--userType", "${user_type}", "--versionType", "${version_type}",
            feature("is_demo_user", "--demo"),
            feature("has_custom_resolution",
                    {"--width", "${resolution_width}", "--height", "${resolution_height}"}),
            feature("has_quick_plays_support", {"--quickPlayPath", "${quickPlayPath}"}),
            feature("is_quick_play_singleplayer",
                    {"--quickPlaySingleplayer", "${quickPlaySingleplayer}"}),
            feature("is_quick_play_multiplayer",
                    {"--quickPlayMultiplayer", "${quickPlayMultiplayer}"}),
            feature("is_quick_play_realms", {"--quickPlayRealms", "${quickPlayRealms}"})};
}

// The game's own JVM list with its rules for other systems, as of 1.13 and of 1.19.
json jvm_1_13() {
    return {rule({{"name", "osx"}}, {"-XstartOnFirstThread"}),
            rule({{"name", "windows"}},
                 "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"),
            rule({{"name", "windows"}, {"version", "^10\\."}},
                 {"-Dos.name=Windows 10", "-Dos.version=10.0"}),
            rule({{"arch", "x86"}}, "-Xss1M"),
            "-Djava.library.path=${natives_directory}",
            "-Dminecraft.launcher.brand=${launcher_name}",
            "-Dminecraft.launcher.version=${launcher_version}",
            "-cp",
            "${classpath}"};
}
json jvm_1_19() {
    return {rule({{"name", "osx"}}, {"-XstartOnFirstThread"}),
            rule({{"name", "windows"}},
                 "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"),
            rule({{"arch", "x86"}}, "-Xss1M"),
            "-Djava.library.path=${natives_directory}",
            "-Djna.tmpdir=${natives_directory}",
            "-Dorg.lwjgl.system.SharedLibraryExtractPath=${natives_directory}",
            "-Dio.netty.native.workdir=${natives_directory}",
            "-Dminecraft.launcher.brand=${launcher_name}",
            "-Dminecraft.launcher.version=${launcher_version}",
            "-cp",
            "${classpath}"};
}

json module_path(std::initializer_list<const char*> jars) {
    std::string path;
    for (const char* jar : jars)
        path += (path.empty() ? "" : "${classpath_separator}") + std::string("${library_directory}/") + jar;
    return path;
}
json module_opens() {
    return {"--add-modules", "ALL-MODULE-PATH",
            "--add-opens",   "java.base/java.util.jar=cpw.mods.securejarhandler",
            "--add-opens",   "java.base/java.lang.invoke=cpw.mods.securejarhandler",
            "--add-exports", "java.base/sun.security.util=cpw.mods.securejarhandler",
            "--add-exports", "jdk.naming.dns/com.sun.jndi.dns=java.naming"};
}
json concat(json a, const json& b) {
    for (const json& item : b) a.push_back(item);
    return a;
}

json profile(const char* id, const char* base, const char* main_class, json arguments) {
    json document = {{"id", id}, {"inheritsFrom", base}, {"mainClass", main_class},
                     {"libraries", json::array()}};
    if (arguments.is_string())
        document["minecraftArguments"] = std::move(arguments);
    else
        document["arguments"] = std::move(arguments);
    return document;
}

TEST(LaunchArgumentRule, EveryRealDocumentKeepsPlayingOnEveryRoad) {
    const json v1_21 = vanilla("1.21.1", "net.minecraft.client.main.Main",
                               {{"game", modern_game()}, {"jvm", jvm_1_19()}});
    const json v1_20 = vanilla("1.20.1", "net.minecraft.client.main.Main",
                               {{"game", modern_game()}, {"jvm", jvm_1_19()}});
    const json v1_18 = vanilla("1.18.2", "net.minecraft.client.main.Main",
                               {{"game", modern_game()}, {"jvm", jvm_1_13()}});
    const json v1_16 = vanilla("1.16.5", "net.minecraft.client.main.Main",
                               {{"game", modern_game()}, {"jvm", jvm_1_13()}});
    const json v1_12 = vanilla("1.12.2", "net.minecraft.client.main.Main",
                               "--username ${auth_player_name} --version ${version_name} "
                               "--gameDir ${game_directory} --assetsDir ${assets_root} "
                               "--assetIndex ${assets_index_name} --uuid ${auth_uuid} "
                               "--accessToken ${auth_access_token} --userType ${user_type} "
                               "--versionType ${version_type}");
    const json v1_7 = vanilla("1.7.10", "net.minecraft.client.main.Main", kLegacyAccount);
    const json v1_6 = vanilla("1.6.4", "net.minecraft.client.main.Main",
                              "--username ${auth_player_name} --session ${auth_session} "
                              "--version ${version_name} --gameDir ${game_directory} "
                              "--assetsDir ${game_assets}");
    const json v1_5 = vanilla("1.5.2", "net.minecraft.launchwrapper.Launch",
                              "${auth_player_name} ${auth_session} --gameDir ${game_directory} "
                              "--assetsDir ${game_assets}");
    const json beta = vanilla("b1.7.3", "net.minecraft.launchwrapper.Launch",
                              "${auth_player_name} ${auth_session} --gameDir ${game_directory} "
                              "--assetsDir ${game_assets} "
                              "--tweakClass net.minecraft.launchwrapper.AlphaVanillaTweaker");

    struct Case {
        const char* what;
        json base;
        json loader;  // null for the game alone
        bool custom_road = true;  // the custom version's own step takes no bare JVM word
    };
    const Case cases[] = {
        {"vanilla 1.21.1", v1_21, nullptr},
        {"vanilla 1.20.1", v1_20, nullptr},
        {"vanilla 1.18.2", v1_18, nullptr},
        {"vanilla 1.12.2", v1_12, nullptr},
        {"vanilla 1.7.10", v1_7, nullptr},
        {"vanilla 1.6.4", v1_6, nullptr},
        {"vanilla 1.5.2", v1_5, nullptr},
        {"vanilla b1.7.3", beta, nullptr},
        {"Forge 1.7.10", v1_7,
         profile("1.7.10-Forge10.13.4.1614-1.7.10", "1.7.10", "net.minecraft.launchwrapper.Launch",
                 std::string(kLegacyAccount) +
                     " --tweakClass cpw.mods.fml.common.launcher.FMLTweaker")},
        {"Forge 1.12.2", v1_12,
         profile("1.12.2-forge-14.23.5.2860", "1.12.2", "net.minecraft.launchwrapper.Launch",
                 "--username ${auth_player_name} --version ${version_name} --gameDir "
                 "${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} "
                 "--uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} "
                 "--tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge")},
        {"Forge 1.16.5", v1_16,
         profile("1.16.5-forge-36.2.39", "1.16.5", "cpw.mods.modlauncher.Launcher",
                 {{"game",
                   {"--launchTarget", "fmlclient", "--fml.forgeVersion", "36.2.39",
                    "--fml.mcVersion", "1.16.5", "--fml.forgeGroup", "net.minecraftforge",
                    "--fml.mcpVersion", "20210115.111550"}}})},
        {"Forge 1.18.2", v1_18,
         profile("1.18.2-forge-40.2.0", "1.18.2", "cpw.mods.bootstraplauncher.BootstrapLauncher",
                 {{"game",
                   {"--launchTarget", "forgeclient", "--fml.forgeVersion", "40.2.0",
                    "--fml.mcVersion", "1.18.2", "--fml.forgeGroup", "net.minecraftforge",
                    "--fml.mcpVersion", "20220404.173914"}},
                  {"jvm",
                   concat({"-DignoreList=bootstraplauncher,securejarhandler,asm-commons,asm-util,"
                           "asm-analysis,asm-tree,asm,client-extra,fmlcore,javafmllanguage,"
                           "lowcodelanguage,mclanguage,forge-,${version_name}.jar",
                           "-DmergeModules=jna-5.10.0.jar,jna-platform-5.10.0.jar,"
                           "java-objc-bridge-1.0.0.jar",
                           "-DlibraryDirectory=${library_directory}", "-p",
                           module_path({"cpw/mods/bootstraplauncher/1.0.0/bootstraplauncher-1.0.0.jar",
                                        "cpw/mods/securejarhandler/1.0.8/securejarhandler-1.0.8.jar",
                                        "org/ow2/asm/asm-commons/9.5/asm-commons-9.5.jar",
                                        "org/ow2/asm/asm/9.5/asm-9.5.jar"})},
                          module_opens())}}),
         false},
        {"Forge 1.20.1", v1_20,
         profile("1.20.1-forge-47.3.22", "1.20.1", "cpw.mods.bootstraplauncher.BootstrapLauncher",
                 {{"game",
                   {"--launchTarget", "forgeclient", "--fml.forgeVersion", "47.3.22",
                    "--fml.mcVersion", "1.20.1", "--fml.forgeGroup", "net.minecraftforge",
                    "--fml.mcpVersion", "20230612.114412"}},
                  {"jvm",
                   concat({"-Djava.net.preferIPv6Addresses=system",
                           "-DignoreList=bootstraplauncher,securejarhandler,asm-commons,asm-util,"
                           "asm-analysis,asm-tree,asm,JarJarFileSystems,client-extra,fmlcore,"
                           "javafmllanguage,lowcodelanguage,mclanguage,forge-,${version_name}.jar",
                           "-DmergeModules=jna-5.10.0.jar,jna-platform-5.10.0.jar",
                           "-DlibraryDirectory=${library_directory}", "-p",
                           module_path({"cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar",
                                        "cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar",
                                        "org/ow2/asm/asm-commons/9.7.1/asm-commons-9.7.1.jar",
                                        "org/ow2/asm/asm-util/9.7.1/asm-util-9.7.1.jar",
                                        "org/ow2/asm/asm-analysis/9.7.1/asm-analysis-9.7.1.jar",
                                        "org/ow2/asm/asm-tree/9.7.1/asm-tree-9.7.1.jar",
                                        "org/ow2/asm/asm/9.7.1/asm-9.7.1.jar",
                                        "net/minecraftforge/JarJarFileSystems/0.3.19/"
                                        "JarJarFileSystems-0.3.19.jar"})},
                          module_opens())}}),
         false},
        {"NeoForge 21.1", v1_21,
         profile("neoforge-21.1.77", "1.21.1", "cpw.mods.bootstraplauncher.BootstrapLauncher",
                 {{"game",
                   {"--fml.neoForgeVersion", "21.1.77", "--fml.fmlVersion", "4.0.24",
                    "--fml.mcVersion", "1.21.1", "--fml.neoFormVersion", "20240808.144430",
                    "--launchTarget", "forgeclient"}},
                  {"jvm",
                   concat({"-Djava.net.preferIPv6Addresses=system",
                           "-DignoreList=client-extra,neoforge-,${version_name}.jar",
                           "-DlibraryDirectory=${library_directory}", "-p",
                           module_path({"cpw/mods/bootstraplauncher/2.0.2/bootstraplauncher-2.0.2.jar",
                                        "cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar",
                                        "org/ow2/asm/asm-commons/9.7/asm-commons-9.7.jar",
                                        "org/ow2/asm/asm-util/9.7/asm-util-9.7.jar",
                                        "org/ow2/asm/asm-analysis/9.7/asm-analysis-9.7.jar",
                                        "org/ow2/asm/asm-tree/9.7/asm-tree-9.7.jar",
                                        "org/ow2/asm/asm/9.7/asm-9.7.jar",
                                        "net/neoforged/JarJarFileSystems/0.4.1/"
                                        "JarJarFileSystems-0.4.1.jar"})},
                          module_opens())}}),
         false},
        {"Fabric", v1_20,
         profile("fabric-loader-0.16.9-1.20.1", "1.20.1", "net.fabricmc.loader.impl.launch.knot.KnotClient",
                 {{"game", json::array()},
                  {"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}})},
        {"Quilt", v1_20,
         profile("quilt-loader-0.26.4-1.20.1", "1.20.1", "org.quiltmc.loader.impl.launch.knot.KnotClient",
                 {{"game", json::array()}})},
        {"OptiFine 1.20.1", v1_20,
         profile("1.20.1-OptiFine_HD_U_I6", "1.20.1", "net.minecraft.launchwrapper.Launch",
                 {{"game", {"--tweakClass", "optifine.OptiFineTweaker"}}})},
        {"OptiFine 1.12.2", v1_12,
         profile("1.12.2-OptiFine_HD_U_G5", "1.12.2", "net.minecraft.launchwrapper.Launch",
                 std::string(v1_12["minecraftArguments"]) + " --tweakClass optifine.OptiFineTweaker")},
        {"LiteLoader 1.12.2", v1_12,
         profile("1.12.2-LiteLoader1.12.2", "1.12.2", "net.minecraft.launchwrapper.Launch",
                 std::string(v1_12["minecraftArguments"]) +
                     " --tweakClass com.mumfrey.liteloader.launch.LiteLoaderTweaker")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json merged = c.base;
        if (!c.loader.is_null()) {
            auto joined = loaders::merge_version_json(c.base, c.loader);
            ASSERT_TRUE(joined) << joined.error().message;
            merged = std::move(*joined);
        }
        EXPECT_EQ(import_document_outcome(merged), kKept) << "import";
        EXPECT_EQ(play_outcome(merged), kKept) << "play";
        if (c.loader.is_null()) continue;
        EXPECT_EQ(loader_profile_outcome(c.loader), kKept) << "loader profile";
        if (!c.custom_road || !c.loader.contains("arguments")) continue;
        json custom = {{"id", "My pack"}, {"inheritsFrom", c.loader["inheritsFrom"]},
                       {"arguments", c.loader["arguments"]}};
        EXPECT_EQ(custom_document_outcome(custom), kKept) << "custom version";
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
