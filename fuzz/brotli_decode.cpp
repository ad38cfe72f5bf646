// Brotli decoding of arbitrary bytes: a stream either decodes within the
// output limit or fails with a compression error, and a decoded stream
// decodes again to the same bytes under a limit of exactly its size and
// fails with EMAXOUT one byte below it.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "fw/brotli.h"

namespace {

#define QOR_CHECK(cond)            \
    do {                           \
        if (!(cond)) std::abort(); \
    } while (0)

constexpr std::size_t kCap = 1 << 20;  // keeps decompression bombs cheap

std::optional<std::vector<std::uint8_t>> decode(const std::vector<std::uint8_t>& in, std::size_t limit, int* errnum) {
    try {
        return qor::fw::brotliDecode(in, {.maxOutput = limit});
    } catch (const qor::fw::CompressionError& e) {
        *errnum = e.errnum();
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> in(data, data + size);  // exact-size copy
    int errnum = -1;
    const auto out = decode(in, kCap, &errnum);
    if (!out) {
        QOR_CHECK(errnum >= 0);
        return 0;
    }
    QOR_CHECK(out->size() <= kCap);
    QOR_CHECK(decode(in, out->size(), &errnum) == out);
    if (!out->empty()) {
        QOR_CHECK(!decode(in, out->size() - 1, &errnum));
        QOR_CHECK(errnum == static_cast<int>(qor::fw::CompressErrc::MaxOut));
    }
    return 0;
}
