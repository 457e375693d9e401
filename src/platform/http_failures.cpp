// The HTTP client's failure sentences: an unusable status, no answer at all, each curl error.
#include "platform/http_failures.hpp"

#include <fmt/format.h>

#include <cerrno>

namespace varuno::platform {

namespace http_detail {

namespace {

constexpr const char* kResolveFailed = network_sentence::resolve_failed;
constexpr const char* kNetworkUnreachable = network_sentence::network_unreachable;
constexpr const char* kConnectFailed = network_sentence::connect_failed;
constexpr const char* kConnectTimedOut = network_sentence::connect_timed_out;
constexpr const char* kCertificateRejected = network_sentence::certificate_rejected;
constexpr const char* kTlsFailed = network_sentence::tls_failed;
constexpr const char* kConnectionLost = network_sentence::connection_lost;
constexpr char kBadAddress[] = "요청 주소가 올바르지 않습니다.";

}  // namespace

Failure no_answer(const char* sentence) {
    return Failure(sentence, std::string(kNoAnswerCode));
}

Failure transport_failure(CURLcode rc, CURL* h, bool answered) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return no_answer(kResolveFailed);
        case CURLE_COULDNT_CONNECT: {
            long err = 0;
            curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &err);
            if (err == ENETUNREACH || err == EHOSTUNREACH) return no_answer(kNetworkUnreachable);
            return no_answer(kConnectFailed);
        }
        case CURLE_OPERATION_TIMEDOUT: {
            // Until the connection (with TLS) is ready no request has gone out.
            curl_off_t ready = 0;
            curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &ready);
            if (ready == 0) return no_answer(kConnectTimedOut);
            return answered ? Failure(kReadTimedOut) : no_answer(kReadTimedOut);
        }
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return no_answer(kCertificateRejected);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return no_answer(kTlsFailed);
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_QUIC_CONNECT_ERROR:
            return answered ? Failure(kConnectionLost) : no_answer(kConnectionLost);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return Failure(kBadReply);
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return Failure(kBadAddress);
        case CURLE_OUT_OF_MEMORY:
            return Failure(kOutOfMemory);
        default:
            return Failure(fmt::format("{} (curl 오류 {}).", network_sentence::request_failed,
                                       static_cast<int>(rc)));
    }
}

}  // namespace http_detail

Failure http_status_failure(int status) {
    if (status >= 300 && status < 400)
        return Failure(
            fmt::format("서버가 허용되지 않은 주소로 이동을 요청했습니다 (HTTP {}).", status));
    if (status == 404 || status == 410)
        return Failure(fmt::format("서버에서 파일을 찾을 수 없습니다 (HTTP {}).", status));
    if (status == 401 || status == 403)
        return Failure(fmt::format("서버가 접근을 거부했습니다 (HTTP {}).", status));
    if (status == 429)
        return Failure(fmt::format("{} (HTTP {}). 잠시 후 다시 시도해 주세요.",
                                   network_sentence::too_many_requests, status));
    if (status >= 500)
        return Failure(fmt::format("{} (HTTP {}). 잠시 후 다시 시도해 주세요.",
                                   network_sentence::server_trouble, status));
    return Failure(fmt::format("서버가 요청을 거부했습니다 (HTTP {}).", status));
}

bool got_no_answer(const Failure& failure) {
    return failure.code == kNoAnswerCode;
}

Status check_http_status(const HttpResponse& response) {
    if (response.status >= 400 && response.status <= 599)
        return std::unexpected(http_status_failure(response.status));
    return {};
}

}  // namespace varuno::platform
