// The building blocks under DEFLATE: bit stream, Huffman codes, LZ77.
#include <gtest/gtest.h>

#include <numeric>

#include "fw/bitstream.h"
#include "fw/huffman.h"
#include "fw/lz77.h"
#include "fw/tests/compress_test_util.h"

namespace {

using namespace qor::fw;
using namespace qor::fw::testing;

TEST(Bitstream, ReverseTable) {
    // The table reverses 15-bit values, so bit 0 moves to bit 14: 1 becomes 0x4000, and bits 0 and
    // 2 of 0b101 land on bits 14 and 12. Reversing twice must give the index back, which the loop
    // samples in steps of 97.
    const auto& rev = bitstream::rev();
    EXPECT_EQ(rev[0], 0);
    EXPECT_EQ(rev[1], 0x4000);
    EXPECT_EQ(rev[0x4000], 1);
    EXPECT_EQ(rev[0b101], 0b101 << 12);
    for (std::uint32_t i = 0; i < 32768; i += 97) EXPECT_EQ(rev[rev[i]], i);
}

TEST(Bitstream, ReadsLeastSignificantFirstAndZeroPastTheEnd) {
    const Bytes buf = {0b10110100, 0b01101001, 0xFF};
    EXPECT_EQ(bitstream::readBits(buf, 0, 0x7), 0b100u);
    // Nine bits from offset 2 end at bit 10, so this value has to be joined from the first two
    // bytes, the second one supplying the higher bits.
    EXPECT_EQ(bitstream::readBits(buf, 2, 0x1FF), ((0b01101001u << 8 | 0b10110100u) >> 2) & 0x1FF);
    // The 16-bit read returns the whole shifted three-byte window, here 21 bits, and leaves
    // masking to the caller.
    EXPECT_EQ(bitstream::readBits16(buf, 3), (0xFF0000u | 0b01101001u << 8 | 0b10110100u) >> 3);
    EXPECT_EQ(bitstream::readBits(buf, 20, 0xFF), 0x0Fu);  // the high nibble of 0xFF, then zeros
    EXPECT_EQ(bitstream::readBits(buf, 1000, 0xFF), 0u);
    // Bit positions round up to whole bytes: 16 bits fill two bytes, and a 17th opens a third.
    EXPECT_EQ(bitstream::byteOffset(0), 0u);
    EXPECT_EQ(bitstream::byteOffset(1), 1u);
    EXPECT_EQ(bitstream::byteOffset(16), 2u);
    EXPECT_EQ(bitstream::byteOffset(17), 3u);
}

TEST(Bitstream, WritesIntoZeroedBytesAndReadsBack) {
    Bytes buf(8, 0);
    std::size_t pos = 0;
    // The widths add up to 32 bits, so the fields fit the eight bytes with room to spare. Their
    // start offsets 0, 3, 12, 13 and 30 make several of them straddle byte boundaries.
    const std::pair<std::uint32_t, unsigned> fields[] = {{5, 3}, {0x1AB, 9}, {0, 1}, {0x1FFFF, 17}, {3, 2}};
    for (auto [value, bits] : fields) {
        // A field can start up to 7 bits into its first byte. Nine bits then still fit two bytes
        // (7 + 9 = 16) and 17 bits fit three (7 + 17 = 24), which is why the width picks the call.
        if (bits <= 9) bitstream::writeBits(buf, pos, value); else bitstream::writeBits16(buf, pos, value);
        pos += bits;
    }
    pos = 0;
    for (auto [value, bits] : fields) {
        // The mask passed to readBits cuts the field out. The wider read also carries bits of the
        // following fields, so it has to be masked here before comparing.
        const std::uint32_t got = bits <= 9 ? bitstream::readBits(buf, pos, (1u << bits) - 1)
                                            : bitstream::readBits16(buf, pos) & ((1u << bits) - 1);
        EXPECT_EQ(got, value);
        pos += bits;
    }
    Bytes small(1, 0);
    bitstream::writeBits16(small, 4, 0xFFFF);  // past the end: dropped, no overflow
    // Only the low four bits of 0xFFFF have room, in bits 4 to 7, which gives 0xF0.
    EXPECT_EQ(small[0], 0xF0);
}

TEST(Bitstream, SliceAndMax) {
    const Bytes b = {1, 2, 3, 4, 5};
    EXPECT_EQ(bitstream::slice(b), b);
    // A negative start is clamped to the beginning and does not count from the end, which would
    // have given {3, 4, 5}. An end past the data is clamped too, and an end before the start gives
    // an empty result.
    EXPECT_EQ(bitstream::slice(b, -3), b);
    EXPECT_EQ(bitstream::slice(b, 1, 3), (Bytes{2, 3}));
    EXPECT_EQ(bitstream::slice(b, 3, 100), (Bytes{4, 5}));
    EXPECT_EQ(bitstream::slice(b, 4, 2), Bytes());
    const int values[] = {3, 9, 2};
    EXPECT_EQ(bitstream::max(std::span<const int>(values)), 9);
}

// Adds up the share of the code space that the lengths take, in units of 2^-15, so a complete code
// gives exactly 2^15. Lengths {2, 2, 1} give 8192 + 8192 + 16384 = 32768. Zero marks an unused
// symbol and is skipped; lengths must not exceed 15, or the shift count would turn negative.
std::uint64_t kraftSum(const std::vector<std::uint8_t>& t) {
    std::uint64_t s = 0;
    for (auto l : t)
        if (l) s += std::uint64_t(1) << (15 - l);
    return s;
}

TEST(Huffman, SmallCases) {
    EXPECT_TRUE(huffman::buildTree(std::vector<std::uint32_t>{0, 0, 0}, 15).t.empty());
    // A lone symbol still needs a code of one bit. The result ends at the last used symbol, so
    // four frequencies give three lengths.
    const auto one = huffman::buildTree(std::vector<std::uint32_t>{0, 0, 5, 0}, 15);
    EXPECT_EQ(one.t, (std::vector<std::uint8_t>{0, 0, 1}));
    EXPECT_EQ(one.l, 1);
    // The two ones merge to a weight of 2, which then pairs with the last symbol: depth 2 for the
    // first two and 1 for the third.
    const auto three = huffman::buildTree(std::vector<std::uint32_t>{1, 1, 2}, 15);
    EXPECT_EQ(three.t, (std::vector<std::uint8_t>{2, 2, 1}));
}

// Lengths stay within the limit and form a complete code, also for skewed
// (Fibonacci) frequencies that need package-merge.
TEST(Huffman, LimitedLengthsAreCompleteAndOptimal) {
    // Unlimited Huffman coding of 30 Fibonacci weights builds a chain with codes up to 29 bits
    // long, so each of the three limits below really has to shorten codes.
    std::vector<std::uint32_t> fib(30);
    fib[0] = fib[1] = 1;
    for (std::size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
    for (int limit : {7, 9, 15}) {
        const auto tree = huffman::buildTree(fib, limit);
        EXPECT_LE(tree.l, limit);
        EXPECT_EQ(kraftSum(tree.t), 1u << 15) << limit;
        const auto k = huffman::kraft(tree.t);
        EXPECT_FALSE(k.oversubscribed);
        EXPECT_FALSE(k.incomplete);
    }
    // The fixed seed makes the rounds repeatable. About a third of the frequencies are zero, and
    // the product of two random factors skews the rest.
    std::mt19937_64 rng(5);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint32_t> freqs(1 + rng() % 300);
        for (auto& f : freqs) f = rng() % 3 == 0 ? 0 : static_cast<std::uint32_t>(1 + (rng() % 1000) * (rng() % 1000));
        const int limit = round % 2 ? 7 : 15;
        const auto used = std::count_if(freqs.begin(), freqs.end(), [](auto f) { return f != 0; });
        // Seven bits give at most 128 distinct codes, so no valid tree exists for more used
        // symbols.
        if (limit == 7 && used > 128) continue;
        const auto tree = huffman::buildTree(freqs, limit);
        ASSERT_LE(tree.l, limit);
        // With a single used symbol the one-bit code fills just half of the code space, and with
        // none there is no code, so completeness is asked for from two symbols on.
        if (used >= 2) {
            ASSERT_EQ(kraftSum(tree.t), 1u << 15);
        }
        // A symbol has a length exactly when it occurs. The index is tested against the size first
        // because trailing unused symbols are cut from the result.
        for (std::size_t i = 0; i < freqs.size(); ++i)
            ASSERT_EQ(i < tree.t.size() && tree.t[i] != 0, freqs[i] != 0) << i;
    }
}

TEST(Huffman, CanonicalCodesAndDecodeTable) {
    // RFC 1951 section 3.2.2 example: lengths (3, 3, 3, 3, 3, 2, 4, 4).
    const std::vector<std::uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
    const auto codes = huffman::buildMap(lengths, 4, false);
    const std::uint16_t expected[] = {0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const auto& rev = bitstream::rev();
        // The map holds codes with their bits reversed, ready for a stream that is filled from the
        // least significant bit. Symbol 1 has code 011: reversed over 15 bits and shifted right by
        // 12, it becomes 110.
        EXPECT_EQ(codes[i], rev[expected[i]] >> (15 - lengths[i])) << i;
    }
    // The decode table has 2^4 slots, indexed by the next four stream bits. An entry packs the
    // symbol above a four-bit length: symbol 5 with length 2 is 5 * 16 + 2 = 82.
    const auto table = huffman::buildMap(lengths, 4, true);
    ASSERT_EQ(table.size(), 16u);
    for (std::size_t sym = 0; sym < lengths.size(); ++sym)
        EXPECT_EQ(table[codes[sym]], (sym << 4) | lengths[sym]) << sym;
    // Incomplete: a single code of length 2 leaves empty slots.
    const auto sparse = huffman::buildMap(std::vector<std::uint8_t>{2}, 2, true);
    // Symbol 0 with length 2 packs to 2. The other three slots stay 0, a value no real entry can
    // have since its length is at least 1.
    EXPECT_EQ(sparse, (std::vector<std::uint16_t>{2, 0, 0, 0}));
    EXPECT_TRUE(huffman::kraft(std::vector<std::uint8_t>{2}).incomplete);
    EXPECT_TRUE(huffman::kraft(std::vector<std::uint8_t>{1, 1, 1}).oversubscribed);
}

// Turns the flat token pairs into records for decodeStream. A pair starting with 0 is a literal
// whose byte follows; otherwise it is a match length and its distance. Literals are compared with
// the input on the way, and the final position shows that the tokens cover the data from start to
// its end without a gap.
std::vector<lz77::Record> recordsOf(const lz77::Tokens& t, const Bytes& data, std::size_t start) {
    std::vector<lz77::Record> r;
    std::size_t pos = start;
    for (std::size_t i = 0; i < t.count; ++i) {
        const auto a = t.tokens[2 * i], b = t.tokens[2 * i + 1];
        if (a == 0) {
            EXPECT_EQ(b, data[pos]);
            r.push_back({static_cast<std::uint8_t>(b), 0, 0});
            ++pos;
        } else {
            r.push_back({0, static_cast<std::size_t>(a), static_cast<std::size_t>(b)});
            pos += static_cast<std::size_t>(a);
        }
    }
    EXPECT_EQ(pos, data.size());
    return r;
}

TEST(Lz77, OptionsAreNormalized) {
    lz77::Options o;
    o.windowBits = 30;
    o.minMatch = 1;
    o.chainDepth = 0;
    o.hashBits = 30;
    o.niceLength = 1000;
    o.goodLength = 999;
    o.maxLazy = 999;
    // Values out of range are pulled to the nearest bound instead of being refused: 30 window bits
    // become 24, a minimum match of 1 becomes 3.
    const auto n = lz77::normalize(o);
    EXPECT_EQ(n.windowBits, 24);
    EXPECT_EQ(n.minMatch, 3);
    EXPECT_EQ(n.chainDepth, 1);
    EXPECT_EQ(n.hashBits, 22);
    EXPECT_EQ(*n.niceLength, 258);
    EXPECT_EQ(n.goodLength, 258);
    EXPECT_EQ(n.maxLazy, 258);
    // An unset nice length is filled in with 258, the longest match DEFLATE can express, so it can
    // be dereferenced after normalizing.
    EXPECT_EQ(*lz77::normalize({}).niceLength, 258);
}

// Tokens expand back to the input, with and without lazy matching, chain
// skipping, a caller's hash and a start position.
TEST(Lz77, TokensDecodeToTheInput) {
    const Bytes data = textOfSize(sampleText(), 150000, 9);
    // Bits 0 and 1 of the variant switch lazy matching and chain skipping, so 0 to 3 cover the
    // four combinations. Variant 4 has both off and uses the caller's hash with three-byte
    // matches.
    for (int variant = 0; variant < 5; ++variant) {
        lz77::Options o;
        o.lazy = variant & 1;
        o.chainSkip = variant & 2;
        o.minMatch = variant == 4 ? 3 : 4;
        if (variant == 4)
            o.hashFn = [](std::span<const std::uint8_t> d, std::size_t p) -> std::uint32_t {
                // The hash reads three bytes from p, in line with the minimum match of 3, so p + 2
                // must lie inside the data.
                return d[p] * 31u + d[p + 1] * 7u + d[p + 2];
            };
        const auto tokens = lz77::encodeTokens(data, o);
        // Fewer tokens than a third of the bytes means more than three bytes per token on average,
        // so an encoder that emitted just literals would fail here.
        EXPECT_LT(tokens.count, data.size() / 3) << variant;
        const auto records = recordsOf(tokens, data, 0);
        Bytes out(data.size());
        EXPECT_EQ(lz77::decodeStream(out, records), data.size());
        EXPECT_EQ(out, data) << variant;
        for (std::size_t i = 0; i < tokens.count; ++i)
            if (tokens.tokens[2 * i]) {
                EXPECT_GE(tokens.tokens[2 * i], o.minMatch);
                EXPECT_LE(tokens.tokens[2 * i], 258);
                EXPECT_LT(tokens.tokens[2 * i + 1], 1 << 16);
            }
    }
    // From a start position: the bytes before it are only history.
    lz77::Options o;
    o.start = 70000;
    const auto tail = lz77::encodeTokens(data, o);
    std::size_t covered = 0;
    // A literal covers one byte and a match its length, so the sum must be the 80000 bytes from
    // the start position on.
    for (std::size_t i = 0; i < tail.count; ++i) covered += tail.tokens[2 * i] ? tail.tokens[2 * i] : 1;
    EXPECT_EQ(covered, data.size() - 70000);
}

TEST(Lz77, CallerTokensAndCallbacks) {
    const Bytes data = bytesOf("abcabcabcabcabcabcXabcabc");
    // Four integers hold two tokens, too few for this input, and the encoder reports that by
    // throwing.
    std::vector<std::int32_t> small(4);
    EXPECT_THROW(lz77::encodeTokens(data, {}, &small), std::length_error);
    // Two integers per input byte is the worst case, when each byte becomes a literal.
    std::vector<std::int32_t> room(2 * data.size());
    lz77::Options o;
    o.minMatch = 3;
    const auto t = lz77::encodeTokens(data, o, &room);
    Bytes rebuilt;
    std::size_t calls = 0;
    lz77::encode(data, o,
                 {[&](std::size_t pos) {
                      EXPECT_EQ(pos, rebuilt.size());
                      rebuilt.push_back(data[pos]);
                      ++calls;
                  },
                  [&](std::size_t pos, std::size_t len, std::size_t dist) {
                      EXPECT_EQ(pos, rebuilt.size());
                      // Copying one byte at a time lets a match overlap its own output: at
                      // distance 3 after "abc", the source moves on into bytes this loop has just
                      // appended.
                      for (std::size_t i = 0; i < len; ++i) rebuilt.push_back(rebuilt[rebuilt.size() - dist]);
                      ++calls;
                  }});
    EXPECT_EQ(rebuilt, data);
    EXPECT_EQ(t.count, calls);
    EXPECT_LT(calls, data.size());
}

TEST(Lz77, ScannerFillsInPieces) {
    const Bytes data = textOfSize(sampleText(), 40000, 12);
    const auto whole = lz77::encodeTokens(data, {});
    auto scanner = lz77::createScanner(data, {});
    std::vector<std::int32_t> tokens;
    while (!scanner->done()) scanner->fill(tokens, 7);
    // The sizes are compared first because std::equal with three iterators reads as many values
    // from the second range as the first one holds. Filling in small steps must not change a
    // token.
    ASSERT_EQ(tokens.size(), 2 * whole.count);
    EXPECT_TRUE(std::equal(tokens.begin(), tokens.end(), whole.tokens.begin()));
}

TEST(Lz77, FindMatchOnCallerChains) {
    const Bytes data = bytesOf("hello world, hello world");
    lz77::Options o;
    o.windowBits = 8;
    o.hashBits = 10;
    o.minMatch = 3;
    // head has one slot per 10-bit hash and prev one per input position; -1 ends a chain. The hash
    // calls below must use the same minimum length and bit count as the options, or findMatch
    // would look in other slots.
    std::vector<std::int32_t> head(1 << 10, -1), prev(data.size(), -1);
    for (std::size_t p = 0; p < 13; ++p) {
        const auto h = lz77::defaultHash(data, p, 3, 10);
        // The old head is saved before it is replaced. In the opposite order p would link to
        // itself and the chain would never end.
        prev[p] = head[h];
        head[h] = static_cast<std::int32_t>(p);
    }
    // Positions 0 to 12 cover "hello world, ", so the search at 13 finds the 11 bytes of the
    // second "hello world" 13 bytes back.
    const auto m = lz77::findMatch(data, 13, head, prev, o);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->len, 11u);
    EXPECT_EQ(m->dist, 13u);
    // The chains already contain positions after 5 here. A match found from 5 may still not reach
    // back before the start of the data.
    EXPECT_FALSE(lz77::findMatch(data, 5, head, prev, o) && lz77::findMatch(data, 5, head, prev, o)->dist > 5);
}

TEST(Lz77, DecodeStreamChecksItsInput) {
    Bytes out(4);
    // After one literal there is a single byte of history, so distance 2 points before the output.
    // The second list asks for 1 + 4 = 5 bytes in a buffer of 4.
    const std::vector<lz77::Record> far = {{'a', 0, 0}, {0, 3, 2}};
    EXPECT_THROW(lz77::decodeStream(out, far), std::out_of_range);
    const std::vector<lz77::Record> overlong = {{'a', 0, 0}, {0, 4, 1}};
    EXPECT_THROW(lz77::decodeStream(out, overlong), std::out_of_range);
    // Distance 1 repeats the last byte, so one literal and a match of three fill the four bytes.
    const std::vector<lz77::Record> ok = {{'a', 0, 0}, {0, 3, 1}};
    EXPECT_EQ(lz77::decodeStream(out, ok), 4u);
    EXPECT_EQ(out, bytesOf("aaaa"));
}

}  // namespace
