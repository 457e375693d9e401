/*
 * Scans raw index text for digest and size pairs, hashes the matching files on background threads,
 * and tells which download items were already found right. One thread reads and scans the text,
 * then it and its helpers draw sightings from a shared counter until none are left or the work is
 * stopped. A result is a pointer into the folder table, so the ObjectFolders must outlive the
 * checks. Results may be matched against items only once the threads are joined, since nothing
 * else guards them.
 */
#include "minecraft/asset_objects.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "downloads/download_batch.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::minecraft {

namespace {

// Expects a hexadecimal digit and checks nothing. Lower and upper case get separate values: 'f'
// gives 15, 'A' gives 16 and 'F' gives 21.
std::size_t digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::size_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::size_t>(c - 'a' + 10);
    return static_cast<std::size_t>(c - 'A' + 16);
}

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The raw text of the string that starts after the quote at `at`, escapes left as written; `at`
// moves past its closing quote. None when the text ends first.
std::optional<std::string_view> raw_string(std::string_view text, std::size_t& at) {
    const std::size_t begin = at;
    for (; at < text.size(); ++at) {
        // The character after a backslash is skipped, so an escaped quote does not end the string.
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '"') {
            return text.substr(begin, at++ - begin);
        }
    }
    return std::nullopt;
}

// Plain digits that fit 64 bits and are not the start of a fraction or an exponent.
std::optional<std::uint64_t> plain_whole(std::string_view text, std::size_t at) {
    std::uint64_t value = 0;
    const std::size_t begin = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto d = static_cast<std::uint64_t>(text[at] - '0');
        // Tested before multiplying, so the value never wraps: 1844674407370955161 may still take
        // a 5, giving the 64-bit maximum, but not a 6.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    if (at == begin ||
        (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E')))
        return std::nullopt;
    return value;
}

}  // namespace

Result<const std::filesystem::path*> ObjectFolders::folder(std::string_view prefix) {
    // A failure is stored instead of thrown, so the join counts as done and later calls get the
    // same failure without trying again.
    std::call_once(root_once_, [&] {
        auto joined = platform::resolve_safe_path(data_root_, "assets/objects");
        if (joined)
            root_ = std::move(*joined);
        else
            root_failure_ = std::move(joined).error();
    });
    if (root_failure_) return std::unexpected(*root_failure_);
    // Row and column of a 22 by 22 table: "fF" lands in slot 15 * 22 + 21 = 351, and "FF" in the
    // last one, 483.
    Slot& slot = slots_[digit(prefix[0]) * kDigits + digit(prefix[1])];
    std::call_once(slot.once, [&] {
        auto joined = platform::resolve_safe_path(root_, prefix);
        if (joined)
            slot.path = std::move(*joined);
        else
            slot.failure = std::move(joined).error();
    });
    if (slot.failure) return std::unexpected(*slot.failure);
    return &slot.path;
}

// The sightings hold views into `text`, which must stay alive and unmoved as long as they are
// used.
std::vector<ObjectSighting> sight_objects(std::string_view text) {
    std::vector<ObjectSighting> found;
    // The members of the innermost object being read; an object opened inside it starts anew.
    bool open = false;
    ObjectSighting current;
    bool hash = false;
    bool size = false;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at++];
        if (c == '{') {
            open = true;
            hash = size = false;
        } else if (c == '}') {
            // Clearing `open` afterwards keeps an enclosing object from being counted: in
            // {"a":{"hash":…,"size":5}} the inner brace records a sighting and the outer one
            // records nothing.
            if (open && hash && size) found.push_back(current);
            open = false;
        } else if (c == '"') {
            const auto key = raw_string(text, at);
            // An unfinished string ends the scan, but the sightings found before it are kept.
            if (!key) break;
            std::size_t value = at;
            while (value < text.size() && is_space(text[value])) ++value;
            if (value >= text.size() || text[value] != ':') continue;  // a value, not a key
            ++value;
            while (value < text.size() && is_space(text[value])) ++value;
            if (value >= text.size()) break;
            if (*key == "hash" && text[value] == '"') {
                std::size_t end = value + 1;
                const auto digest = raw_string(text, end);
                if (!digest) break;
                hash = platform::is_digest_hex(platform::HashKind::sha1, *digest);
                current.hash = *digest;
                at = end;
            } else if (*key == "size") {
                const auto whole = plain_whole(text, value);
                size = whole.has_value();
                current.size = whole.value_or(0);
                at = value;
            } else {
                // Scanning resumes at the value itself, so an object or string that starts there
                // is still seen by the loop.
                at = value;
            }
        }
    }
    return found;
}

