#pragma once
// The catalog requests the page may cancel: each is registered under the page's request id (a
// UUID text) for as long as it runs, at most 64 at once, and `cancel_catalog_search` stops it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"

namespace varuno::app {

class Core;

inline constexpr std::size_t kCatalogRequestLimit = 64;
inline constexpr std::string_view kBadRequestId = "검색 요청 식별자가 잘못되었습니다.";
inline constexpr std::string_view kTooManyRequests =
    "진행 중인 검색이 많습니다. 잠시 후 다시 시도해 주세요.";

// Core's routing, site and limiter, never cancelled.
catalog::CatalogClient core_catalog_client(const Core& core);

// One command's catalog work. With a request id it is registered until this ends (whatever the
// outcome; a cancel answers kCatalogRequestCancelled); without one nothing is registered and the
// work is never cancelled. Open it first, before any other check of the command.
class CatalogRequest {
  public:
    static Result<CatalogRequest> open(Core& core, const std::optional<std::string>& request_id);
    ~CatalogRequest();
    CatalogRequest(CatalogRequest&& other) noexcept;
    CatalogRequest& operator=(CatalogRequest&&) = delete;

    // For this request's catalog calls: Core's routing and site, and the cancel handle.
    const catalog::CatalogClient& client() const { return client_; }
    // Fails with the cancel sentence once the request was cancelled.
    Status check() const;
    // A catalog call that the cancel abandons at once; `fetch` owns what it uses.
    template <class T>
    Result<T> run(std::function<Result<T>()> fetch) const {
        return catalog::run_cancellable<T>(client_.cancel, std::move(fetch));
    }

  private:
    CatalogRequest(Core& core, std::optional<std::string> id, catalog::CatalogClient client);
    Core* core_;
    std::optional<std::string> id_;  // none: not registered
    catalog::CatalogClient client_;
};

// Takes the request out of the registry and cancels it; an unknown id does nothing.
void cancel_search(Core& core, std::string_view request_id);

}  // namespace varuno::app
