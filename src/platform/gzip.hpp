#pragma once
// Decompressing gzip streams through zlib, with a cap on the output.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::platform {

inline constexpr std::string_view kGzipDamagedMessage = "압축된 데이터를 풀 수 없습니다.";

// The content of the first gzip member of `bytes`. More than `limit` bytes of output fails with
// `over_limit_message` as soon as it appears; anything that is not a whole gzip member fails with
// kGzipDamagedMessage.
Result<std::string> gunzip(std::string_view bytes, std::size_t limit, std::string_view over_limit_message);

}  // namespace varuno::platform