EarlyObjectChecks::EarlyObjectChecks(IndexText read_index, ObjectFolders& folders,
                                     const downloads::JobControl& control)
    : folders_(folders), control_(control) {
    try {
        first_ = std::jthread([this, read = std::move(read_index)] { start(read); });
    } catch (const std::system_error&) {
        // No checks ahead; the downloads check every file.
    }
}

void EarlyObjectChecks::start(const IndexText& read_index) {
    try {
        text_ = read_index();
        sightings_ = sight_objects(text_);
        right_.assign(sightings_.size(), nullptr);
    } catch (...) {
        // Both lists are emptied together, because a half-made pair would let an index into one
        // run past the other.
        sightings_.clear();
        right_.clear();
        return;
    }
    std::vector<std::jthread> helpers;
    // This thread checks files too, so the helper count starts at 1: with 3 sightings at most 2
    // helpers start.
    const std::size_t wanted = std::min(downloads::kBatchInFlight, sightings_.size());
    for (std::size_t i = 1; i < wanted && !stopped_.load(); ++i) {
        try {
            helpers.emplace_back([this] { check_run(); });
        } catch (const std::system_error&) {
            break;  // fewer checks ahead
        }
    }
    // The helpers join when the vector goes out of scope, so joining `first_` waits for them as
    // well.
    check_run();
}

void EarlyObjectChecks::stop() {
    stopped_ = true;
    if (first_.joinable()) first_.join();
}

void EarlyObjectChecks::check_run() {
    try {
        std::string path;
        // Each fetch_add hands an index to one thread only, so no two threads write the same
        // element of `right_`. The counter may run past the end, which the size test catches.
        for (std::size_t i; !stopped_.load() && (i = next_.fetch_add(1)) < sightings_.size();) {
            // A pause ends this thread's checks for good; they do not resume with the job.
            if (control_.cancelled.load() || control_.paused.load()) return;
            const ObjectSighting& s = sightings_[i];
            auto folder = folders_.folder(s.hash.substr(0, 2));
            if (!folder) continue;
            path.assign((*folder)->native()).append("/").append(s.hash);
            auto right = downloads::verify_file_sha1(path, s.hash, s.size);
            if (right && *right) right_[i] = *folder;
        }
    } catch (...) {
        // Memory ran out: what was not found right is checked again by the downloads.
    }
}

std::vector<bool> EarlyObjectChecks::found_in_place(
    std::span<const downloads::DownloadItem> items) const {
    std::vector<bool> found(items.size());
    // The right sightings by digest text, in a table of their places.
    constexpr std::size_t kFree = std::numeric_limits<std::size_t>::max();
    // At least twice as many slots as sightings, so a free one always remains and probing ends: 3
    // sightings give 8 slots, none gives 1.
    const std::size_t mask = std::bit_ceil(sightings_.size() * 2 + 1) - 1;
    std::vector<std::size_t> table(mask + 1, kFree);
    const auto slot_of = [&](std::string_view hash) {
        return std::hash<std::string_view>{}(hash)&mask;
    };
    for (std::size_t i = 0; i < sightings_.size(); ++i) {
        if (!right_[i]) continue;
        std::size_t at = slot_of(sightings_[i].hash);
        while (table[at] != kFree) at = (at + 1) & mask;
        table[at] = i;
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        const downloads::DownloadItem& item = items[k];
        if (item.checksum.kind != downloads::ChecksumKind::sha1) continue;
        const std::string_view hash = item.checksum.hex;
        const std::string_view path = item.path.native();
        for (std::size_t at = slot_of(hash); table[at] != kFree; at = (at + 1) & mask) {
            const ObjectSighting& s = sightings_[table[at]];
            const std::string_view folder = right_[table[at]]->native();
            // Digests compare as text, so a different letter case is no match. The path must be
            // exactly folder, slash, digest: a 20-character folder needs 61 characters. On a
            // mismatch probing goes on, as the same digest may have been sighted again with
            // another size.
            if (s.hash == hash && s.size == item.size &&
                path.size() == folder.size() + 1 + hash.size() && path.starts_with(folder) &&
                path[folder.size()] == '/' && path.ends_with(hash)) {
                found[k] = true;
                break;
            }
        }
    }
    return found;
}

}  // namespace varuno::minecraft
