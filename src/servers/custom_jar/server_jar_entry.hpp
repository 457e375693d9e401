#pragma once
// The record of a registered custom server JAR under the data root's "server-jars", and the
// rule of its id: the JAR's SHA-256, a hyphen and the Java major version chosen for it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::servers::custom_jar {

inline constexpr std::string_view kServerJarsFolder = "server-jars";
inline constexpr std::uint64_t kEntryRecordLimit = 16'384;
inline constexpr std::uint64_t kServerJarLimit = 536'870'912;
// The Java releases a JAR may be registered for.
inline constexpr std::array<std::uint32_t, 5> kJarJavaReleases = {8, 16, 17, 21, 25};

namespace sentence {
inline constexpr std::string_view choose_registered_jar = "등록한 서버 JAR을 선택해 주세요.";
inline constexpr std::string_view jar_id = "서버 JAR 등록 정보 오류";
inline constexpr std::string_view entry_size = "서버 JAR 등록 기록 크기 오류";
inline constexpr std::string_view entry_mismatch = "서버 JAR 등록 기록이 일치하지 않습니다.";
}  // namespace sentence

struct Entry {
    std::string id;
    std::string source_name;
    std::string sha256;
    std::uint64_t bytes = 0;
    std::string main_class;
    std::uint32_t minimum_java = 0;
    std::uint32_t required_java = 0;

    static constexpr std::string_view record_name = "Entry";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("id", &Entry::id), record::field("source_name", &Entry::source_name),
            record::field("sha256", &Entry::sha256), record::field("bytes", &Entry::bytes),
            record::field("main_class", &Entry::main_class),
            record::field("minimum_java", &Entry::minimum_java),
            record::field("required_java", &Entry::required_java));
    }
};

struct JarId {
    std::string sha256;
    std::uint32_t java = 0;
};

// The id's two parts, or the refusal of an id this launcher could not have made.
Result<JarId> check_server_jar_id(std::string_view id);

// The registered JAR's record, read back and checked against its id.
Result<Entry> load_server_jar_entry(const storage::StoragePaths& paths, std::string_view id);

}  // namespace varuno::servers::custom_jar
