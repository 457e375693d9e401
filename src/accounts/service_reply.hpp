#pragma once
// The answers of the sign-in services (identity platform, Xbox Live, XSTS, game services): one
// bounded read, JSON decoding, and a failed answer turned into one guidance sentence.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "platform/http.hpp"

namespace varuno::accounts {

inline constexpr std::size_t kServiceReplyLimit = 1024 * 1024;

// Judges an answer already read whole.
Result<nlohmann::json> judge_service_reply(int status, std::string_view body, std::string_view label);

// Sends the request and reads its answer: more than 1 MiB of body fails with the label and
// ": 인증 응답 크기 초과"; a transport failure is the HTTP client's own sentence. `poll` (a job's
// cancel check) runs while the request waits; its failure ends the request with it.
Result<nlohmann::json> xerr_message(platform::HttpClient& client,
                                    const platform::HttpRequest& request, std::string_view label,
                                    const std::function<Status()>& poll = {});
// The same, answering with the accepted body's text (for readers that refuse repeated members).
Result<std::string> read_service_body(platform::HttpClient& client,
                                      const platform::HttpRequest& request, std::string_view label,
                                      const std::function<Status()>& poll = {});

// application/x-www-form-urlencoded pairs, in order ("+" for a blank).
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);
// The pairs of a form-encoded text, in order, duplicates kept.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view text);

}  // namespace varuno::accounts
