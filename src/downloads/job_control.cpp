#include "downloads/job_control.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varuno::downloads {

PauseFlag& PauseFlag::operator=(bool on) {
    std::lock_guard lock(mutex_);
    if (on && !since_) {
        since_ = clock_.now();
        bytes_at_pause_ = transferred_.load();
    } else if (!on && since_) {
        paused_for_ += clock_.now() - *since_;
        since_.reset();
    }
    on_.store(on);
    return *this;
}

PauseFlag::Running PauseFlag::running_since(base::Clock::Instant start) const {
    std::lock_guard lock(mutex_);
    if (since_) return {bytes_at_pause_, *since_ - start - paused_for_};
    return {transferred_.load(), clock_.now() - start - paused_for_};
}

std::shared_ptr<const nlohmann::json> JobControl::kept_version_document(std::string_view id) const {
    std::lock_guard lock(documents_mutex_);
    auto it = documents_.find(id);
    return it == documents_.end() ? nullptr : it->second;
}

void JobControl::keep_version_document(std::string_view id,
                                       std::shared_ptr<const nlohmann::json> document) const {
    std::lock_guard lock(documents_mutex_);
    documents_[std::string(id)] = std::move(document);
}

void JobControl::note_room_short(std::optional<std::uint64_t> bytes) {
    room_short_ = bytes && *bytes != kUncounted ? *bytes : kUncounted;
}

std::optional<std::uint64_t> JobControl::room_short() const {
    const std::uint64_t bytes = room_short_.load();
    return bytes == kUncounted ? std::nullopt : std::optional(bytes);
}

void JobControl::set_in_flight(const std::string& file, std::uint64_t bytes) {
    std::lock_guard lock(in_flight_mutex_);
    in_flight_[file] = bytes;
}

void JobControl::clear_in_flight(std::string_view file) {
    std::lock_guard lock(in_flight_mutex_);
    if (auto it = in_flight_.find(std::string(file)); it != in_flight_.end()) in_flight_.erase(it);
}

std::uint64_t JobControl::in_flight_total() const {
    std::lock_guard lock(in_flight_mutex_);
    std::uint64_t sum = 0;
    for (const auto& [file, bytes] : in_flight_) sum += bytes;
    return sum;
}

void JobControl::clear_all_in_flight() {
    std::lock_guard lock(in_flight_mutex_);
    in_flight_.clear();
}

std::uint64_t job_progress_bytes(const JobControl& control) {
    return control.done.load() + control.in_flight_total();
}

std::uint64_t job_rate(const JobControl& control) {
    const auto running = control.paused.running_since(control.start);
    const double seconds = std::chrono::duration<double>(running.time).count();
    const double rate = static_cast<double>(running.bytes) / std::max(seconds, 1.0);
    if (!(rate > 0)) return 0;
    if (rate >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rate);
}

void reset_job_rate(JobControl& control) {
    control.done = 0;
    control.clear_all_in_flight();
    control.note_room_short(std::nullopt);
}

}  // namespace varuno::downloads
