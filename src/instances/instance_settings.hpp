#pragma once
// One reviewed setting change of an instance: its memory or its Java.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/record.hpp"
#include "base/result.hpp"
#include "instances/instance_record.hpp"

namespace varuno::instances {

namespace sentence {
inline constexpr const char* unconfirmed_change = "변경 내용을 먼저 확인해 주세요.";
inline constexpr const char* not_discovered_java = "검색된 64비트 Java에서 선택해 주세요.";
inline constexpr const char* reviewed_record_changed = "검토 후 설정이 달라졌습니다. 다시 확인해 주세요.";
inline constexpr const char* same_java = "이미 같은 Java 설정입니다.";
}  // namespace sentence

inline std::string java_required_text(std::uint32_t major) {
    return fmt::format("Java {}가 필요합니다. 기존 설정을 유지했습니다.", major);
}

struct RamChange {
    std::uint32_t mb = 0;
    static constexpr std::string_view word = "ram";
    static constexpr std::string_view record_name = "RamChange";
    static constexpr auto fields() { return std::make_tuple(record::field("mb", &RamChange::mb)); }
};

// An empty path selects the automatic choice at each launch.
struct JavaChange {
    std::string path;
    static constexpr std::string_view word = "java";
    static constexpr std::string_view record_name = "JavaChange";
    static constexpr auto fields() { return std::make_tuple(record::field("path", &JavaChange::path)); }
};

using SettingChange = std::variant<RamChange, JavaChange>;

}  // namespace varuno::instances

template <>
struct varuno::record::tagged_enum<varuno::instances::SettingChange> {
    static constexpr std::string_view name = "Change";
    static constexpr std::string_view tag = "kind";
};
