/*
 * Writes a child's output to one descriptor under a mutex, which also guards the byte count and
 * the full flag.
 */
#include "platform/capped_log.hpp"

namespace varuno::platform {

void CappedLog::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (full_) return;
    // Text that lands exactly on the cap is still kept.
    if (written_ + text.size() > limit_) {
        full_ = true;
        (void)write_all(fd_.get(), kLogCutMarker);
        return;
    }
    if (write_all(fd_.get(), text)) written_ += text.size();
}

void CappedLog::write_last(std::string_view text) {
    std::lock_guard lock(mutex_);
    (void)write_all(fd_.get(), text);
}

}  // namespace varuno::platform
