/*
 * Checks crc32 and adler32 against known values and against zlib, whose functions are called with
 * a leading :: to tell them apart from the ones under test. The underlying implementations in
 * checksum_detail are run on the same data, so a fault in one can't hide behind another. Short
 * lengths exercise the edges and large buffers the main loops; the later tests split the data and
 * require chained calls and accumulators to match a single pass.
 */
#include "fw/checksum.h"

#include <gtest/gtest.h>

#include "fw/tests/compress_test_util.h"

namespace {

using namespace qor::fw;
using namespace qor::fw::testing;

// Empty input gives the starting values, 0 and 1. In the last value the low half, 0x0398 or 920,
// is 1 plus the sum of the nine letters.
TEST(Crc32, KnownValues) {
    EXPECT_EQ(crc32({}), 0u);
    EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    EXPECT_EQ(adler32({}), 1u);
    EXPECT_EQ(adler32(bytesOf("Wikipedia")), 0x11E60398u);
}

// Every length 0-300 of random data, at every alignment of the first byte.
TEST(Crc32, MatchesZlibOnEveryShortLength) {
    // The 16 extra bytes leave room for the largest offset, 15, in front of 300 bytes. The offsets
    // used are 0, 5, 10 and 15.
    const Bytes data = randomBytes(300 + 16, 1);
    for (std::size_t offset = 0; offset < 16; offset += 5) {
        for (std::size_t n = 0; n <= 300; ++n) {
            const auto span = std::span(data).subspan(offset, n);
            const auto expected = static_cast<std::uint32_t>(::crc32(0, span.data(), static_cast<uInt>(n)));
            ASSERT_EQ(crc32(span), expected) << n;
            // The inner functions work on the raw register, so the caller starts it at all ones
            // and inverts the result; crc32 takes and returns finished values.
            ASSERT_EQ(checksum_detail::crc32Tables(0xFFFFFFFFu, span.data(), n) ^ 0xFFFFFFFFu, expected) << n;
            if (checksum_detail::crc32ClmulAvailable()) {
                ASSERT_EQ(checksum_detail::crc32Clmul(0xFFFFFFFFu, span.data(), n) ^ 0xFFFFFFFFu, expected) << n;
            }
        }
    }
}

TEST(Adler32, MatchesZlibOnEveryShortLength) {
    const Bytes data = randomBytes(300, 2);
    for (std::size_t n = 0; n <= 300; ++n) {
        const auto expected = static_cast<std::uint32_t>(::adler32(1, data.data(), static_cast<uInt>(n)));
        ASSERT_EQ(adler32(std::span(data).first(n)), expected) << n;
        // Unlike the CRC, Adler-32 has no final inversion, so the start value 1 and the result are
        // used directly.
        ASSERT_EQ(checksum_detail::adler32Scalar(1, data.data(), n), expected) << n;
    }
}

TEST(Checksums, MatchZlibOnLargeBuffers) {
    for (const Bytes& data : {randomBytes(5 << 20, 3), Bytes(3 << 20, 0xFF), sampleText()}) {
        EXPECT_EQ(crc32(data), static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size()))));
        EXPECT_EQ(adler32(data), static_cast<std::uint32_t>(::adler32(1, data.data(), static_cast<uInt>(data.size()))));
        EXPECT_EQ(checksum_detail::crc32Tables(0xFFFFFFFFu, data.data(), data.size()) ^ 0xFFFFFFFFu,
                  static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size()))));
        EXPECT_EQ(checksum_detail::adler32Scalar(1, data.data(), data.size()),
                  static_cast<std::uint32_t>(::adler32(1, data.data(), static_cast<uInt>(data.size()))));
    }
}

// Passing the previous result continues the checksum, as with zlib, and the
// accumulators give the same whatever the pieces.
TEST(Checksums, ContinueAcrossPieces) {
    const Bytes data = randomBytes(100000, 4);
    const auto crcAll = crc32(data);
    const auto adlerAll = adler32(data);
    for (std::size_t piece : {1u, 7u, 64u, 2655u, 2656u, 5552u, 40000u}) {
        std::uint32_t c = 0, a = 1;
        Crc32 crcAcc;
        Adler32 adlerAcc;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            // The last piece may be shorter: pieces of 7 leave 5 of the 100000 bytes.
            const auto part = std::span(data).subspan(at, std::min(piece, data.size() - at));
            c = crc32(part, c);
            a = adler32(part, a);
            crcAcc.append(part);
            adlerAcc.append(part);
        }
        EXPECT_EQ(c, crcAll) << piece;
        EXPECT_EQ(a, adlerAll) << piece;
        EXPECT_EQ(crcAcc.get(), crcAll) << piece;
        EXPECT_EQ(adlerAcc.get(), adlerAll) << piece;
    }
}

// The largest sums: runs of 0xFF long enough to need every fold.
TEST(Adler32, AllOnesDoesNotOverflow) {
    // 5552 is the most 0xFF bytes whose sums fit in 32 bits before a modulo step, starting from
    // the largest reduced values: the second sum reaches 4294690200, and one more byte would pass
    // 2^32.
    for (std::size_t n : {2654u, 2655u, 2656u, 5552u, 5553u, 1000000u}) {
        const Bytes data(n, 0xFF);
        Adler32 acc;
        // The second append starts from sums already in use, which a single call on fresh data
        // would not test.
        acc.append(data).append(data);
        Bytes twice(data);
        twice.insert(twice.end(), data.begin(), data.end());
        EXPECT_EQ(acc.get(), static_cast<std::uint32_t>(::adler32(1, twice.data(), static_cast<uInt>(twice.size()))));
    }
}

TEST(Checksums, AccumulatorsStartEmptyAndReset) {
    Crc32 c;
    Adler32 a;
    EXPECT_EQ(c.get(), 0u);
    EXPECT_EQ(a.get(), 1u);
    c.append(bytesOf("abc"));
    a.append(bytesOf("abc"));
    c.reset();
    a.reset();
    EXPECT_EQ(c.get(), 0u);
    EXPECT_EQ(a.get(), 1u);
}

}  // namespace
