// Raw DEFLATE decoding of arbitrary bytes: the one-shot call, the caller's
// buffer form and the stream must agree, stay inside maxOutput, and accept
// everything zlib accepts with the same result. The first byte picks the
// options, the second the chunk size of the stream.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "fw/deflate.h"

#ifdef QOR_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using qor::fw::CompressionError;

struct Outcome {
    std::optional<std::vector<std::uint8_t>> bytes;
    int errnum = -1;
};

#define QOR_CHECK(cond)          \
    do {                         \
        if (!(cond)) std::abort(); \
    } while (0)

template <class F>
Outcome attempt(F f) {
    Outcome o;
    try {
        o.bytes = f();
    } catch (const CompressionError& e) {
        o.errnum = e.errnum();
    }
    return o;
}

constexpr std::size_t kCap = 1 << 20;  // keeps decompression bombs cheap

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t mode = data[0];
    const std::size_t chunk = 1 + data[1] % 64;
    const std::vector<std::uint8_t> in(data + 2, data + size);  // exact-size copy

    std::vector<std::uint8_t> dictionary;
    if (mode & 1) dictionary.assign(300, 'a');
    qor::fw::InflateOptions opts;
    opts.dictionary = dictionary;
    opts.maxOutput = (mode & 2) ? std::size_t(mode >> 2) * 61 : kCap;

    const Outcome one = attempt([&] { return qor::fw::inflateSync(in, opts); });
    if (one.bytes) QOR_CHECK(one.bytes->size() <= *opts.maxOutput);
    QOR_CHECK(one.bytes || one.errnum >= 0);

    // The stream, fed in chunks, gives the same result or the same error.
    const Outcome streamed = attempt([&] {
        std::vector<std::uint8_t> got;
        qor::fw::InflateStream stream(opts, [&](std::span<const std::uint8_t> b, bool) {
            got.insert(got.end(), b.begin(), b.end());
        });
        for (std::size_t at = 0; at < in.size(); at += chunk) {
            const std::size_t n = std::min(chunk, in.size() - at);
            stream.push(std::span(in).subspan(at, n), at + n == in.size());
        }
        return got;
    });
    QOR_CHECK(streamed.bytes.has_value() == one.bytes.has_value());
    if (one.bytes) QOR_CHECK(*streamed.bytes == *one.bytes);
    else QOR_CHECK(streamed.errnum == one.errnum);

    // A caller's buffer of some size: fits exactly when the output fits.
    const std::size_t room = (std::size_t(data[1]) * 37) % 2048;
    std::vector<std::uint8_t> buffer(room);
    const Outcome into = attempt([&] {
        const std::size_t n = qor::fw::inflateInto(in, buffer, opts);
        return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    });
    if (one.bytes && one.bytes->size() <= room) QOR_CHECK(into.bytes && *into.bytes == *one.bytes);
    if (!one.bytes || one.bytes->size() > room) QOR_CHECK(!into.bytes);

#ifdef QOR_HAVE_ZLIB
    // Whatever zlib decodes, we decode to the same bytes (zlib is stricter:
    // it also refuses incomplete code sets, which we accept).
    if (dictionary.empty() && !(mode & 2)) {
        static std::vector<std::uint8_t> out(kCap + 1);
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_FINISH);
        const std::size_t n = z.total_out;
        inflateEnd(&z);
        if (r == Z_STREAM_END && n <= kCap) {
            QOR_CHECK(one.bytes);
            QOR_CHECK(one.bytes->size() == n && std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), one.bytes->begin()));
        }
    }
#endif
    return 0;
}
