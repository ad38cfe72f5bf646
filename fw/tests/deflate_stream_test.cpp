// Streams: any chunking of the input gives the one-shot output, for
// InflateStream, DeflateStream, ZlibStream and UnzlibStream.
#include <gtest/gtest.h>

#include "fw/deflate.h"
#include "fw/tests/compress_test_util.h"

namespace {

using namespace qor::fw;
using namespace qor::fw::testing;

// Pushes data through the compression streams in pieces of many sizes and compares what their
// callbacks deliver with the original data or the one-shot output. The callback built here appends
// to a buffer it holds by reference, so that buffer has to outlive the stream; it can also count
// calls and note the final flag. The chunking helpers create a stream, feed it and return the
// collected bytes, and the tests run them over a shared set of inputs. Other tests drive a stream
// by hand to pin down delivery, flushing, limits, dictionaries and errors. A push marked final
// closes a stream, and later pushes or flushes must throw.
DataCallback collect(Bytes& sink, int* calls = nullptr, bool* sawFinal = nullptr) {
    return [&sink, calls, sawFinal](std::span<const std::uint8_t> b, bool final) {
        sink.insert(sink.end(), b.begin(), b.end());
        if (calls) ++*calls;
        if (sawFinal && final) *sawFinal = true;
    };
}

// The names appear in failure messages. The larger inputs exceed both the 32 KiB window and the
// 65,535-byte limit of a stored block, so window slides and block changes fall inside the streams.
std::vector<NamedInput> streamInputs() {
    return {{"one byte", {0x41}},
            {"text", textOfSize(sampleText(), 150000, 1)},
            {"source", sampleSource()},
            {"mixed", mixed(200000, 2)},
            {"random", randomBytes(70000, 3)},
            {"runs", longRuns(100000, 4)}};
}

Bytes inflateChunked(const Bytes& packed, const std::vector<std::size_t>& sizes, const InflateOptions& opts = {}) {
    Bytes out;
    InflateStream stream(opts, collect(out));
    pushInChunks(stream, out, packed, sizes);
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns bytes.
    EXPECT_TRUE(stream.ended());
    return out;
}

TEST(InflateStream, AnyChunkingGivesTheOneShotOutput) {
    // Raised before each use, so the runs get different seeds while the sequence stays the same
    // from one test run to the next.
    std::uint64_t seed = 10;
    for (const auto& [name, data] : streamInputs()) {
        for (int level : {0, 1, 6, 9}) {
            const Bytes packed = zlibCompress(data, level, -15);
            ASSERT_EQ(inflateChunked(packed, randomChunkSizes(++seed, 100, 5000)), data) << name << " " << level;
            ASSERT_EQ(inflateChunked(packed, randomChunkSizes(++seed, 100, 40)), data) << name << " " << level;
            ASSERT_EQ(inflateChunked(packed, {packed.size()}), data) << name;
            // One-byte pushes are limited to smaller streams. Level 0 stores its input, so the
            // 150,000-byte text is skipped there, while better compressed forms of it can still
            // qualify.
            if (packed.size() < 100000) {
                ASSERT_EQ(inflateChunked(packed, {1}), data) << name << " " << level;
            }
        }
    }
}

// Every split point inside the first dynamic header: the header is read
// again from its start when the rest arrives.
TEST(InflateStream, DynamicHeaderSplitAcrossChunks) {
    const Bytes data = textOfSize(sampleText(), 20000, 5);
    const Bytes packed = zlibCompress(data, 9, -15);
    // Bit 0 marks the final block and bits 1 and 2 hold the type, so masking with 6 and getting 4
    // means type 2, dynamic Huffman codes.
    ASSERT_EQ(packed[0] & 6, 4);  // starts with a dynamic block
    for (std::size_t split = 1; split < 200; ++split) {
        Bytes out;
        InflateStream stream(collect(out));
        // The first push is not final, so running out of input in the middle of a header must
        // leave the stream waiting instead of failing.
        stream.push(std::span(packed).first(split));
        stream.push(std::span(packed).subspan(split), true);
        ASSERT_EQ(out, data) << split;
    }
}

TEST(InflateStream, DeliversOncePerPushAndKeepsTheRest) {
    const Bytes data = textOfSize(sampleText(), 3000, 6);
    Bytes packed = deflateSync(data);
    const std::size_t streamEnd = packed.size();
    // Three bytes that do not belong to the DEFLATE data. They must come back unchanged through
    // rest().
    packed.insert(packed.end(), {9, 8, 7});
    Bytes out;
    int calls = 0;
    bool sawFinal = false;
    InflateStream stream(collect(out, &calls, &sawFinal));
    stream.push({});
    // Even an empty push on a fresh stream calls the handler once.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(stream.rest().empty());
    // Ends one byte past the DEFLATE data, so the stream finishes while already holding the 9.
    stream.push(std::span(packed).first(streamEnd + 1));
    EXPECT_TRUE(stream.ended());
    EXPECT_EQ(out, data);
    // The compressed data has ended, yet this push is accepted: 8 and 7 join the 9 in rest(). Only
    // after the final flag does a further push throw.
    stream.push(std::span(packed).subspan(streamEnd + 1), true);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(sawFinal);
    EXPECT_EQ(Bytes(stream.rest().begin(), stream.rest().end()), (Bytes{9, 8, 7}));
    EXPECT_THROW(stream.push({}), CompressionError);
}

TEST(InflateStream, Errors) {
    const auto code = [](auto&& f) { return errorOf(f).first; };
    InflateStream noHandler;
    // The bytes 3, 0 are a complete empty stream: a final bit, block type 1 and the seven zero
    // bits of the end-of-block code. The missing handler is thus the sole reason to fail.
    EXPECT_EQ(code([&] { noHandler.push(Bytes{3, 0}, true); }), static_cast<int>(CompressErrc::NoHandler));

    Bytes out;
    InflateStream ended(collect(out));
    ended.push(Bytes{3, 0}, true);
    const auto [num, message] = errorOf([&] { ended.push(Bytes{3, 0}); });
    EXPECT_EQ(num, static_cast<int>(CompressErrc::StreamEnd));
    EXPECT_EQ(message, "stream finished");

    InflateStream cut(collect(out));
    const Bytes packed = deflateSync(sampleText());
    // Truncated input raises nothing here, because more may follow. The next push adds 10 bytes
    // and is final, which turns the shortage into Eof.
    cut.push(std::span(packed).first(1000));
    EXPECT_EQ(code([&] { cut.push(std::span(packed).subspan(1000, 10), true); }), static_cast<int>(CompressErrc::Eof));

    InflateStream empty(collect(out));
    // An empty final push on a new stream is an error, whereas the one-shot inflateSync returns
    // empty output for empty input.
    EXPECT_EQ(code([&] { empty.push({}, true); }), static_cast<int>(CompressErrc::Eof));

    InflateOptions limited;
    limited.maxOutput = 1000;
    InflateStream small(limited, collect(out));
    EXPECT_EQ(code([&] { small.push(packed, true); }), static_cast<int>(CompressErrc::MaxOut));
}

// The output limit counts everything the stream produced, across pushes and
// window slides.
TEST(InflateStream, MaxOutputAcrossPushes) {
    const Bytes data = textOfSize(sampleText(), 200000, 7);
    const Bytes packed = deflateSync(data);
    InflateOptions exact;
    // A limit equal to the real size must pass, and one byte less must fail, so the check is for
    // exceeding the limit and not for reaching it.
    exact.maxOutput = data.size();
    EXPECT_EQ(inflateChunked(packed, {997}, exact), data);
    InflateOptions under;
    under.maxOutput = data.size() - 1;
    Bytes out;
    InflateStream stream(under, collect(out));
    EXPECT_EQ(errorOf([&] { pushInChunks(stream, out, packed, {997}); }).first, static_cast<int>(CompressErrc::MaxOut));
    // Bytes delivered by earlier pushes stay in the buffer after the error, but they may not go
    // past the limit.
    EXPECT_LE(out.size(), data.size() - 1);
}

TEST(InflateStream, Dictionary) {
    const Bytes dict = textOfSize(sampleText(), 40000, 8);
    // The data repeats the last 10,000 bytes of the dictionary, within the 32 KiB that a DEFLATE
    // distance can reach back.
    Bytes data(dict.end() - 10000, dict.end());
    DeflateOptions d;
    d.dictionary = dict;
    const Bytes packed = deflateSync(data, d);
    InflateOptions opts;
    opts.dictionary = dict;
    EXPECT_EQ(inflateChunked(packed, {1}, opts), data);
    EXPECT_EQ(inflateChunked(packed, randomChunkSizes(1, 10, 100), opts), data);
}

// Goes through the sizes in a cycle until the data is used up. The list must not be empty, and a
// list of zeros would never advance.
Bytes deflateChunked(const Bytes& data, const std::vector<std::size_t>& sizes, const DeflateOptions& opts,
                     int flushEvery = 0) {
    Bytes out;
    DeflateStream stream(opts, collect(out));
    std::size_t at = 0, k = 0;
    while (at < data.size()) {
        const std::size_t n = std::min(sizes[k++ % sizes.size()], data.size() - at);
        stream.push(std::span(data).subspan(at, n));
        // k was already raised when the size was picked, so flushEvery = 3 flushes after pushes 3,
        // 6, 9 and so on, and 0 turns flushing off.
        if (flushEvery && k % static_cast<std::size_t>(flushEvery) == 0) stream.flush();
        at += n;
    }
    // The loop has no final push, so this empty one writes the end of the stream. It also covers
    // empty data, where the loop does not run.
    stream.push({}, true);
    return out;
}

TEST(DeflateStream, ChunkedOutputInflatesToTheInput) {
    std::uint64_t seed = 20;
    for (const auto& [name, data] : streamInputs()) {
        for (int level : {0, 1, 6, 9}) {
            DeflateOptions opts;
            opts.level = level;
            for (int flushEvery : {0, 3}) {
                const Bytes packed = deflateChunked(data, randomChunkSizes(++seed, 50, 30000), opts, flushEvery);
                // zlib judges the output independently; a round trip through the project's own
                // inflater alone could hide a mistake shared by both sides.
                const auto back = zlibDecompress(packed, -15, data.size());
                ASSERT_TRUE(back && *back == data) << name << " " << level << " " << flushEvery;
                ASSERT_EQ(inflateSync(packed), data);
            }
        }
    }
}

// One final push of less than 65,536 bytes is the one-shot call.
TEST(DeflateStream, SingleFinalPushMatchesOneShot) {
    const Bytes data = textOfSize(sampleText(), 60000, 9);
    for (int level = 0; level <= 9; ++level) {
        Bytes out;
        DeflateStream stream(DeflateOptions{level}, collect(out));
        stream.push(data, true);
        EXPECT_EQ(out, deflateSync(data, DeflateOptions{level})) << level;
    }
}

TEST(DeflateStream, FlushAndDelivery) {
    Bytes out;
    int calls = 0;
    bool sawFinal = false;
    DeflateStream stream(collect(out, &calls, &sawFinal));
    stream.push(bytesOf("hello"));
    EXPECT_EQ(calls, 0);  // nothing compressed below 65,536 pending bytes
    stream.flush();
    EXPECT_EQ(calls, 1);  // a block was written, ending mid-byte
    stream.flush();       // nothing pending: an end-of-block-only block
    // The two words are compressed in separate blocks with an empty one between them, and must
    // still inflate to one continuous text.
    stream.push(bytesOf(" world"), true);
    EXPECT_TRUE(sawFinal);
    EXPECT_EQ(inflateSync(out), bytesOf("hello world"));
    // Closing is checked even for an empty push, and flush obeys the same rule.
    EXPECT_EQ(errorOf([&] { stream.push({}); }).first, static_cast<int>(CompressErrc::StreamEnd));
    EXPECT_EQ(errorOf([&] { stream.flush(); }).first, static_cast<int>(CompressErrc::StreamEnd));
    DeflateStream noHandler;
    // One byte is far below the amount that triggers compression, so the handler must be checked
    // when data arrives, not when output is ready.
    EXPECT_EQ(errorOf([&] { noHandler.push(bytesOf("x")); }).first, static_cast<int>(CompressErrc::NoHandler));
    EXPECT_EQ(errorOf([&] { noHandler.flush(); }).first, static_cast<int>(CompressErrc::NoHandler));
}

TEST(DeflateStream, Dictionary) {
    const Bytes dict = textOfSize(sampleText(), 40000, 10);
    // The data is the dictionary's tail, so each byte has its copy 20,000 back. With matches of up
    // to 258 bytes, about 78 can cover it, which is why under 1,000 bytes is expected.
    const Bytes data(dict.end() - 20000, dict.end());
    DeflateOptions d;
    d.dictionary = dict;
    const Bytes packed = deflateChunked(data, {3000}, d);
    EXPECT_LT(packed.size(), 1000u);
    InflateOptions opts;
    opts.dictionary = dict;
    EXPECT_EQ(inflateSync(packed, opts), data);
}

Bytes unzlibChunked(const Bytes& framed, const std::vector<std::size_t>& sizes, const UnzlibOptions& opts = {}) {
    Bytes out;
    UnzlibStream stream(opts, collect(out));
    pushInChunks(stream, out, framed, sizes);
    return out;
}

TEST(ZlibStreams, AnyChunkingGivesTheOneShotOutput) {
    std::uint64_t seed = 30;
    for (const auto& [name, data] : streamInputs()) {
        for (int level : {0, 6}) {
            const Bytes framed = zlibCompress(data, level, 15);
            ASSERT_EQ(unzlibChunked(framed, randomChunkSizes(++seed, 50, 3000)), data) << name;
            // A first chunk of one byte separates the two header bytes, and such small pieces also
            // cut through the four-byte trailer.
            ASSERT_EQ(unzlibChunked(framed, {1, 2, 3}), data) << name;
            DeflateOptions opts;
            opts.level = level;
            Bytes packed;
            ZlibStream z(opts, collect(packed));
            pushInChunks(z, packed, data, randomChunkSizes(++seed, 50, 40000));
            const auto back = zlibDecompress(packed, 15, data.size());
            ASSERT_TRUE(back && *back == data) << name;
        }
    }
}

TEST(ZlibStreams, SingleFinalPushMatchesOneShot) {
    const Bytes data = textOfSize(sampleText(), 30000, 11);
    Bytes out;
    ZlibStream z(collect(out));
    z.push(data, true);
    EXPECT_EQ(out, zlibSync(data));
    Bytes empty;
    ZlibStream e(collect(empty));
    e.push({}, true);
    // With no data the stream must still emit a header, an empty block and the Adler-32 of
    // nothing, which is 1.
    EXPECT_EQ(empty, zlibSync({}));
}

TEST(ZlibStreams, UnzlibErrorsAndFlush) {
    const Bytes data = textOfSize(sampleText(), 30000, 12);
    const Bytes framed = zlibSync(data);
    const auto code = [](auto&& f) { return errorOf(f).first; };

    // A header fault waits for more input unless the push is final.
    Bytes out;
    UnzlibStream bad(collect(out));
    // The low four bits of 0x79 give method 9, while zlib defines 8 for DEFLATE. The fault is not
    // raised until the final push below.
    bad.push(Bytes{0x79});
    EXPECT_EQ(code([&] { bad.push(Bytes{0x9C}, true); }), static_cast<int>(CompressErrc::BadFormatZlib));

    Bytes wrong = framed;
    // Damages just the stored checksum, so decompression itself succeeds and the same frame is
    // readable once verification is off.
    wrong.back() ^= 0x40;
    EXPECT_EQ(errorOf([&] { unzlibChunked(wrong, {100}); }),
              std::make_pair(static_cast<int>(CompressErrc::Checksum), std::string("zlib: incorrect data check (Adler-32 mismatch)")));
    UnzlibOptions noVerify;
    noVerify.verify = false;
    EXPECT_EQ(unzlibChunked(wrong, {100}, noVerify), data);

    // Two header bytes, a complete two-byte empty stream and one of four trailer bytes: the result
    // must be Eof, not a checksum mismatch.
    EXPECT_EQ(errorOf([&] { unzlibChunked(Bytes{0x78, 0x9C, 3, 0, 0}, {1}); }),
              std::make_pair(static_cast<int>(CompressErrc::Eof),
                             std::string("zlib: unexpected EOF (stream shorter than a deflate stream and its trailer)")));

    // flush ends the stream without a trailer.
    Bytes flushed;
    UnzlibStream f(collect(flushed));
    // Drops the four Adler-32 bytes. After flush the whole output must have arrived, and the
    // stream counts as finished although no push was final.
    const Bytes body(framed.begin(), framed.end() - 4);
    f.push(body);
    f.flush();
    EXPECT_EQ(flushed, data);
    EXPECT_EQ(code([&] { f.push(Bytes{1}); }), static_cast<int>(CompressErrc::StreamEnd));
    EXPECT_EQ(code([&] { f.flush(); }), static_cast<int>(CompressErrc::StreamEnd));

    // Missing callbacks are accepted and the output dropped.
    UnzlibStream quiet;
    // This differs from InflateStream and DeflateStream, which report NoHandler when no callback
    // was given.
    quiet.push(framed, true);
    ZlibStream quietZ;
    quietZ.push(data, true);
    EXPECT_EQ(code([&] { quietZ.push(data); }), static_cast<int>(CompressErrc::StreamEnd));

    // Dictionaries on both sides.
    const Bytes dict = bytesOf("stream dictionary");
    DeflateOptions d;
    d.dictionary = dict;
    Bytes packed;
    ZlibStream zd(d, collect(packed));
    zd.push(bytesOf("stream dictionary stream"), true);
    UnzlibOptions u;
    u.dictionary = dict;
    EXPECT_EQ(unzlibSync(packed, u), bytesOf("stream dictionary stream"));
    EXPECT_EQ(unzlibChunked(packed, {2}, u), bytesOf("stream dictionary stream"));
    // The frame header announces a dictionary, so opening it without one fails as a format error
    // before any data is decoded.
    EXPECT_EQ(code([&] { unzlibChunked(packed, {2}); }), static_cast<int>(CompressErrc::BadFormatZlib));
}

}  // namespace
