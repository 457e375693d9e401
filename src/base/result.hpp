#pragma once
// The error model: every operation returns its value or one Korean sentence for the user.

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace varuno {

struct Failure {
    std::string message;  // the complete sentence shown to the user, unchanged
    std::string code;     // a fixed code for the few failures that carry one

    Failure() = default;
    explicit Failure(std::string m, std::string c = {}) : message(std::move(m)), code(std::move(c)) {}
    bool operator==(const Failure&) const = default;
};

template <class T>
using Result = std::expected<T, Failure>;
using Status = std::expected<void, Failure>;

inline std::unexpected<Failure> fail(std::string message) {
    return std::unexpected(Failure(std::move(message)));
}
inline std::unexpected<Failure> fail(Failure f) { return std::unexpected(std::move(f)); }

// The operating system's text of an errno value, e.g. "No such file or directory"; a sentence
// that leads it puts ": " between them.
std::string os_error_text(int err);
// The code of a write the system refused for want of room (a full disk, a spent quota): the road
// that knows which folder it filled tells it in a sentence of its own.
inline constexpr std::string_view kNoSpaceCode = "no_space";
inline std::unexpected<Failure> fail_os(int err = errno) {
    const bool full = err == ENOSPC || err == EDQUOT;
    return fail(Failure(os_error_text(err), full ? std::string(kNoSpaceCode) : std::string()));
}

}  // namespace varuno

// Propagates a failure: `VARUNO_TRY(x, expr)` declares x from a Result or returns its failure.
#define VARUNO_CAT_(a, b) a##b
#define VARUNO_CAT(a, b) VARUNO_CAT_(a, b)
#define VARUNO_TRY(var, expr)                                         \
    auto VARUNO_CAT(varuno_r_, __LINE__) = (expr);                    \
    if (!VARUNO_CAT(varuno_r_, __LINE__))                             \
        return std::unexpected(std::move(VARUNO_CAT(varuno_r_, __LINE__)).error()); \
    auto var = std::move(*VARUNO_CAT(varuno_r_, __LINE__))
#define VARUNO_CHECK(expr)                                            \
    do {                                                              \
        auto varuno_s_ = (expr);                                      \
        if (!varuno_s_) return std::unexpected(std::move(varuno_s_).error()); \
    } while (0)
