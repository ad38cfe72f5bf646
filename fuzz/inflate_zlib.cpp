// zlib-framed decoding of arbitrary bytes: unzlibSync with and without
// verification, the caller's buffer form and UnzlibStream must agree, and
// every frame zlib accepts decodes to the same bytes. The first byte picks the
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

#define QOR_CHECK(cond)          \
    do {                         \
        if (!(cond)) std::abort(); \
    } while (0)

template <class F>
std::optional<std::vector<std::uint8_t>> attempt(F f) {
    try {
        return f();
    } catch (const CompressionError&) {
        return std::nullopt;
    }
}

constexpr std::size_t kCap = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    const std::size_t chunk = 1 + data[1] % 64;
    std::vector<std::uint8_t> in(data + 2, data + size);
    // Often give the frame a valid header so the fuzzer reaches the payload.
    if ((mode & 4) && in.size() >= 2) {
        in[0] = 0x78;
        in[1] = 0x9C;
    }
    const std::vector<std::uint8_t> exact(in);

    std::vector<std::uint8_t> dictionary;
    if (mode & 1) dictionary.assign(100, 'z');
    qor::fw::UnzlibOptions opts;
    opts.dictionary = dictionary;
    opts.verify = !(mode & 2);
    opts.maxOutput = kCap;

    const auto one = attempt([&] { return qor::fw::unzlibSync(exact, opts); });
    if (one) QOR_CHECK(one->size() <= kCap);

    const auto streamed = attempt([&] {
        std::vector<std::uint8_t> got;
        qor::fw::UnzlibStream stream(opts, [&](std::span<const std::uint8_t> b, bool) {
            got.insert(got.end(), b.begin(), b.end());
        });
        if (exact.empty()) stream.push({}, true);
        for (std::size_t at = 0; at < exact.size(); at += chunk) {
            const std::size_t n = std::min(chunk, exact.size() - at);
            stream.push(std::span(exact).subspan(at, n), at + n == exact.size());
        }
        return got;
    });
    // With verification both forms check the same trailer; without it the
    // stream needs its final block where the one-shot call reads what it can.
    if (opts.verify) {
        QOR_CHECK(streamed.has_value() == one.has_value());
        if (one) QOR_CHECK(*streamed == *one);
    } else if (streamed && one) {
        QOR_CHECK(*streamed == *one);
    }

    std::vector<std::uint8_t> buffer(one ? one->size() : 64);
    const auto into = attempt([&] {
        const std::size_t n = qor::fw::unzlibInto(exact, buffer, opts);
        return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    });
    if (one) QOR_CHECK(into && *into == *one);

#ifdef QOR_HAVE_ZLIB
    if (dictionary.empty()) {
        static std::vector<std::uint8_t> out(kCap + 1);
        z_stream z{};
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(exact.data());
        z.avail_in = static_cast<uInt>(exact.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_FINISH);
        const std::size_t n = z.total_out;
        const std::size_t used = z.total_in;
        inflateEnd(&z);
        // zlib stops at its trailer; we take the last four bytes as the
        // trailer, so compare only frames that end there.
        if (r == Z_STREAM_END && n <= kCap && used == exact.size()) {
            QOR_CHECK(one);
            QOR_CHECK(one->size() == n && std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), one->begin()));
        }
    }
#endif
    return 0;
}
