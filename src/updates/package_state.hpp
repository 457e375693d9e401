#pragma once
// The package part of the self-update state: the last reviewed package, the one permit of
// package work, the progress of a download and its cancel request. Nothing of it is saved.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/permit_lock.hpp"
#include "base/record.hpp"
#include "updates/verified.hpp"

namespace varuno::updates {

// What a preview shows of the signed notice.
struct PackageInfo {
    std::string id;  // random version-4 UUID, lower case
    std::string version;
    std::string notes;
    std::uint64_t bytes = 0;  // the portable artifact

    static constexpr std::string_view record_name = "PackageInfo";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &PackageInfo::id),
                               record::field("version", &PackageInfo::version),
                               record::field("notes", &PackageInfo::notes),
                               record::field("bytes", &PackageInfo::bytes));
    }
};

// The progress of package work: "idle", "downloading", "verifying", "ready", "cancelled" or
// "failed"; bytes done of the total.
struct PackageStatus {
    std::string phase = "idle";
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::optional<std::string> version;
    std::optional<std::string> id;
    std::string message;

    static constexpr std::string_view record_name = "PackageStatus";
    static constexpr auto fields() {
        return std::make_tuple(record::field("phase", &PackageStatus::phase),
                               record::field("done", &PackageStatus::done),
                               record::field("total", &PackageStatus::total),
                               record::field("version", &PackageStatus::version),
                               record::field("id", &PackageStatus::id),
                               record::field("message", &PackageStatus::message));
    }
};

// "receipt.json" of a ready package: the signed notice it was verified against.
struct PackageReceipt {
    std::string id;
    std::string version;
    std::string document;
    std::string signature;

    static constexpr std::string_view record_name = "UpdateNotice";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &PackageReceipt::id),
                               record::field("version", &PackageReceipt::version),
                               record::field("document", &PackageReceipt::document),
                               record::field("signature", &PackageReceipt::signature));
    }
};

struct ReviewedPackage {
    PackageInfo info;
    Manifest manifest;
    std::string document;
    std::string signature;
    base::Clock::Instant previewed{};
};

struct PackageState {
    mutable std::mutex reviewed_mutex;
    std::optional<ReviewedPackage> reviewed;
    // Only ever tried: a second preview or download is refused, never queued.
    std::shared_ptr<base::PermitLock> permit = base::PermitLock::create();
    mutable std::mutex progress_mutex;
    PackageStatus progress;
    std::atomic<bool> cancel_requested{false};
};

PackageStatus package_status(const PackageState& state);

}  // namespace varuno::updates
