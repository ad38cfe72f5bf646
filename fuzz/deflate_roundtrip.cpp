// Compress-then-inflate: every level, lazy matching, hash size, preset
// dictionary and stream chunking must give output that inflates back to the
// input, with our decoder and (when present) zlib's. The first four bytes
// pick the options.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fw/deflate.h"

#ifdef QOR_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

#define QOR_CHECK(cond)          \
    do {                         \
        if (!(cond)) std::abort(); \
    } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t a = data[0], b = data[1], c = data[2];
    const std::size_t chunk = 1 + std::size_t(data[3]) * 61;
    // Repeat the input now and then so long matches and windows get exercised.
    std::vector<std::uint8_t> in(data + 4, data + size);
    if (c & 0x80) {
        const std::size_t unit = in.size();
        for (std::size_t i = 0; unit && i < 40 && in.size() < 65536; ++i)
            in.insert(in.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(unit));
    }

    qor::fw::DeflateOptions opts;
    opts.level = a % 10;
    opts.lazy = a & 0x10;
    if (a & 0x20) opts.mem = b % 5;  // larger hashes only cost time here
    std::vector<std::uint8_t> dictionary;
    if (a & 0x40) {
        const std::size_t split = std::min<std::size_t>(in.size(), b);
        dictionary.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(split));
        opts.dictionary = dictionary;
    }

    const auto packed = qor::fw::deflateSync(in, opts);
    qor::fw::InflateOptions iopts;
    iopts.dictionary = dictionary;
    QOR_CHECK(qor::fw::inflateSync(packed, iopts) == in);

    // Streamed compression with a flush now and then.
    std::vector<std::uint8_t> streamed;
    qor::fw::DeflateStream ds(opts, [&](std::span<const std::uint8_t> bytes, bool) {
        streamed.insert(streamed.end(), bytes.begin(), bytes.end());
    });
    // A flush re-hashes the 32 KiB history, so a handful per input is enough.
    const std::size_t chunks = (in.size() + chunk - 1) / chunk;
    const std::size_t flushEvery = std::max<std::size_t>(1, chunks / 4);
    for (std::size_t at = 0, k = 0; at < in.size(); at += chunk, ++k) {
        const std::size_t n = std::min(chunk, in.size() - at);
        ds.push(std::span(in).subspan(at, n));
        if ((c & 1) && k % flushEvery == flushEvery - 1) ds.flush();
    }
    ds.push({}, true);
    QOR_CHECK(qor::fw::inflateSync(streamed, iopts) == in);

    const auto framed = qor::fw::zlibSync(in, opts);
    qor::fw::UnzlibOptions uopts;
    uopts.dictionary = dictionary;
    QOR_CHECK(qor::fw::unzlibSync(framed, uopts) == in);

#ifdef QOR_HAVE_ZLIB
    if (dictionary.empty()) {
        std::vector<std::uint8_t> out(in.size() + 1);
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(packed.data());
        z.avail_in = static_cast<uInt>(packed.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_FINISH);
        QOR_CHECK(r == Z_STREAM_END && z.total_out == in.size() && std::equal(in.begin(), in.end(), out.begin()));
        inflateEnd(&z);
    }
#endif
    return 0;
}
