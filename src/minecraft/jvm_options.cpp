// The JVM-option half of the launch-argument rule: each option by its kind, with the
// sentence of that kind. The JVM reads options without end, so what a file may bring is kept by
// lists of the known harmless: the -X and -XX options, the properties of the JVM's own name
// spaces and the other top-level options below; the rest is refused.
#include "minecraft/jvm_options.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "minecraft/launch_arguments.hpp"

namespace varuno::minecraft {

namespace {

// The kinds of refusal, each with its sentence.
enum class Kind { agent, class_path, library, security, proxy };

// Agents, the heap sizes the launcher sets itself, garbage-collector logs written to a file, an
// image the JVM decodes natively before any code runs.
constexpr std::string_view kAgentPrefixes[] = {"-javaagent", "-agent", "-Xrun",  "-Xmx",
                                               "-Xms",       "-Xloggc", "-splash"};
// Something run instead of the main class, or the JDK's class archive written anew.
constexpr std::string_view kAgentOptions[] = {"-jar", "-m", "--module", "-Xshare:dump"};
// Options that replace the JDK's own code or change what its boot layer reads.
constexpr std::string_view kSecurityPrefixes[] = {
    "-Xbootclasspath", "--patch-module", "--upgrade-module-path", "--limit-modules", "--add-reads"};
// Bytecode verification left on: the only values of -Xverify kept.
constexpr std::string_view kVerifyKept[] = {"-Xverify", "-Xverify:all", "-Xverify:remote"};
// Booleans switched off that turn the verifier off, or switched on that write a class archive.
constexpr std::string_view kXxRefusedBooleans[] = {"-BytecodeVerificationRemote",
                                                   "-BytecodeVerificationLocal"};
constexpr std::string_view kXxWritingBooleans[] = {"+DumpSharedSpaces"};

// The -X options of HotSpot and OpenJ9 that name no file or command, taken whole (with the
// -Xverify forms above): interpreter and compiler modes, signals, class unloading and sharing,
// checks, and OpenJ9's collector and tuning switches.
constexpr std::string_view kKeptXOptions[] = {"-Xint",
                                              "-Xmixed",
                                              "-Xcomp",
                                              "-Xbatch",
                                              "-Xjit",
                                              "-Xnojit",
                                              "-Xaot",
                                              "-Xnoaot",
                                              "-Xquickstart",
                                              "-Xaggressive",
                                              "-Xtune:virtualized",
                                              "-Xtune:throughput",
                                              "-Xtune:quickstart",
                                              "-Xtune:footprint",
                                              "-Xrs",
                                              "-Xrs:sync",
                                              "-Xnoclassgc",
                                              "-Xclassgc",
                                              "-Xalwaysclassgc",
                                              "-Xshare:auto",
                                              "-Xshare:on",
                                              "-Xshare:off",
                                              "-Xcheck:jni",
                                              "-Xdiag",
                                              "-Xfuture",
                                              "-XstartOnFirstThread",
                                              "-Xdisableexplicitgc",
                                              "-Xenableexplicitgc",
                                              "-Xdisableexcessivegc",
                                              "-Xenableexcessivegc",
                                              "-Xdisablestringconstantgc",
                                              "-Xenablestringconstantgc",
                                              "-Xcompactexplicitgc",
                                              "-Xnocompactexplicitgc",
                                              "-Xcompactgc",
                                              "-Xnocompactgc",
                                              "-Xcompressedrefs",
                                              "-Xnocompressedrefs",
                                              "-Xloa",
                                              "-Xnoloa",
                                              "-Xnuma:none",
                                              "-Xlp",
                                              "-Xsigcatch",
                                              "-Xnosigcatch",
                                              "-Xsigchain",
                                              "-Xnosigchain",
                                              "-Xlockreservation"};
// -X options followed by a size: thread stacks, the young generation, the JIT's code cache.
constexpr std::string_view kXSizeOptions[] = {"-Xss",  "-Xiss", "-Xssi",       "-Xmn",
                                              "-Xmns", "-Xmnx", "-Xcodecache", "-Xcodecachetotal"};
// -X options followed by a count or a ratio.
constexpr std::string_view kXNumberOptions[] = {
    "-Xgcthreads", "-Xconcurrentlevel", "-Xconcurrentbackground", "-Xminf", "-Xmaxf", "-Xmint",
    "-Xmaxt",      "-Xsoftrefthreshold"};
// -X options followed by one word of a fixed choice.
constexpr std::string_view kXWordOptions[] = {"-Xgcpolicy:"};

// The other top-level options real documents and common user flags carry, taken whole.
constexpr std::string_view kKeptOptions[] = {"--enable-preview", "-server",        "-client",
                                             "-verbose:gc",      "-verbose:class", "-verbose:jni"};
// Assertions switched on or off, for all classes or for those named after a ':'.
constexpr std::string_view kAssertionOptions[] = {
    "-ea",  "-da",  "-enableassertions",       "-disableassertions",
    "-esa", "-dsa", "-enablesystemassertions", "-disablesystemassertions"};

// What the value of a top-level option that takes one must be; it is joined with '=' (the
// options of two dashes) or the next argument.
enum class Value { class_path, module_path, modules, packages };
constexpr std::pair<std::string_view, Value> kValueOptions[] = {
    {"-cp", Value::class_path},
    {"-classpath", Value::class_path},
    {"--class-path", Value::class_path},
    {"-p", Value::module_path},
    {"--module-path", Value::module_path},
    {"--add-modules", Value::modules},
    {"--enable-native-access", Value::modules},
    {"--add-opens", Value::packages},
    {"--add-exports", Value::packages}};

// The JVM's own name spaces of system properties, and the bare names the JDK reads, by their
// lower-case spelling: none is taken unless on the list of the harmless below.
constexpr std::string_view kJvmNameSpaces[] = {"java.",
                                               "javax.",
                                               "jdk.",
                                               "sun.",
                                               "com.sun.",
                                               "com.ibm.",
                                               "ibm.",
                                               "openj9.",
                                               "com.oracle.",
                                               "os.",
                                               "user.",
                                               "http.",
                                               "https.",
                                               "ftp.",
                                               "awt.",
                                               "swing.",
                                               "jvmci.",
                                               "jmx.",
                                               "file.",
                                               "line.separator",
                                               "path.separator",
                                               "native.encoding",
                                               "stdout.encoding",
                                               "stderr.encoding",
                                               "stdin.encoding",
                                               "socks",
                                               "networkaddress."};
// What the value of a harmless property of those name spaces must be.
enum class PropertyValue { natives, boolean, ip_preference, charset, locale, number };
constexpr std::pair<std::string_view, PropertyValue> kHarmlessProperties[] = {
    {"java.library.path", PropertyValue::natives},
    {"java.net.preferipv4stack", PropertyValue::boolean},
    {"java.net.preferipv6addresses", PropertyValue::ip_preference},
    {"java.awt.headless", PropertyValue::boolean},
    {"file.encoding", PropertyValue::charset},
    {"sun.jnu.encoding", PropertyValue::charset},
    {"stdout.encoding", PropertyValue::charset},
    {"stderr.encoding", PropertyValue::charset},
    {"sun.stdout.encoding", PropertyValue::charset},
    {"sun.stderr.encoding", PropertyValue::charset},
    {"user.language", PropertyValue::locale},
    {"user.country", PropertyValue::locale},
    {"user.region", PropertyValue::locale},
    {"user.timezone", PropertyValue::locale},
    {"java.util.concurrent.forkjoinpool.common.parallelism", PropertyValue::number},
    {"sun.rmi.dgc.client.gcinterval", PropertyValue::number},
    {"sun.rmi.dgc.server.gcinterval", PropertyValue::number}};

// System properties, by their lower-case name: the JDK's own code, home and boot folders, what
// it trusts, and where its logging is configured, whatever the value. The word lists after
// these are compared with a name as Log4j compares its own: letter case and "-._/" left out.
constexpr std::string_view kSecurityProperties[] = {"java.system.class.loader",
                                                    "java.security",
                                                    "java.endorsed.dirs",
                                                    "java.ext.dirs",
                                                    "java.home",
                                                    "sun.boot.",
                                                    "javax.net.ssl.",
                                                    "jdk.module.",
                                                    "java.util.logging.config"};
// Another process managing or debugging the game: JMX, remote lookups, attaching, RMI.
constexpr std::string_view kManagementProperties[] = {"com.sun.management", "com.sun.jndi",
                                                      "jdk.attach", "sun.rmi"};
// The game's traffic sent through a proxy, or its name look-ups to another server, by the JDK's
// own names or a library's.
constexpr std::string_view kProxyWords[] = {
    "proxyhost",     "proxyport", "nonproxyhosts",    "proxyset",    "proxyuser",
    "proxypassword", "socks",     "usesystemproxies", "nameservice", "nameserver"};
// Switches of a protection, each with the only value that keeps it on.
constexpr std::pair<std::string_view, std::string_view> kProtectionSwitches[] = {
    {"formatmsgnolookups", "true"},
    {"enablejndi", "false"},
    {"disablehostnameverification", "false"},
    {"checkrevocation", "true"},
    {"allowunsaferenegotiation", "false"}};
constexpr std::string_view kStoreWords[] = {"truststore", "keystore"};
constexpr std::string_view kLoggingWords[] = {"log4j", "logback", "logging"};
constexpr std::string_view kClassPathWords[] = {"classpath"};
// Log4j reads its configuration from any spelling of these, its prefix left out or not.
constexpr std::string_view kLog4jPrefixes[] = {"orgapachelogginglog4j", "log4j2", "log4j"};
constexpr std::string_view kLog4jConfigurationWord = "configuration";
// Where native libraries are found, named or unpacked (each library of LWJGL has its own name).
constexpr std::string_view kNativeWords[] = {"librarypath", "libpath", "libname",     "libraryname",
                                             "tmpdir",      "workdir", "extractpath", "extractdir"};
// Further mods loaded from files or folders a loader is told of.
constexpr std::string_view kModWords[] = {"addmods", "modfolders"};
// Classes fetched from elsewhere, or generated classes written out.
constexpr std::string_view kCodeWords[] = {"codebase", "dump"};
// The endings of a file of code, and of a native library (".so" may carry a version after it).
constexpr std::string_view kCodeEndings[] = {".jar", ".zip", ".jmod", ".class"};
constexpr std::string_view kNativeEndings[] = {".so", ".dll", ".dylib"};
// The end of a name that says its value is a file or a folder.
constexpr std::string_view kFileEndings[] = {"file", "filename",  "path",   "dir",
                                             "dirs", "directory", "folder", "home"};

// -XX flags that set the heap size the launcher sets with -Xmx and -Xms.
constexpr std::string_view kHeapSizeFlags[] = {"MaxHeapSize", "InitialHeapSize", "MinHeapSize"};
// -XX flags that name a file or folder whatever their value, even one that looks like a number:
// native code, class archives, and what is written or restored (archives, class lists, the heap,
// recordings, a saved process).
constexpr std::pair<std::string_view, Kind> kFileFlags[] = {
    {"JVMCILibPath", Kind::library},
    {"AOTLibrary", Kind::library},
    {"SharedArchiveFile", Kind::security},
    {"AOTCache", Kind::security},
    {"SharedClassListFile", Kind::security},
    {"ExtraSharedClassListFile", Kind::security},
    {"SharedArchiveConfigFile", Kind::security},
    {"ArchiveClassesAtExit", Kind::agent},
    {"DumpLoadedClassList", Kind::agent},
    {"AOTCacheOutput", Kind::agent},
    {"AOTConfiguration", Kind::agent},
    {"AllocateHeapAt", Kind::agent},
    {"AllocateOldGenAt", Kind::agent},
    {"StartFlightRecording", Kind::agent},
    {"FlightRecorderOptions", Kind::agent},
    {"CRaCCheckpointTo", Kind::agent},
    {"CRaCRestoreFrom", Kind::agent}};
// -XX flags whose value is one word of a fixed choice.
constexpr std::string_view kChoiceFlags[] = {"ShenandoahGCHeuristics", "ShenandoahGCMode",
                                             "NativeMemoryTracking", "CompilationMode"};
// The -XX booleans a file may switch on or off: HotSpot's collector choice and its collector,
// compiler and memory tuning. None names a file, writes one, opens a listener, loads code from
// outside the JDK, runs a command or dumps memory; any other (a heap dump, a VM log, an attach
// listener, an agent loaded later, a message box on error, the diagnostic flags) is refused.
constexpr std::string_view kKeptXxBooleans[] = {
    "UseG1GC", "UseZGC", "ZGenerational", "UseShenandoahGC", "UseParallelGC", "UseParallelOldGC",
    "UseConcMarkSweepGC", "UseParNewGC", "UseSerialGC", "UnlockExperimentalVMOptions",
    "ParallelRefProcEnabled", "DisableExplicitGC", "ExplicitGCInvokesConcurrent", "AlwaysPreTouch",
    "PerfDisableSharedMem", "UseLargePages", "UseTransparentHugePages", "UseStringDeduplication",
    "UseCompressedOops", "UseCompressedClassPointers", "UseNUMA", "UseNUMAInterleaving",
    "UseAdaptiveSizePolicy", "UseCMSInitiatingOccupancyOnly", "CMSParallelRemarkEnabled",
    "CMSIncrementalMode", "CMSClassUnloadingEnabled", "CMSConcurrentMTEnabled",
    "CMSScavengeBeforeRemark", "ScavengeBeforeFullGC", "UseBiasedLocking", "UseFastAccessorMethods",
    "AggressiveOpts", "UseCodeCacheFlushing", "OptimizeStringConcat", "UseFastUnorderedTimeStamps",
    "UseCriticalJavaThreadPriority", "UseThreadPriorities", "OmitStackTraceInFastThrow",
    "DoEscapeAnalysis", "SegmentedCodeCache", "EnableJVMCI", "EnableJVMCIProduct",
    "UseJVMCICompiler",
    // The JDK's own compiled Graal library; where it is read from (JVMCILibPath) is refused.
    "UseJVMCINativeLibrary", "UseTLAB", "ResizeTLAB", "TieredCompilation", "BackgroundCompilation",
    "ClassUnloading", "ClassUnloadingWithConcurrentMark", "UseGCOverheadLimit",
    "ExitOnOutOfMemoryError", "G1UseAdaptiveIHOP", "G1PeriodicGCInvokesConcurrent", "ZUncommit",
    "ZProactive", "ShenandoahUncommit", "UseCountedLoopSafepoints", "UseVectorCmov",
    "UseXMMForArrayCopy", "UseFPUForSpilling", "UseAES", "UseAESIntrinsics", "UseSHA",
    "AlwaysActAsServerClassMachine", "UseCompactObjectHeaders", "UseDynamicNumberOfGCThreads",
    "UseCondCardMark", "UseLoopPredicate", "RangeCheckElimination", "EliminateLocks",
    "UseSuperWord"};
// The -XX flags a file may set to a number or a size: collector, compiler, code cache, stack and
// metaspace tuning. The heap's own sizes are the launcher's and stay refused.
constexpr std::string_view kKeptXxNumbers[] = {"G1NewSizePercent",
                                               "G1MaxNewSizePercent",
                                               "G1HeapRegionSize",
                                               "G1ReservePercent",
                                               "G1HeapWastePercent",
                                               "G1MixedGCCountTarget",
                                               "InitiatingHeapOccupancyPercent",
                                               "G1MixedGCLiveThresholdPercent",
                                               "G1RSetUpdatingPauseTimePercent",
                                               "G1ConcRefinementThreads",
                                               "G1SATBBufferEnqueueingThresholdPercent",
                                               "G1ConcRSHotCardLimit",
                                               "G1ConcRefinementServiceIntervalMillis",
                                               "G1RSetScanBlockSize",
                                               "G1PeriodicGCInterval",
                                               "SurvivorRatio",
                                               "TargetSurvivorRatio",
                                               "MaxTenuringThreshold",
                                               "InitialTenuringThreshold",
                                               "MaxGCPauseMillis",
                                               "GCTimeRatio",
                                               "ParallelGCThreads",
                                               "ConcGCThreads",
                                               "CICompilerCount",
                                               "ReservedCodeCacheSize",
                                               "InitialCodeCacheSize",
                                               "NonNMethodCodeHeapSize",
                                               "ProfiledCodeHeapSize",
                                               "NonProfiledCodeHeapSize",
                                               "MaxMetaspaceSize",
                                               "MetaspaceSize",
                                               "CompressedClassSpaceSize",
                                               "MaxPermSize",
                                               "PermSize",
                                               "MaxDirectMemorySize",
                                               "NewRatio",
                                               "NewSize",
                                               "MaxNewSize",
                                               "ThreadStackSize",
                                               "LargePageSizeInBytes",
                                               "CMSInitiatingOccupancyFraction",
                                               "SoftRefLRUPolicyMSPerMB",
                                               "MaxInlineLevel",
                                               "MaxInlineSize",
                                               "FreqInlineSize",
                                               "InlineSmallCode",
                                               "MaxNodeLimit",
                                               "NodeLimitFudgeFactor",
                                               "LoopUnrollLimit",
                                               "TrimNativeHeapInterval",
                                               "ZCollectionInterval",
                                               "ZAllocationSpikeTolerance",
                                               "ZUncommitDelay",
                                               "ShenandoahGuaranteedGCInterval",
                                               "MinHeapFreeRatio",
                                               "MaxHeapFreeRatio",
                                               "MaxRAMPercentage",
                                               "InitialRAMPercentage",
                                               "MinRAMPercentage",
                                               "AutoBoxCacheMax",
                                               "StringDeduplicationAgeThreshold",
                                               "ObjectAlignmentInBytes",
                                               "CompileThreshold",
                                               "Tier4InvocationThreshold",
                                               "PerMethodTrapLimit"};

constexpr std::string_view kNativesPlaceholder = "${natives_directory}";
constexpr std::string_view kClassPathPlaceholder = "${classpath}";
constexpr std::string_view kLibraryFolder = "${library_directory}";
constexpr std::string_view kLibraryPlaceholder = "${library_directory}/";
constexpr std::string_view kPathSeparatorPlaceholder = "${classpath_separator}";

template <std::size_t N>
bool starts_with_any(std::string_view text, const std::string_view (&prefixes)[N]) {
    return std::ranges::any_of(prefixes, [&](std::string_view p) { return text.starts_with(p); });
}
template <std::size_t N>
bool ends_with_any(std::string_view text, const std::string_view (&endings)[N]) {
    return std::ranges::any_of(endings, [&](std::string_view e) { return text.ends_with(e); });
}
template <std::size_t N>
bool contains_any(std::string_view text, const std::string_view (&words)[N]) {
    return std::ranges::any_of(
        words, [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}
template <std::size_t N>
bool is_any(std::string_view text, const std::string_view (&names)[N]) {
    return std::ranges::any_of(names, [&](std::string_view n) { return text == n; });
}

std::string lower(std::string_view text) {
    return base::ascii_lower(std::string(text));
}

// Every entry of a module path is a file of the launcher's library folder, as Forge's own are.
// Java splits the path at ':', and the launcher's separator becomes one; an entry names no
// further placeholder, whose value could bring a separator of its own.
bool is_library_module_path(std::string_view path) {
    for (;;) {
        const std::size_t placeholder = path.find(kPathSeparatorPlaceholder);
        const std::size_t separator = std::min(placeholder, path.find(':'));
        const std::string_view entry = path.substr(0, separator);
        const std::string_view file =
            entry.substr(std::min(entry.size(), kLibraryPlaceholder.size()));
        if (!entry.starts_with(kLibraryPlaceholder) || file.empty() ||
            file.find("${") != std::string_view::npos)
            return false;
        if (separator == std::string_view::npos) return true;
        path.remove_prefix(separator +
                           (separator == placeholder ? kPathSeparatorPlaceholder.size() : 1));
    }
}

bool in_launcher_folders(std::string_view value) {
    return value == kNativesPlaceholder || value == kLibraryFolder || is_library_module_path(value);
}

// A count, a size with its unit, a ratio or a percentage.
bool is_number(std::string_view value) {
    if (value.starts_with('-')) value.remove_prefix(1);
    if (!value.empty() &&
        std::string_view("kKmMgGtT%").find(value.back()) != std::string_view::npos)
        value.remove_suffix(1);
    const std::size_t dot = value.find('.');
    const std::string_view whole = value.substr(0, dot);
    const std::string_view part = dot == std::string_view::npos ? "0" : value.substr(dot + 1);
    return !whole.empty() && !part.empty() && std::ranges::all_of(whole, base::is_ascii_digit) &&
           std::ranges::all_of(part, base::is_ascii_digit);
}

bool is_boolean(std::string_view value) {
    const std::string text = lower(value);
    return text == "true" || text == "false";
}

// A protection's switch set to anything but the value that keeps it on.
bool turns_protection_off(std::string_view key, std::string_view value) {
    return std::ranges::any_of(kProtectionSwitches, [&](const auto& entry) {
        return key.find(entry.first) != std::string_view::npos && lower(value) != entry.second;
    });
}

// A file of code or a native library the value names, one item of a list at a time: only a
// bare file name (as Forge's module lists write them) or a file of the library folder is kept.
std::optional<Kind> named_file_refusal(std::string_view value) {
    while (!value.empty()) {
        const std::size_t placeholder = value.find(kPathSeparatorPlaceholder);
        const std::size_t end = std::min(placeholder, value.find_first_of(",;: \t"));
        std::string_view item = value.substr(0, end);
        while (!item.empty() && (item.front() == '"' || item.front() == '\'')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == '"' || item.back() == '\'')) item.remove_suffix(1);
        // A file that lists further files, as Fabric's mod list takes one.
        if (item.starts_with('@')) return Kind::agent;
        const std::string name = lower(item);
        std::optional<Kind> kind;
        if (ends_with_any(name, kCodeEndings)) kind = Kind::class_path;
        if (ends_with_any(name, kNativeEndings) || name.find(".so.") != std::string::npos)
            kind = Kind::library;
        std::string bare(item);
        for (std::size_t at; (at = bare.find("${version_name}")) != std::string::npos;)
            bare.erase(at, std::string_view("${version_name}").size());
        const bool kept = bare.find_first_of("/\\") == std::string::npos &&
                          bare.find("${") == std::string::npos;
        if (kind && !kept && !is_library_module_path(item)) return kind;
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + (end == placeholder ? kPathSeparatorPlaceholder.size() : 1));
    }
    return std::nullopt;
}

// A name as Log4j compares its own: letter case and "-._/" left out.
std::string log4j_spelling(std::string_view name) {
    std::string key;
    for (char c : name)
        if (std::string_view("-._/").find(c) == std::string_view::npos) key += base::ascii_lower(c);
    return key;
}

// The value a harmless property of the JVM's own name spaces may take.
bool harmless_value(PropertyValue kind, std::string_view value) {
    switch (kind) {
        case PropertyValue::natives:
            return value == kNativesPlaceholder;
        case PropertyValue::boolean:
            return is_boolean(value);
        case PropertyValue::ip_preference:
            return is_boolean(value) || lower(value) == "system";
        case PropertyValue::charset:
            return !value.empty() && base::only_ascii_alnum_or(value, "-_.:");
        case PropertyValue::locale:
            return !value.empty() && base::only_ascii_alnum_or(value, "-_/+:");
        case PropertyValue::number:
            return !value.empty() && std::ranges::all_of(value, base::is_ascii_digit);
    }
    return false;
}

bool harmless_property(std::string_view lowered, std::string_view value) {
    return std::ranges::any_of(kHarmlessProperties, [&](const auto& entry) {
        return lowered == entry.first && harmless_value(entry.second, value);
    });
}

// The refusals of a property by what it does, whatever its name space.
std::optional<Kind> property_kind_refusal(std::string_view lowered, std::string_view value) {
    if (starts_with_any(lowered, kManagementProperties)) return Kind::agent;
    const std::string key = log4j_spelling(lowered);
    std::string_view log4j_key = key;
    for (std::string_view prefix : kLog4jPrefixes)
        if (log4j_key.starts_with(prefix)) {
            log4j_key.remove_prefix(prefix.size());
            break;
        }
    if (contains_any(key, kProxyWords)) return Kind::proxy;
    if (turns_protection_off(key, value)) return Kind::security;
    if (starts_with_any(lowered, kSecurityProperties) || contains_any(key, kStoreWords) ||
        (contains_any(key, kLoggingWords) && key.find("config") != std::string::npos) ||
        log4j_key.starts_with(kLog4jConfigurationWord))
        return Kind::security;
    // A name that merely holds "classpath" or "dump" may still take a plain yes or no.
    const bool boolean = is_boolean(value);
    if (contains_any(key, kClassPathWords) && !boolean) {
        if (value == kClassPathPlaceholder || is_library_module_path(value)) return std::nullopt;
        return Kind::class_path;
    }
    if (contains_any(key, kModWords) && !is_library_module_path(value)) return Kind::class_path;
    if (contains_any(key, kNativeWords)) {
        if (value == kNativesPlaceholder) return std::nullopt;
        return Kind::library;
    }
    if (contains_any(key, kCodeWords) && !boolean) return Kind::agent;
    if (ends_with_any(key, kFileEndings) && !in_launcher_folders(value)) return Kind::agent;
    return named_file_refusal(value);
}

std::optional<Kind> property_refusal(std::string_view name, std::string_view value) {
    const std::string lowered = lower(name);
    if (harmless_property(lowered, value)) return std::nullopt;
    if (const auto kind = property_kind_refusal(lowered, value)) return kind;
    if (starts_with_any(lowered, kJvmNameSpaces)) return Kind::security;
    return std::nullopt;
}

// `body` is what follows "-XX:".
std::optional<Kind> xx_flag_refusal(std::string_view body) {
    if (is_any(body, kXxRefusedBooleans)) return Kind::security;
    if (is_any(body, kXxWritingBooleans)) return Kind::agent;
    if (body.starts_with('+') || body.starts_with('-')) {
        if (is_any(body.substr(1), kKeptXxBooleans)) return std::nullopt;
        return Kind::agent;
    }
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return Kind::agent;  // a recording started, and others
    const std::string_view name = body.substr(0, equals);
    const std::string_view value = body.substr(equals + 1);
    if (is_any(name, kHeapSizeFlags) || name.starts_with("On")) return Kind::agent;
    for (const auto& [flag, kind] : kFileFlags)
        if (name == flag) return kind;
    if (ends_with_any(lower(name), kFileEndings)) return Kind::agent;
    if (is_any(name, kKeptXxNumbers) && is_number(value)) return std::nullopt;
    if (is_any(name, kChoiceFlags) && !value.empty() && base::only_ascii_alnum_or(value, "_-"))
        return std::nullopt;
    return Kind::agent;
}

// A size of both JVMs: digits with an optional unit.
bool is_size(std::string_view value) {
    if (!value.empty() && std::string_view("kKmMgG").find(value.back()) != std::string_view::npos)
        value.remove_suffix(1);
    return !value.empty() && std::ranges::all_of(value, base::is_ascii_digit);
}

template <std::size_t N>
bool kept_with_value(std::string_view argument, const std::string_view (&options)[N],
                     bool (*value_kept)(std::string_view)) {
    return std::ranges::any_of(options, [&](std::string_view option) {
        return argument.starts_with(option) && value_kept(argument.substr(option.size()));
    });
}

// -Xlog to the standard streams or nowhere: a log written to a file, by its output
// ("-Xlog:gc:gc.log") or by a sub-option naming a file ("file="), is refused.
bool xlog_kept(std::string_view argument) {
    if (argument != "-Xlog" && !argument.starts_with("-Xlog:")) return false;
    const std::size_t colon = argument.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view rest = argument.substr(colon + 1);
    if (rest.find(':') != std::string_view::npos) {
        std::string_view output = rest.substr(rest.find(':') + 1);
        output = output.substr(0, output.find(':'));
        if (!output.empty() && output != "stdout" && output != "stderr") return false;
    }
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(",:");
        const std::string_view piece = rest.substr(0, end);
        const std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos &&
            ends_with_any(lower(piece.substr(0, equals)), kFileEndings))
            return false;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return true;
}

// The -X options of both JVMs: only those of the lists above and -Xlog as it is kept.
std::optional<Kind> x_option_refusal(std::string_view argument) {
    if (is_any(argument, kKeptXOptions) || is_any(argument, kVerifyKept) || xlog_kept(argument) ||
        kept_with_value(argument, kXSizeOptions, is_size) ||
        kept_with_value(argument, kXNumberOptions, is_number) ||
        kept_with_value(argument, kXWordOptions, [](std::string_view word) {
            return !word.empty() && base::only_ascii_alnum_or(word, "");
        }))
        return std::nullopt;
    return Kind::agent;
}

// Module names, or package openings ("module/package=target,..."), each item starting with a
// letter: never an option of its own, a path or a file that lists further options.
bool names_modules(std::string_view value, std::string_view others) {
    for (std::string_view item : base::split_at(value, ',')) {
        if (item.empty() || !base::is_ascii_alnum(item.front()) ||
            base::is_ascii_digit(item.front()) || !base::only_ascii_alnum_or(item, others))
            return false;
    }
    return !value.empty();
}

std::optional<Kind> value_refusal(Value kind, std::optional<std::string_view> value) {
    switch (kind) {
        case Value::class_path:
            if (value == kClassPathPlaceholder) return std::nullopt;
            return Kind::class_path;
        case Value::module_path:
            if (value && is_library_module_path(*value)) return std::nullopt;
            return Kind::security;
        case Value::modules:
            if (value && names_modules(*value, "._-")) return std::nullopt;
            return Kind::agent;
        case Value::packages:
            if (value && names_modules(*value, "._-$/=")) return std::nullopt;
            return Kind::agent;
    }
    return Kind::agent;
}

bool is_assertion_option(std::string_view argument) {
    const std::string_view name = argument.substr(0, argument.find(':'));
    if (!is_any(name, kAssertionOptions)) return false;
    if (name == argument) return true;
    // A package ("name...") or a class, or the unnamed package ("...").
    const std::string_view target = argument.substr(name.size() + 1);
    return !target.empty() && base::only_ascii_alnum_or(target, "._$");
}

struct Verdict {
    std::optional<Kind> refused;
    bool takes_next = false;  // the next argument is this option's value
};

// `next` is the argument after this one, when there is one: an option's value may be written
// joined with '=' or as the next argument.
Verdict refusal(std::string_view argument, std::optional<std::string_view> next) {
    if (argument.starts_with('@') || starts_with_any(argument, kAgentPrefixes))
        return {Kind::agent};
    if (argument.starts_with("-D")) {
        const std::size_t equals = argument.find('=');
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
        return {property_refusal(argument.substr(2, equals - 2), value)};
    }
    if (argument.starts_with("-XX:")) return {xx_flag_refusal(argument.substr(4))};
    if (starts_with_any(argument, kSecurityPrefixes) || argument == "-noverify" ||
        (argument.starts_with("-Xverify") && !is_any(argument, kVerifyKept)))
        return {Kind::security};
    const std::size_t equals =
        argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
    const std::string_view name = argument.substr(0, equals);
    if (is_any(name, kAgentOptions)) return {Kind::agent};
    for (const auto& [option, kind] : kValueOptions) {
        if (name != option) continue;
        if (equals != std::string_view::npos)
            return {value_refusal(kind, argument.substr(equals + 1))};
        return {value_refusal(kind, next), true};
    }
    if (argument.starts_with("-X")) return {x_option_refusal(argument)};
    if (is_any(argument, kKeptOptions) || is_assertion_option(argument)) return {};
    return {Kind::agent};
}

std::string_view sentence_of(Kind kind) {
    switch (kind) {
        case Kind::agent:
            return argument_sentence::agent_option;
        case Kind::class_path:
            return argument_sentence::class_path;
        case Kind::library:
            return argument_sentence::library_path;
        case Kind::security:
            return argument_sentence::security_option;
        case Kind::proxy:
            return argument_sentence::server_or_proxy;
    }
    return argument_sentence::agent_option;
}

}  // namespace

Status check_named_files(std::string_view value) {
    if (const auto kind = named_file_refusal(value)) return fail(std::string(sentence_of(*kind)));
    return {};
}

Status check_jvm_arguments(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::optional<std::string_view> next;
        if (i + 1 < arguments.size()) next = arguments[i + 1];
        const Verdict verdict = refusal(arguments[i], next);
        if (verdict.refused) return fail(std::string(sentence_of(*verdict.refused)));
        if (verdict.takes_next) ++i;
    }
    return {};
}

}  // namespace varuno::minecraft
