// One-shot DEFLATE and zlib: differential tests against zlib, the outputs the
// format fixes byte for byte, every error, and the options.
#include "fw/deflate.h"

#include <gtest/gtest.h>

#include "fw/tests/compress_test_util.h"

namespace {

using namespace qor::fw;
using namespace qor::fw::testing;

// Compares the one-shot compressor and decompressor with zlib in both directions, then checks
// fixed output bytes, error reports and options. The inputs are built on first use and kept, so
// the parameterized tests share one set. Hand-made streams come from a small bit writer and a
// header builder on top of it, and the error helper compares the number, message and code name of
// what is thrown. Random damage and noise then check that bad input ends in bounded output or a
// known error. Most checks finish by inflating back to the original data, since compressed bytes
// may differ from zlib's and still be valid.
const std::vector<NamedInput>& inputs() {
    static const auto v = differentialInputs();
    return v;
}

// ------------------------------------------------------------ differential

class ZlibToOurs : public ::testing::TestWithParam<int> {};

// zlib's output, raw and framed, inflates with ours to the same bytes.
TEST_P(ZlibToOurs, InflatesToTheSameBytes) {
    const int level = GetParam();
    for (const auto& [name, data] : inputs()) {
        // Window bits of -15 select raw DEFLATE, and 15 selects the same data inside a zlib header
        // and trailer.
        const Bytes raw = zlibCompress(data, level, -15);
        ASSERT_EQ(inflateSync(raw), data) << name;
        // A buffer with no spare byte: the decoder must fill it completely without reporting that
        // it is too small.
        Bytes exact(data.size());
        ASSERT_EQ(inflateInto(raw, exact), data.size()) << name;
        ASSERT_EQ(exact, data) << name;
        const Bytes framed = zlibCompress(data, level, 15);
        ASSERT_EQ(unzlibSync(framed), data) << name;
        ASSERT_EQ(unzlibInto(framed, exact), data.size()) << name;
        ASSERT_EQ(exact, data) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ZlibToOurs, ::testing::Values(0, 1, 6, 9));

class OursToZlib : public ::testing::TestWithParam<int> {};

// Our output at every level inflates with zlib to the same bytes.
TEST_P(OursToZlib, InflatesToTheSameBytes) {
    const int level = GetParam();
    DeflateOptions opts;
    opts.level = level;
    for (const auto& [name, data] : inputs()) {
        const Bytes raw = deflateSync(data, opts);
        const auto back = zlibDecompress(raw, -15, data.size());
        ASSERT_TRUE(back) << name;
        ASSERT_EQ(*back, data) << name;
        ASSERT_EQ(inflateSync(raw), data) << name;
        const Bytes framed = zlibSync(data, opts);
        const auto back2 = zlibDecompress(framed, 15, data.size());
        ASSERT_TRUE(back2) << name;
        ASSERT_EQ(*back2, data) << name;
    }
}

// The range excludes its end, so this runs levels 0 to 9.
INSTANTIATE_TEST_SUITE_P(Levels, OursToZlib, ::testing::Range(0, 10));

// Lazy matching and explicit hash sizes are options on top of the levels.
TEST(Deflate, LazyAndMemOptionsRoundTripThroughZlib) {
    const Bytes data = mixed(300000, 77);
    for (int level : {1, 4, 6, 9}) {
        // -1 stands for leaving the option unset, so the default hash size is tried next to three
        // explicit ones.
        for (int mem : {-1, 0, 4, 10}) {
            DeflateOptions opts;
            opts.level = level;
            opts.lazy = true;
            if (mem >= 0) opts.mem = mem;
            const Bytes raw = deflateSync(data, opts);
            const auto back = zlibDecompress(raw, -15, data.size());
            ASSERT_TRUE(back && *back == data) << level << " " << mem;
        }
    }
}

// Level 6 stays within 5% of zlib's level 6 on text.
TEST(Deflate, Level6SizeIsCloseToZlib) {
    const Bytes& text = sampleText();
    // Converted to double so that the ratio keeps its fraction; integer division would turn 1.2
    // into 1 and pass.
    const double ours = static_cast<double>(deflateSync(text).size());
    const double theirs = static_cast<double>(zlibCompress(text, 6, -15).size());
    EXPECT_LE(ours / theirs, 1.05);
}

TEST(Deflate, LevelsAreClamped) {
    const Bytes data = textOfSize(sampleText(), 5000, 3);
    DeflateOptions low, high;
    low.level = -4;
    high.level = 42;
    // -4 must act as level 0 and 42 as level 9, down to identical bytes.
    EXPECT_EQ(deflateSync(data, low), deflateSync(data, DeflateOptions{0}));
    EXPECT_EQ(deflateSync(data, high), deflateSync(data, DeflateOptions{9}));
}

// ------------------------------------------------------------ exact bytes

TEST(Deflate, EmptyInputBytes) {
    // 0x03 holds the final bit and type 1, followed by seven zero bits for end of block. At level
    // 0 it is a stored block instead: length 0 and its complement FFFF. The zlib form wraps the
    // first in 78 9C and the Adler-32 value 1.
    EXPECT_EQ(deflateSync({}), (Bytes{0x03, 0x00}));
    EXPECT_EQ(deflateSync({}, DeflateOptions{0}), (Bytes{0x01, 0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(zlibSync({}), (Bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(qor::fw::inflateSync(Bytes()), Bytes());
}

TEST(Deflate, StoredBlocksSplitAt65535) {
    // One byte more than the 16-bit length field can express, so a second block is needed for a
    // single byte.
    const Bytes data = randomBytes(65536, 8);
    const Bytes out = deflateSync(data, DeflateOptions{0});
    ASSERT_EQ(out.size(), 5 + 65535 + 5 + 1u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0x00, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 65535, out.begin() + 5));
    // The second header starts at 5 + 65,535 = 65,540. It has the final bit set, length 1 as 01 00
    // and the complement as FE FF, low byte first.
    EXPECT_EQ(Bytes(out.begin() + 65540, out.begin() + 65545), (Bytes{0x01, 0x01, 0x00, 0xFE, 0xFF}));
    EXPECT_EQ(out.back(), data.back());
    EXPECT_EQ(inflateSync(out), data);
}

// zlib headers carry the level class and a check that makes them multiples of 31.
TEST(Zlib, HeaderBytes) {
    // The top two bits of the second byte are the level class: 0x01 gives 0, 0x5E gives 1, 0x9C
    // gives 2 and 0xDA gives 3. The low five bits make the check work, as in 0x789C = 30,876 = 31
    // * 996.
    const std::pair<int, std::uint8_t> cases[] = {{0, 0x01}, {1, 0x5E}, {5, 0x5E}, {6, 0x9C}, {8, 0x9C}, {9, 0xDA}};
    for (auto [level, flg] : cases) {
        const Bytes out = zlibSync(bytesOf("x"), DeflateOptions{level});
        EXPECT_EQ(out[0], 0x78);
        EXPECT_EQ(out[1], flg) << level;
    }
    const Bytes dict = bytesOf("dictionary");
    DeflateOptions opts;
    opts.dictionary = dict;
    const Bytes out = zlibSync(bytesOf("dictionary words"), opts);
    // Bit 0x20 says that a dictionary was used; its Adler-32 then follows the two header bytes,
    // high byte first.
    EXPECT_EQ(out[1] & 0x20, 0x20);
    EXPECT_EQ((out[0] * 256 + out[1]) % 31, 0);
    const std::uint32_t id = adler32(dict);
    EXPECT_EQ(Bytes(out.begin() + 2, out.begin() + 6),
              (Bytes{std::uint8_t(id >> 24), std::uint8_t(id >> 16), std::uint8_t(id >> 8), std::uint8_t(id)}));
}

// Incompressible input stays stored (one block per 16,384 bytes here), and a
// block that covers more than 65,535 bytes is never stored.
TEST(Deflate, BlockChoice) {
    const Bytes noise = randomBytes(50000, 9);
    const Bytes out = deflateSync(noise, DeflateOptions{1});
    // 50,000 bytes in blocks of 16,384 make four blocks, and a stored block costs at most five
    // bytes of header, so growth is limited to 20 bytes.
    EXPECT_LE(out.size(), noise.size() + 5 * 4);
    EXPECT_EQ(out[0] & 6, 0);  // first block stored
    const Bytes zeros(100000, 0);
    const Bytes packed = deflateSync(zeros, DeflateOptions{1});
    // A stored block would have type 0. Here one block covers more than a stored length can hold,
    // so a Huffman type must be chosen even at level 1.
    EXPECT_NE(packed[0] & 6, 0);
    EXPECT_LT(packed.size(), 1000u);
}

// Matches never reach 32,768 bytes back.
TEST(Deflate, MatchesStayInsideTheWindow) {
    Bytes data = randomBytes(32768, 10);
    const Bytes again(data.begin(), data.begin() + 1000);
    data.insert(data.end(), again.begin(), again.end());  // exactly 32,768 back: out of reach
    const Bytes out = deflateSync(data, DeflateOptions{9});
    // Random bytes do not shrink by themselves. Had the repeated 1,000 bytes been matched, the
    // output would be roughly 1,000 bytes smaller, well below this bound.
    EXPECT_GT(out.size(), data.size() - 100);
    EXPECT_EQ(inflateSync(out), data);
}

// ------------------------------------------------------------ crafted streams

// Writes bit fields least significant first, Huffman codes most significant first.
struct BitSink {
    Bytes bytes;
    // Number of bits written so far. Its remainder by 8 is the position in the last byte, and a
    // remainder of 0 means that a new byte must be added first.
    std::size_t n = 0;
    // For example, put(1, 1).put(1, 2) writes the bits 1, 1, 0 and leaves the byte 0x03. Returning
    // the object lets calls be chained. At most 32 bits fit, the width of the value.
    BitSink& put(std::uint32_t value, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i, ++n) {
            if (n % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(1u << (n % 8));
        }
        return *this;
    }
    BitSink& code(std::uint32_t value, unsigned bits) {
        // Counts down and tests before decrementing, so the unsigned index stops after bit 0.
        // code(1, 5) thus writes 0, 0, 0, 0, 1.
        for (unsigned i = bits; i-- > 0;) put((value >> i) & 1, 1);
        return *this;
    }
    // Fixed-code literal/length symbol.
    BitSink& fixed(unsigned sym) {
        // The fixed code uses 8, 9, 7 and 8 bits for the four symbol ranges, each starting from
        // its own base. 'a' is 97, so it becomes 0x30 + 97 = 0x91 in 8 bits, while end of block,
        // 256, becomes seven zeros.
        if (sym < 144) return code(0x30 + sym, 8);
        if (sym < 256) return code(0x190 + sym - 144, 9);
        if (sym < 280) return code(sym - 256, 7);
        return code(0xC0 + sym - 280, 8);
    }
};

// Not throwing is recorded as a failure. An exception of another type is not caught here and fails
// the calling test instead.
void expectError(const std::function<void()>& f, CompressErrc errc, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const CompressionError& e) {
        EXPECT_EQ(e.errnum(), static_cast<int>(errc));
        EXPECT_EQ(std::string(e.what()), message);
        EXPECT_EQ(e.code(), compressCodeName(static_cast<int>(errc)));
    }
}

TEST(Inflate, FixedBlockWithOverlappingMatch) {
    BitSink s;
    // The match is longer than its distance, so it has to read bytes that it has just written:
    // "ab" plus six copied bytes gives the eight expected.
    s.put(1, 1).put(1, 2).fixed('a').fixed('b').fixed(257 + 3).code(1, 5).fixed(256);  // length 6, distance 2
    EXPECT_EQ(inflateSync(s.bytes), bytesOf("abababab"));
}

TEST(Inflate, ErrorTable) {
    // 0x07 sets the final bit and both type bits, giving the reserved type 3. In the next case the
    // length is 0, so its complement would have to be FFFF, not 0.
    expectError([] { inflateSync(Bytes{0x07}); }, CompressErrc::BadBlock, "invalid block type");
    expectError([] { inflateSync(Bytes{0x01, 0x00, 0x00, 0x00, 0x00}); }, CompressErrc::BadStream,
                "stored block LEN/NLEN mismatch");
    // A non-final stored block and then nothing.
    expectError([] { inflateSync(Bytes{0x00, 0x00, 0x00, 0xFF, 0xFF}); }, CompressErrc::Eof, "unexpected EOF");
    const Bytes packed = deflateSync(sampleText());
    expectError([&] { inflateSync(std::span(packed).first(packed.size() - 1)); }, CompressErrc::Eof, "unexpected EOF");
    {
        BitSink s;
        // Symbol 286 has a code in the fixed table but no meaning as a length. The 16 zero bits
        // after it keep the input long enough that the fault is the symbol and not an early end.
        s.put(1, 1).put(1, 2).fixed('a').fixed(286).put(0, 16);
        expectError([&] { inflateSync(s.bytes); }, CompressErrc::BadSymbol, "invalid length/literal");
    }
    {
        BitSink s;
        // Distance codes 30 and 31 are reserved in the same way: they can be written but stand for
        // no distance.
        s.put(1, 1).put(1, 2).fixed('a').fixed(257).code(30, 5).put(0, 16);
        expectError([&] { inflateSync(s.bytes); }, CompressErrc::BadDistance, "invalid distance");
    }
    {
        BitSink s;  // distance 2 after one byte of output
        s.put(1, 1).put(1, 2).fixed('a').fixed(257).code(1, 5).fixed(256);
        expectError([&] { inflateSync(s.bytes); }, CompressErrc::BadDistance, "invalid distance");
    }
}

// Dynamic header: HLIT, HDIST, HCLEN, then the code-length code lengths.
BitSink dynamicHeader(unsigned hlit, unsigned hdist, const std::vector<unsigned>& clensInOrder) {
    BitSink s;
    // The counts are stored minus their minimum, so hlit must be at least 257, hdist at least 1
    // and the list at least four long. dynamicHeader(257, 1, {1, 0, 0, 1}) writes zeros for the
    // three counts, then four 3-bit lengths, 29 bits in total.
    s.put(1, 1).put(2, 2).put(hlit - 257, 5).put(hdist - 1, 5).put(static_cast<std::uint32_t>(clensInOrder.size()) - 4, 4);
    for (unsigned l : clensInOrder) s.put(l, 3);
    return s;
}

TEST(Inflate, DynamicHeaderErrors) {
    // Order 16, 17, 18, 0: lengths 1 for 16 and for 0, so 0 -> code 0, 16 -> code 1.
    {
        BitSink s = dynamicHeader(257, 1, {1, 0, 0, 1});
        // Symbol 16 repeats the previous length, here three times, but it is the first symbol and
        // there is nothing to repeat.
        s.code(1, 1).put(0, 2).put(0, 16);
        expectError([&] { inflateSync(s.bytes); }, CompressErrc::BadStream, "code-length repeat with no previous length");
    }
    {
        // 287 still fits the five-bit field as 30, but DEFLATE allows at most 286 literal/length
        // codes. The next case does the same with 31 distance codes, where 30 is the limit.
        BitSink s = dynamicHeader(287, 1, {1, 0, 0, 1});
        s.put(0, 32);
        expectError([&] { inflateSync(s.bytes); }, CompressErrc::BadStream, "too many length/distance codes");
    }
    {
        BitSink s = dynamicHeader(257, 31, {1, 0, 0, 1});
        s.put(0, 32);
        expectError([&] { inflateSync(s.bytes); }, CompressErrc::BadStream, "too many length/distance codes");
    }
    {
        // Only symbol 0 has a code (length 1, code 0): the bit 1 lands nowhere.
        BitSink s = dynamicHeader(257, 1, {0, 0, 0, 1});
        s.code(1, 1).put(0, 16);
        expectError([&] { inflateSync(s.bytes); }, CompressErrc::BadStream, "invalid code-length code");
    }
    {
        // 18 (code 1 of two 1-bit codes: 0 and 18) with 138 zeros, twice: 276 > 258.
        BitSink s = dynamicHeader(257, 1, {0, 0, 1, 1});
        // The seven extra bits add to a base of 11, so 127 means 138 zeros. The first run fits in
        // the 258 entries and the second crosses the end.
        s.code(1, 1).put(127, 7).code(1, 1).put(127, 7).put(0, 16);
        expectError([&] { inflateSync(s.bytes); }, CompressErrc::BadStream, "code-length repeat overruns the table");
    }
    {
        // Three 1-bit code-length codes over-subscribe the code space.
        BitSink s = dynamicHeader(257, 1, {1, 1, 1, 0});
        s.put(0, 32);
        expectError([&] { inflateSync(s.bytes); }, CompressErrc::BadStream, "invalid data");
    }
}

// A header cut short is EEOF, not a fault of the zero bits past the end.
TEST(Inflate, TruncatedHeadersAreEof) {
    const Bytes packed = zlibCompress(sampleText(), 6, -15);
    // Starts at 1 because empty input is not an error for inflateSync.
    for (std::size_t n = 1; n < 120; ++n)
        expectError([&] { inflateSync(std::span(packed).first(n)); }, CompressErrc::Eof, "unexpected EOF");
}

// Bad input fails with an error from the table and never reads outside the
// input (the tests also run under AddressSanitizer).
TEST(Inflate, CorruptedStreamsFailCleanly) {
    const Bytes packed = zlibCompress(textOfSize(sampleText(), 20000, 5), 6, -15);
    std::mt19937_64 rng(99);
    for (int round = 0; round < 3000; ++round) {
        Bytes bad = packed;
        const int flips = 1 + static_cast<int>(rng() % 4);
        // Flips one bit at a random place. Two flips may cancel out or hit harmless bits, so a
        // round is allowed to succeed.
        for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        // Every third round is also cut to a shorter length, possibly down to nothing.
        if (round % 3 == 0) bad.resize(rng() % bad.size());
        InflateOptions opts;
        // Above the 20,000 bytes of the original text, so intact data would fit, while a damaged
        // stream that keeps producing output is stopped.
        opts.maxOutput = 30000;
        try {
            const auto out = inflateSync(bad, opts);
            EXPECT_LE(out.size(), 30000u);
        } catch (const CompressionError& e) {
            EXPECT_GE(e.errnum(), 0);
            // Numbers 0 to 8 run from EEOF to EBADSTREAM; the codes above them must not come out
            // of raw inflation.
            EXPECT_LE(e.errnum(), 8);
        }
    }
    for (int round = 0; round < 500; ++round) {
        const Bytes noise = randomBytes(1 + rng() % 3000, rng());
        InflateOptions opts;
        opts.maxOutput = 100000;
        try {
            inflateSync(noise, opts);
        } catch (const CompressionError&) {
        }
    }
}

// ------------------------------------------------------------ output limits

TEST(Inflate, MaxOutput) {
    const Bytes data = textOfSize(sampleText(), 100000, 6);
    const Bytes packed = deflateSync(data);
    InflateOptions opts;
    // Zero is a real limit and does not mean unlimited. The last check in this test shows that it
    // still admits a stream with no output.
    opts.maxOutput = 0;
    expectError([&] { inflateSync(packed, opts); }, CompressErrc::MaxOut, "output limit exceeded");
    opts.maxOutput = data.size() - 1;
    expectError([&] { inflateSync(packed, opts); }, CompressErrc::MaxOut, "output limit exceeded");
    opts.maxOutput = data.size();
    EXPECT_EQ(inflateSync(packed, opts), data);
    // Stored data too.
    const Bytes stored = deflateSync(data, DeflateOptions{0});
    // Lies beyond the first stored block of 65,535 bytes, so the count must carry over into the
    // second block.
    opts.maxOutput = 70000;
    expectError([&] { inflateSync(stored, opts); }, CompressErrc::MaxOut, "output limit exceeded");
    opts.maxOutput = 0;
    EXPECT_EQ(inflateSync(deflateSync({}), opts), Bytes());
}

TEST(Inflate, CallerBuffer) {
    const Bytes data = textOfSize(sampleText(), 100000, 6);
    const Bytes packed = deflateSync(data);
    Bytes small(data.size() - 1);
    // Running out of the caller's buffer is BadStream, not MaxOut, and an empty buffer is treated
    // the same way.
    expectError([&] { inflateInto(packed, small); }, CompressErrc::BadStream, "output exceeds provided buffer");
    Bytes none;
    expectError([&] { inflateInto(packed, none); }, CompressErrc::BadStream, "output exceeds provided buffer");
    Bytes big(data.size() + 1000);
    // With spare room the return value is the number of bytes written, not the buffer size, so
    // callers need it to find the end of the data.
    EXPECT_EQ(inflateInto(packed, big), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), big.begin()));
    // maxOutput below the buffer size is the limit that fails.
    InflateOptions opts;
    opts.maxOutput = 10;
    expectError([&] { inflateInto(packed, big, opts); }, CompressErrc::MaxOut, "output limit exceeded");
}

TEST(Inflate, DictionaryAndOnEnd) {
    const Bytes dict = textOfSize(sampleText(), 50000, 1);
    // Starts with the dictionary's last 20,000 bytes, inside its 32 KiB window.
    Bytes data(dict.end() - 20000, dict.end());
    const Bytes more = randomBytes(10000, 2);
    data.insert(data.end(), more.begin(), more.end());
    DeflateOptions d;
    d.dictionary = dict;
    const Bytes packed = deflateSync(data, d);
    // The first 20,000 bytes can be copied from the dictionary; the random tail gains nothing. The
    // dictionary must save more than 15,000 bytes compared with compressing alone.
    EXPECT_LT(packed.size(), deflateSync(data).size() - 15000);
    InflateOptions opts;
    opts.dictionary = dict;
    EXPECT_EQ(inflateSync(packed, opts), data);
    Bytes out(data.size());
    EXPECT_EQ(inflateInto(packed, out, opts), data.size());
    EXPECT_EQ(out, data);
    // One byte short of the data itself, so the error shows that the dictionary does not change
    // how output space is counted.
    Bytes shortOut(data.size() - 1);
    expectError([&] { inflateInto(packed, shortOut, opts); }, CompressErrc::BadStream, "output exceeds provided buffer");
    // zlib agrees on the meaning of the dictionary (its last 32 KiB).
    z_stream z{};
    inflateInit2(&z, -15);
    // For raw data the dictionary may be set right after initialization. A zlib-framed stream
    // would first have to ask for it.
    inflateSetDictionary(&z, dict.data(), static_cast<uInt>(dict.size()));
    Bytes zout(data.size());
    // zlib declares the input pointer as non-const by default but does not write through it.
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = zout.data();
    z.avail_out = static_cast<uInt>(zout.size());
    EXPECT_EQ(::inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    EXPECT_EQ(zout, data);

    Bytes withTail = deflateSync(data);
    const std::size_t streamLength = withTail.size();
    withTail.insert(withTail.end(), {1, 2, 3});
    std::size_t consumed = 0;
    InflateOptions end;
    // Reports how many input bytes the DEFLATE data took up, so a caller can find what follows it:
    // here the length without the three added bytes.
    end.onEnd = [&](std::size_t n) { consumed = n; };
    EXPECT_EQ(inflateSync(withTail, end), data);  // bytes after the final block are ignored
    EXPECT_EQ(consumed, streamLength);
}

TEST(Deflate, DeferredForms) {
    const Bytes data = textOfSize(sampleText(), 10000, 2);
    auto packed = deflateAsync(data);
    auto framed = zlibAsync(data);
    const Bytes p = packed.get();
    EXPECT_EQ(p, deflateSync(data));
    EXPECT_EQ(inflateAsync(p).get(), data);
    EXPECT_EQ(unzlibAsync(framed.get()).get(), data);
    // Starting the work must not throw. The error is kept and comes out of get(), which is why
    // only that call is wrapped.
    auto failing = inflateAsync(Bytes{0x07});
    EXPECT_THROW(failing.get(), CompressionError);
}

// ------------------------------------------------------------ zlib frames

TEST(Zlib, HeaderAndTrailerErrors) {
    const Bytes data = textOfSize(sampleText(), 5000, 4);
    const Bytes framed = zlibSync(data);
    expectError([] { unzlibSync(Bytes{0x78}); }, CompressErrc::BadFormatZlib, "invalid zlib data: truncated header");
    // 0xBB has the dictionary bit set and passes the check, so four identifier bytes should follow
    // the header, but two are present.
    expectError([] { unzlibSync(Bytes{0x78, 0xBB, 0, 0}); }, CompressErrc::BadFormatZlib,
                "invalid zlib data: truncated header");
    // Three separate header faults: 0x79 names method 9; 0x88 asks for a window beyond 32 KiB
    // although 0x8898 is divisible by 31; 0x789D leaves a remainder of 1.
    expectError([] { unzlibSync(Bytes{0x79, 0x9C, 3, 0, 0, 0, 0, 1}); }, CompressErrc::BadFormatZlib, "invalid zlib data");
    expectError([] { unzlibSync(Bytes{0x88, 0x98, 3, 0, 0, 0, 0, 1}); }, CompressErrc::BadFormatZlib, "invalid zlib data");
    expectError([] { unzlibSync(Bytes{0x78, 0x9D, 3, 0, 0, 0, 0, 1}); }, CompressErrc::BadFormatZlib, "invalid zlib data");
    const Bytes dict = bytesOf("some dictionary");
    DeflateOptions d;
    d.dictionary = dict;
    const Bytes withDict = zlibSync(data, d);
    expectError([&] { unzlibSync(withDict); }, CompressErrc::BadFormatZlib, "invalid zlib data: need dictionary");
    UnzlibOptions u;
    u.dictionary = dict;
    EXPECT_EQ(unzlibSync(withDict, u), data);
    // The reverse mismatch is also refused: a supplied dictionary is an error when the header does
    // not call for one.
    expectError([&] { unzlibSync(framed, u); }, CompressErrc::BadFormatZlib, "invalid zlib data: unexpected dictionary");
    // The identifier is not compared: any dictionary opens the frame (and
    // here the data refers into the dictionary, so a wrong one fails later).
    const Bytes refers = zlibSync(bytesOf("some dictionary, some dictionary"), d);
    const Bytes other = bytesOf("other");
    u.dictionary = other;
    EXPECT_THROW(unzlibSync(refers, u), CompressionError);
    u.dictionary = dict;
    EXPECT_EQ(unzlibSync(refers, u), bytesOf("some dictionary, some dictionary"));

    expectError([] { unzlibSync(Bytes{0x78, 0x9C, 3, 0, 0}); }, CompressErrc::Eof,
                "zlib: unexpected EOF (frame shorter than a deflate stream and its trailer)");
    Bytes wrong = framed;
    wrong.back() ^= 1;
    expectError([&] { unzlibSync(wrong); }, CompressErrc::Checksum, "zlib: incorrect data check (Adler-32 mismatch)");
    UnzlibOptions noVerify;
    noVerify.verify = false;
    EXPECT_EQ(unzlibSync(wrong, noVerify), data);
    // Without verification the trailer may be absent altogether: a header and an empty block are
    // accepted. With verification, the five-byte frame above is already too short.
    EXPECT_EQ(unzlibSync(Bytes{0x78, 0x9C, 3, 0}, noVerify), Bytes());
}

TEST(CompressionError, TableOfCodesAndMessages) {
    // The position in this array is the error number. EBADFORMAT stands at both 6 and 13, so the
    // code name alone does not identify the number.
    const char* codes[] = {"EEOF",        "EBADBLOCK", "EBADSYMBOL",    "EBADDISTANCE", "ESTREAMEND", "ENOHANDLER",
                           "EBADFORMAT",  "EMAXOUT",   "EBADSTREAM",    "EEXTRATOOLONG", "EBADDATE",  "ENAMETOOLONG",
                           "ENOENCODER",  "EBADFORMAT", "EBADMETHOD",   "EUNSAFEPATH",  "ECHECKSUM"};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(compressCodeName(i), codes[i]) << i;
    EXPECT_EQ(std::string(CompressionError(CompressErrc::StreamEnd).what()), "stream finished");
    EXPECT_EQ(std::string(CompressionError(CompressErrc::NoHandler).what()), "no stream handler");
    // This error has no default text and falls back to the same message as a number outside the
    // table, so a useful message must be passed in, as the next line does.
    EXPECT_EQ(std::string(CompressionError(CompressErrc::BadFormatZip).what()), "unknown error");
    EXPECT_EQ(std::string(CompressionError(CompressErrc::BadMethod, "zip: method 99").what()), "zip: method 99");
    EXPECT_EQ(CompressionError(CompressErrc::BadFormatZip).errnum(), 13);
    EXPECT_EQ(CompressionError(CompressErrc::BadFormatZip).code(), "EBADFORMAT");
    EXPECT_EQ(compressDefaultMessage(99), "unknown error");
    // Binding to a const reference keeps the temporary alive and avoids slicing, so the code is
    // read from the complete object through its base type.
    const Error& base = CompressionError(CompressErrc::Eof);
    EXPECT_EQ(base.code(), "EEOF");
}

}  // namespace
