// The known failures a run's log is searched for: each rule's needles, cause and steps in Korean.
#include "diagnostics/log_rules.hpp"

#include "platform/network_sentences.hpp"

namespace varuno::diagnostics::log_detail {

namespace {

constexpr Needle kJavaNeedles[] = {
    {"unsupportedclassversionerror"},
    {"class file version"},
    {"unsupported class file major version", Kind::class_reader},
    // A loader written for Java 8 on Java 9 or later.
    {"classloaders$appclassloader cannot be cast to class java.net.urlclassloader"},
    {"classloaders$appclassloader cannot be cast to java.net.urlclassloader"},
    // A 32-bit runtime.
    {"wrong elf class: elfclass64"},
    {"can't load amd 64-bit .dll on a ia 32-bit platform"},
    {"platform/architecture mismatch detected"},
    {"the specified size exceeds the maximum representable size"},
    // A loader that needs HotSpot on OpenJ9.
    {"unsupported java virtual machine"},
    {"open j9 is not supported"},
    {"선택된 java는"},
    {"64비트 java가 필요"},
    {"java 8가 필요"},
    {"java 16가 필요"},
    {"java 17가 필요"},
    {"java 21가 필요"},
    {"java 25가 필요"}};
constexpr std::string_view kJavaSteps[] = {
    "인스턴스의 Minecraft 버전에 필요한 Java 주 버전을 확인하세요.",
    "설정 → Java에서 64비트 실행 환경을 설치·검사하세요.",
    "인스턴스에서 직접 지정한 Java 경로가 있다면 해당 경로의 버전도 확인하세요."};

// The JVM's own report of a failed native allocation names neither the heap nor a reservation.
constexpr Needle kMemoryNeedles[] = {
    // "-XX:+HeapDumpOnOutOfMemoryError" among the JVM flags of a crash report is not one.
    {"outofmemoryerror"},
    {"could not reserve enough space"},
    {"사용 가능한 메모리가 부족"},
    {"서버에 할당할 메모리가 부족"},
    {"gc overhead limit exceeded"},
    {"there is insufficient memory for the java runtime environment to continue."},
    {"native memory allocation (mmap) failed"},
    // Heap options the JVM refuses at its start.
    {"too small maximum heap"},
    {"too small initial heap"},
    {"initial heap size set to a larger value than the maximum heap size"},
    {"incompatible minimum and maximum heap sizes specified"},
    {"error occurred during initialization of vm", Kind::heap_option}};
constexpr std::string_view kMemorySteps[] = {
    "사용하지 않는 게임과 앱을 정상 종료해 여유 메모리를 확보하세요.",
    "인스턴스의 메모리 설정과 설치한 모드 수를 함께 확인하세요.",
    "할당량이 PC의 남은 메모리보다 크다면 줄이고, Java 힙 부족이라면 여유 범위에서 늘려 보세요."};

// A missing class is the game's or the loader's when no mod runs into it; a runtime that cannot
// read the classes explains it, and Mixin's "Error loading class" warnings are usually harmless.
constexpr Needle kFilesNeedles[] = {
    {"classnotfoundexception", Kind::game_class, {"mods", "java_version"}},
    {"noclassdeffounderror", Kind::game_class, {"mods", "java_version"}},
    {"could not find or load main class"},
    // Natives of the other architecture are the runtime's fault.
    {"failed to locate library", Kind::plain, {"java_version"}},
    // An incomplete loader installation, in the loader's words.
    {"failed to find minecraft resource version"},
    {"cannot find launch target"},
    {"invalid paths argument, contained no existing paths"},
    // A JAR whose entry fails its signature ("SHA-256 digest error for …").
    {" digest error for ", Kind::failure},
    {"unsupported class file major version", Kind::damaged_class},
    {"로더가 생성한 파일이 없거나 손상"},
    {"파일 무결성 검증"},
    {"무결성 검증 실패"},
    {"sha-256 무결성"},
    {"sha-1 체크섬"}};
constexpr std::string_view kFilesSteps[] = {
    "게임 파일 검사·복구로 공식 파일의 크기와 해시를 다시 확인하세요.",
    "복구 후에도 같은 오류가 나면 모드의 대상 게임 버전과 의존성을 확인하세요.",
    "모드나 월드는 진단 과정에서 자동 삭제하지 않습니다."};

constexpr std::array<std::string_view, 2> kLoaderCauses = {"java_version", "memory"};

// The loaders' and the plugin servers' refusals, counted where they are the failure: a warning
// that mentions a conflict or a dependency is not one.
constexpr Needle kModsNeedles[] = {{"incompatible mods found", Kind::failure},
                                   {"incompatible mod set", Kind::failure},
                                   {"modresolutionexception", Kind::failure},
                                   {"mixinapplyerror", Kind::failure},
                                   {"mixin apply failed", Kind::failure},
                                   // Fabric's "Mixin apply for mod x failed …".
                                   {"mixin apply for mod", Kind::failure},
                                   {"invalidmixinexception", Kind::failure},
                                   {"mixintransformererror", Kind::wrapper},
                                   {"invalidinjectionexception", Kind::failure},
                                   {"critical injection failure", Kind::failure},
                                   {"injectionerror", Kind::failure},
                                   {"requires version", Kind::failure},
                                   {"requires any version", Kind::failure},
                                   {"which is missing!", Kind::failure},
                                   {"is incompatible with any version of mod", Kind::failure},
                                   {"conflicts with", Kind::failure},
                                   {"missing or unsupported mandatory dependencies", Kind::failure},
                                   {"missing mandatory dependencies", Kind::failure},
                                   {"missingmodsexception", Kind::failure},
                                   {"could not find required mod", Kind::failure},
                                   {"requires mods [", Kind::failure},
                                   {"needs language provider", Kind::failure},
                                   {"found a duplicate mod", Kind::failure},
                                   {"found duplicate mods", Kind::failure},
                                   {"duplicate mods found", Kind::failure},
                                   {"duplicatemodsfoundexception", Kind::failure},
                                   {"loaderexceptionmodcrash", Kind::failure},
                                   {"could not execute entrypoint stage", Kind::failure},
                                   {"is a fabric mod and cannot be loaded", Kind::failure},
                                   {"mod loading error", Kind::failure},
                                   // The loaders' own refusals of the mod set, in their log
                                   // and in the report they write; a runtime too old for a mod
                                   // or a heap that ran out while loading explains them.
                                   {"loading errors encountered", Kind::failure, kLoaderCauses},
                                   {"modloadingexception", Kind::failure, kLoaderCauses},
                                   {"earlyloadingexception", Kind::failure, kLoaderCauses},
                                   {"-- mod loading issue for:", Kind::failure, kLoaderCauses},
                                   {"mod loading has failed", Kind::failure, kLoaderCauses},
                                   {"unknowndependencyexception", Kind::failure},
                                   // A mod too old for the classes it reads itself.
                                   {"unsupported class file major version", Kind::mod_reader},
                                   // The server warns of these, and leaves the plugin out.
                                   {"ambiguous plugin name"},
                                   {"unsupported api version", Kind::failure},
                                   // A plugin that threw in its enable step, which the server
                                   // then switches off.
                                   {"error occurred while enabling ", Kind::failure},
                                   {"is not compatible with this server version"},
                                   {"classnotfoundexception", Kind::mod_class, {"java_version"}},
                                   {"noclassdeffounderror", Kind::mod_class, {"java_version"}}};
constexpr std::string_view kModsSteps[] = {
    "로그에 표시된 모드 이름과 요구 버전을 확인하세요.",
    "Fabric·Forge·NeoForge 중 모드가 지원하는 로더를 선택했는지 확인하세요.",
    "모드를 변경하기 전 인스턴스를 복제해 월드와 설정을 보관하세요."};

constexpr Needle kPortNeedles[] = {{"address already in use"},
                                   {"failed to bind to port"},
                                   {"포트를 사용할 수 없습니다"},
                                   {"os error 10048"},
                                   // The C library's words in a Korean locale, which the JVM
                                   // prints for the operating system's errors.
                                   {"주소가 이미 사용 중입니다"}};
constexpr std::string_view kPortSteps[] = {
    "같은 포트로 실행 중인 서버가 있는지 확인하세요.",
    "기존 서버를 저장 후 정상 종료하거나 새 서버에 다른 포트를 지정하세요.",
    "외부 접속 설정은 로컬 서버가 정상 시작된 뒤 확인하세요."};

// "timeout" alone is in command, plugin and thread names; only the failure forms of the JVM,
// the HTTP libraries and the launcher's own sentences count. The JVM's own words stay English in
// every locale; the operating system's come from the C library in the user's (the Korean ones).
constexpr Needle kNetworkNeedles[] = {{"connect timed out", Kind::network},
                                      {"read timed out", Kind::network},
                                      {"connection timed out", Kind::network},
                                      {"operation timed out", Kind::network},
                                      {"sockettimeoutexception", Kind::network},
                                      {"httpconnecttimeoutexception", Kind::network},
                                      {"httptimeoutexception", Kind::network},
                                      {"connecttimeoutexception", Kind::network},
                                      {"unknownhostexception", Kind::network},
                                      {"dns error", Kind::network},
                                      {"failed to lookup address", Kind::network},
                                      {"could not resolve host", Kind::network},
                                      {"connection reset", Kind::network},
                                      {"connection refused", Kind::network},
                                      // A server's fetch of the session service's keys.
                                      {"failed to request yggdrasil public key", Kind::network},
                                      {"no route to host", Kind::network},
                                      {"network is unreachable", Kind::network},
                                      {"연결이 거부됨", Kind::network},
                                      {"연결 시간 초과", Kind::network},
                                      {"호스트로 갈 루트가 없음", Kind::network},
                                      {"네트워크가 접근 불가능합니다", Kind::network},
                                      {"상대편이 연결을 끊음", Kind::network},
                                      {platform::network_sentence::resolve_failed},
                                      {platform::network_sentence::network_unreachable},
                                      {platform::network_sentence::connect_failed},
                                      {platform::network_sentence::connect_timed_out},
                                      {platform::network_sentence::read_timed_out},
                                      {platform::network_sentence::certificate_rejected},
                                      {platform::network_sentence::tls_failed},
                                      {platform::network_sentence::connection_lost},
                                      {platform::network_sentence::server_trouble},
                                      {platform::network_sentence::too_many_requests},
                                      {platform::network_sentence::request_failed}};
constexpr std::string_view kNetworkSteps[] = {
    "인터넷 연결과 공식 배포 사이트 접근 여부를 확인하세요.",
    "잠시 후 설치를 다시 시도하세요. 검증된 기존 파일은 재사용합니다.",
    "프록시나 VPN을 사용한다면 해당 연결의 동작 상태를 직접 확인하세요."};

constexpr Needle kGraphicsNeedles[] = {{"glfw error 65542"},
                                       {"glfw error 65543"},
                                       {"failed to create window"},
                                       {"does not support opengl"},
                                       {"pixel format not accelerated"},
                                       {"failed to create the opengl context"},
                                       {"# c  [", Kind::driver}};
constexpr std::string_view kGraphicsSteps[] = {
    "그래픽 장치 제조사의 드라이버와 게임 버전의 요구 사양을 확인하세요.",
    "원격 접속 중이라면 로컬 화면에서도 같은 오류가 나는지 확인하세요.",
    "셰이더나 그래픽 모드가 있다면 복제한 테스트 인스턴스에서 호환성을 확인하세요."};

// Linux says "Permission denied" (in a Korean locale "허가 거부") of any file it refuses; only the
// game folder's are the player's. The Korean texts are the C library's, as the JVM prints them.
constexpr Needle kDiskNeedles[] = {{"여유 공간이 부족"},
                                   {"no space left on device"},
                                   {"access is denied"},
                                   {"액세스가 거부"},
                                   {"os error 5)"},
                                   {"disk full"},
                                   {"장치에 남은 공간이 없음"},
                                   {"permission denied", Kind::game_path},
                                   {"read-only file system", Kind::game_path},
                                   {"허가 거부", Kind::game_path},
                                   {"읽기전용 파일 시스템", Kind::game_path},
                                   {"accessdeniedexception", Kind::game_path}};
constexpr std::string_view kDiskSteps[] = {
    "설정 → 저장 공간에서 여유 공간과 데이터 위치를 확인하세요.",
    "해당 파일을 사용 중인 다른 프로그램이 있다면 정상 종료하세요.",
    "현재 위치에 쓰기 권한이 없다면 사용할 수 있는 새 저장 위치로 이전하세요."};

constexpr Needle kAccountNeedles[] = {
    {"런처 기본 계정을 선택"}, {"로그아웃된 계정"}, {"보안 저장소에 로그인 정보가 없습니다"}};
constexpr std::string_view kAccountSteps[] = {
    "상단 계정 메뉴에서 실행할 기본 계정을 선택하세요.",
    "Microsoft 계정이 로그아웃되어 있다면 다시 로그인하세요."};

}  // namespace

constinit const std::array<Rule, 9> kRules = {{
    {"java_version", "Java 버전 또는 아키텍처 확인", kJavaNeedles,
     "로그에 Java 호환성 오류가 있습니다.",
     "게임이나 모드가 요구하는 Java 버전과 선택한 실행 환경이 다를 수 있습니다.", kJavaSteps,
     "java"},
    {"memory", "메모리 할당 확인", kMemoryNeedles, "로그에 메모리 확보 또는 할당 실패가 있습니다.",
     "게임에 지정한 힙 크기, 모드 사용량 또는 PC의 남은 메모리가 영향을 줄 수 있습니다.",
     kMemorySteps, "instance"},
    {"files", "게임·로더 파일 확인", kFilesNeedles,
     "로그에 클래스 로딩 또는 파일 무결성 오류가 있습니다.",
     "필수 파일 누락·손상이나 로더/모드 의존성 불일치가 있을 수 있습니다.", kFilesSteps,
     "verify_files"},
    {"mods", "모드 호환성 확인", kModsNeedles, "로그에 모드 또는 Mixin 로딩 오류가 있습니다.",
     "게임 버전·로더 버전·모드 의존성의 조합이 맞지 않을 수 있습니다.", kModsSteps, "instance"},
    {"port", "서버 포트 확인", kPortNeedles, "로그에 서버 포트 바인딩 실패가 있습니다.",
     "같은 주소·포트를 다른 서버나 프로그램이 사용 중일 수 있습니다.", kPortSteps, std::nullopt},
    {"network", "다운로드 연결 확인", kNetworkNeedles, "로그에 네트워크 요청 실패가 있습니다.",
     "인터넷 연결·DNS·프록시 설정 또는 배포 서버의 응답 상태가 영향을 줄 수 있습니다.",
     kNetworkSteps, "verify_files"},
    {"graphics", "그래픽 실행 환경 확인", kGraphicsNeedles,
     "로그에 그래픽 창 또는 OpenGL 초기화 오류가 있습니다.",
     "그래픽 드라이버, 원격 접속 환경 또는 지원되는 OpenGL 버전이 영향을 줄 수 있습니다.",
     kGraphicsSteps, std::nullopt},
    {"disk", "저장 위치와 여유 공간 확인", kDiskNeedles,
     "로그에 디스크 공간 또는 파일 접근 오류가 있습니다.",
     "드라이브의 여유 공간, 폴더 쓰기 권한 또는 파일을 사용하는 다른 프로그램을 확인해야 합니다.",
     kDiskSteps, "storage"},
    {"account", "런처 기본 계정 확인", kAccountNeedles,
     "로그에 실행 계정 준비 또는 인증 실패가 있습니다.",
     "런처 기본 계정이 선택되지 않았거나 다시 로그인이 필요할 수 있습니다.", kAccountSteps,
     "accounts"},
}};

}  // namespace varuno::diagnostics::log_detail
