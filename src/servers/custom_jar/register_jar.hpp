#pragma once
// A reviewed server JAR registered for one Java release: one stored copy per content,
// server-jars/<sha256>.jar, shared by every Java choice, and one record server-jars/<id>.json per
// choice. Files are made only where nothing is and put in place without replacing anything.

#include <cstdint>
#include <string_view>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "servers/custom_jar/jar_review.hpp"
#include "servers/custom_jar/server_jar_entry.hpp"
#include "storage/database.hpp"

namespace varuno::servers::custom_jar {

namespace sentence {
inline constexpr std::string_view consent = "파일 출처와 Java 실행에 직접 동의해 주세요.";
inline constexpr std::string_view review_gone = "서버 JAR을 다시 선택해 주세요.";
inline constexpr std::string_view review_expired =
    "서버 JAR 검토가 만료되었습니다. 다시 선택해 주세요.";
inline constexpr std::string_view java_choice = "실행 클래스 요구 이상인 Java를 선택해 주세요.";
inline constexpr std::string_view picked_file_changed =
    "선택한 서버 파일이 변경되었습니다. 다시 검토해 주세요.";
inline constexpr std::string_view picked_jar_changed =
    "선택한 서버 JAR이 변경되었습니다. 다시 검토해 주세요.";
inline constexpr std::string_view launch_changed =
    "서버 실행 구성이 변경되었습니다. 다시 검토해 주세요.";
inline constexpr std::string_view stored_jar_changed =
    "기존에 가져온 JAR이 변경되었습니다. 원본을 보존했습니다.";
inline constexpr std::string_view stored_entry_mismatch =
    "기존 서버 등록 기록이 일치하지 않습니다.";
}  // namespace sentence

// server-jars/<sha256>.jar under the data root.
Result<std::filesystem::path> stored_jar_path(const storage::StoragePaths& paths,
                                              std::string_view sha256);

// The review, still unexpired at `now`, copied in, checked against itself and registered for
// `java`; the review leaves `reviews` only when that succeeded. The caller holds the change lock.
// `link_file` stands in for link(2) in tests.
Result<Entry> register_server_jar(const storage::StoragePaths& paths, JarReviews& reviews,
                                  std::string_view review_id, std::uint32_t java,
                                  base::Clock::Instant now,
                                  int (*link_file)(const char*, const char*) = nullptr);

}  // namespace varuno::servers::custom_jar
