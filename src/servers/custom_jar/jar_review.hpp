#pragma once
// The review of a server JAR the user picked, before it is registered: its digest, the main class
// its manifest names and the oldest Java that loads that class. Installers and JARs that need
// files beside them are refused. Reviews wait in memory for a few minutes; the picked file is
// never run, changed or copied here.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/clock.hpp"
#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::servers::custom_jar {

inline constexpr std::size_t kHashChunk = 65'536;
inline constexpr std::uint64_t kManifestLimit = 65'536;
inline constexpr std::size_t kMainClassLimit = 240;
inline constexpr std::uint64_t kClassEntryLowest = 8;
inline constexpr std::uint64_t kClassEntryLimit = 16 * 1024 * 1024;
inline constexpr std::uint32_t kLowestClassMajor = 45;
inline constexpr std::uint32_t kHighestClassMajor = 69;
inline constexpr std::chrono::seconds kReviewLifetime{300};
inline constexpr std::size_t kReviewsHeld = 8;
inline constexpr std::size_t kSourceNameChars = 260;
inline constexpr std::string_view kChooseJarTitle = "독립 실행형 서버 JAR 선택";
inline constexpr std::string_view kJarFilterName = "서버 JAR";

namespace sentence {
inline constexpr std::string_view jar_size = "서버 JAR은 512 MiB 이하의 파일을 선택해 주세요.";
inline constexpr std::string_view jar_grew = "서버 JAR 크기 초과";
inline constexpr std::string_view no_manifest = "실행 가능한 JAR Manifest가 없습니다.";
inline constexpr std::string_view manifest_size = "JAR Manifest 크기 초과";
inline constexpr std::string_view manifest_folding = "JAR Manifest 접힘 형식 오류";
inline constexpr std::string_view class_path =
    "옆 파일/외부 라이브러리를 참조하는 JAR은 아직 가져올 수 없습니다. 독립 실행형 서버 JAR을 "
    "선택해 주세요.";
inline constexpr std::string_view two_main_classes = "중복된 JAR 실행 클래스";
inline constexpr std::string_view no_main_class =
    "Main-Class가 있는 독립 실행형 서버 JAR을 선택해 주세요.";
inline constexpr std::string_view main_class_form = "서버 실행 클래스 형식 오류";
inline constexpr std::string_view installer =
    "설치 프로그램 대신 독립 실행형 서버 JAR을 선택해 주세요. Forge/NeoForge는 해당 서버 종류를 "
    "사용하세요.";
inline constexpr std::string_view no_class_entry = "JAR에 실행 클래스가 없습니다.";
inline constexpr std::string_view class_entry_size = "JAR 실행 클래스 크기 오류";
inline constexpr std::string_view class_format = "미지원/미리보기 Java 클래스 형식";
inline constexpr std::string_view class_major =
    "Java 25 이후/알 수 없는 실행 클래스는 아직 지원하지 않습니다.";
inline constexpr std::string_view file_name = "서버 파일명 오류";
inline constexpr std::string_view too_many_reviews =
    "열린 서버 JAR 검토가 많습니다. 잠시 후 다시 선택해 주세요.";
}  // namespace sentence

struct JarReview {
    std::string id;
    std::string source_name;
    std::string sha256;
    std::string main_class;
    std::filesystem::path path;  // in memory only
    base::Clock::Instant created{};
    std::uint64_t bytes = 0;
    std::uint32_t minimum_java = 0;

    static constexpr std::string_view record_name = "JarReview";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &JarReview::id),
                               record::field("source_name", &JarReview::source_name),
                               record::field("sha256", &JarReview::sha256),
                               record::field("bytes", &JarReview::bytes),
                               record::field("main_class", &JarReview::main_class),
                               record::field("minimum_java", &JarReview::minimum_java));
    }
};

struct JarLaunch {
    std::string main_class;
    std::uint32_t minimum_java = 0;

    bool operator==(const JarLaunch&) const = default;
};

// The waiting reviews, by id.
class JarReviews {
  public:
    // Drops reviews past their lifetime, then keeps the new one unless too many wait.
    Result<JarReview> add(JarReview review);
    std::optional<JarReview> find(std::string_view id);
    void remove(std::string_view id);
    std::size_t size();

  private:
    std::mutex mutex_;
    std::map<std::string, JarReview, std::less<>> reviews_;
};

// SHA-256 of a regular file of 1 byte to 512 MiB, read as a stream.
Result<std::string> hash_server_jar(const std::filesystem::path& path);
// The main section's Main-Class, refusing folded-line faults, a Class-Path and a second Main-Class.
Result<std::string> read_manifest_main_class(std::string_view manifest);
Result<JarLaunch> inspect_server_jar(const std::filesystem::path& path);
// Hashes, inspects and keeps the review of the picked file; `now` is its creation time.
Result<JarReview> review_server_jar(JarReviews& reviews, const std::filesystem::path& path,
                                    base::Clock::Instant now);

}  // namespace varuno::servers::custom_jar
