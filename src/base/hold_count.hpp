#pragma once
// A flag that several owners may hold at once: it stays raised until every owner has lowered
// the hold it raised itself, so one owner's end never lowers it under another.

#include <atomic>
#include <cstdint>

namespace varuno::base {

class HoldCount {
  public:
    void raise() { count_.fetch_add(1); }
    // Only by an owner that raised it.
    void lower() { count_.fetch_sub(1); }
    // Raises only when nobody holds it; false leaves nothing held.
    bool raise_alone() {
        std::uint32_t none = 0;
        return count_.compare_exchange_strong(none, 1);
    }
    bool load() const { return count_.load() != 0; }

  private:
    std::atomic<std::uint32_t> count_{0};
};

// An owner's hold, lowered when it goes out of scope unless kept.
class Hold {
  public:
    explicit Hold(HoldCount& count) : count_(&count) {}
    Hold(Hold&& other) noexcept : count_(other.count_) { other.count_ = nullptr; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
        if (count_) count_->lower();
    }
    // The hold outlives this owner (a completed data-root move keeps it until the restart).
    void keep() { count_ = nullptr; }

  private:
    HoldCount* count_;
};

}  // namespace varuno::base
