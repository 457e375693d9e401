#include "platform/gzip.hpp"

#include <zlib.h>

#include <climits>

namespace varuno::platform {

namespace {

constexpr std::size_t kOutputStep = 64 * 1024;
constexpr int kGzipWindow = 15 + 16;  // 16: expect a gzip header and trailer, not zlib's

struct Inflater {
    z_stream stream{};
    bool ready = false;
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
};

}  // namespace

Result<std::string> gunzip(std::string_view bytes, std::size_t limit, std::string_view over_limit_message) {
    if (bytes.size() > UINT_MAX) return fail(std::string(kGzipDamagedMessage));
    Inflater z;
    if (inflateInit2(&z.stream, kGzipWindow) != Z_OK) return fail(std::string(kGzipDamagedMessage));
    z.ready = true;
    z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    for (;;) {
        // One byte of room past the limit tells an over-long stream from one that ends exactly there.
        const std::size_t room = limit + 1 - out.size();
        const std::size_t step = room < kOutputStep ? room : kOutputStep;
        const std::size_t old = out.size();
        out.resize(old + step);
        z.stream.next_out = reinterpret_cast<Bytef*>(out.data() + old);
        z.stream.avail_out = static_cast<uInt>(step);
        const int rc = inflate(&z.stream, Z_NO_FLUSH);
        out.resize(old + (step - z.stream.avail_out));
        if (out.size() > limit) return fail(std::string(over_limit_message));
        if (rc == Z_STREAM_END) return out;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(std::string(kGzipDamagedMessage));
        // No progress possible: the input ended before the stream did.
        if (rc == Z_BUF_ERROR && z.stream.avail_in == 0) return fail(std::string(kGzipDamagedMessage));
    }
}

}  // namespace varuno::platform
