#include "social/messages.hpp"

#include <array>

namespace varuno::social {

namespace {

template <class M>
Result<std::string> frame_of(const M& message) {
    std::string payload;
    payload.reserve(128);
    record::write(message, payload);
    if (payload.size() > kMaxFramePayload) return fail(std::string(kMessageTooLarge));
    auto n = static_cast<std::uint32_t>(payload.size());
    std::string frame{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                      static_cast<char>(n >> 8), static_cast<char>(n)};
    return frame + payload;
}

template <class M>
Status write_of(FrameWriter& out, const M& message) {
    VARUNO_TRY(frame, frame_of(message));
    return out.write_all(
        std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
}

template <class M>
Result<M> read_of(FrameReader& in) {
    std::array<std::uint8_t, 4> head{};
    VARUNO_CHECK(in.read_exact(head));
    std::uint32_t n = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                      (std::uint32_t{head[2]} << 8) | std::uint32_t{head[3]};
    if (n == 0 || n > kMaxFramePayload) return fail(std::string(kBadMessageLength));
    std::string payload(n, '\0');
    VARUNO_CHECK(
        in.read_exact(std::span(reinterpret_cast<std::uint8_t*>(payload.data()), payload.size())));
    return record::read<M>(payload);
}

}  // namespace

Result<std::string> frame_message(const Request& message) {
    return frame_of(message);
}
Result<std::string> frame_message(const Reply& message) {
    return frame_of(message);
}
Status write_friend_message(FrameWriter& out, const Request& message) {
    return write_of(out, message);
}
Status write_friend_message(FrameWriter& out, const Reply& message) {
    return write_of(out, message);
}
Result<Request> read_friend_request(FrameReader& in) {
    return read_of<Request>(in);
}
Result<Reply> read_friend_reply(FrameReader& in) {
    return read_of<Reply>(in);
}

}  // namespace varuno::social
