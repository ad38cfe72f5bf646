// The Brotli decoder against Debian's brotli tool: every quality, several
// window sizes, text and binary inputs, compressed by the tool at test time
// (skipped when it is missing); and the decoder's refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fw/brotli_internal.h"
#include "fw/checksum.h"
#include "fw/tests/compress_test_util.h"

namespace {

using namespace qor::fw;
using qor::fw::testing::Bytes;
namespace util = qor::fw::testing;
namespace fs = std::filesystem;

// The shell's lookup exits with 0 when it finds the tool; its output is discarded.
bool haveBrotli() { return std::system("command -v brotli >/dev/null 2>&1") == 0; }

// The tool's output for `bytes` at the given quality and window bits.
Bytes brotliTool(const Bytes& bytes, int quality, int window) {
    // The process id keeps test processes running side by side apart. Calls within one process
    // share the path, so they must not overlap.
    const fs::path dir = fs::temp_directory_path() / ("qor-brotli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path in = dir / "in", out = dir / "in.br";
    // The temporary stream is closed at the end of this statement, so the input is fully written
    // before the tool starts.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
    const std::string command = "brotli -f -q " + std::to_string(quality) + " -w " + std::to_string(window) +
                                " -o " + out.string() + " " + in.string();
    // A failed run is recorded but does not stop here; if no output file exists, the result is
    // empty.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Bytes compressed = util::readFile(out);
    fs::remove_all(dir);
    return compressed;
}

struct Sample {
    const char* name;
    Bytes bytes;
};

// The generated inputs use fixed seeds, so a failure can be repeated. The last two cover streams
// with almost nothing to decode.
std::vector<Sample> samples() {
    return {
        {"text", util::textOfSize(util::sampleSource(), 150000, 7)},
        {"binary", util::randomBytes(40000, 11)},
        {"mixed", util::mixed(120000, 13)},
        {"runs", util::longRuns(90000, 17)},
        {"tiny", util::bytesOf("a")},
        {"empty", {}},
    };
}

// Six samples at twelve qualities and four window sizes make 288 runs of the tool. Only the
// decoded bytes are compared, so the test does not depend on the exact compressed form.
TEST(BrotliDecode, MatchesTheToolAtEveryQualityAndSeveralWindows) {
    if (!haveBrotli()) GTEST_SKIP() << "brotli tool not available";
    for (const Sample& sample : samples()) {
        for (int quality = 0; quality <= 11; ++quality) {
            for (int window : {10, 16, 22, 24}) {
                const Bytes compressed = brotliTool(sample.bytes, quality, window);
                SCOPED_TRACE(std::string(sample.name) + " q" + std::to_string(quality) + " w" + std::to_string(window));
                EXPECT_EQ(brotliDecode(compressed), sample.bytes);
            }
        }
    }
}

// The checksum catches a changed byte or swapped entries that leave the size right. Such an error
// would otherwise show only in streams that use the affected entry.
TEST(BrotliDecode, TablesMatchTheirPublishedCheckValues) {
    EXPECT_EQ(brotli_detail::dictionaryBytes().size(), 122784u);
    EXPECT_EQ(crc32(brotli_detail::dictionaryBytes()), 0x5136cb04u);
    const Bytes transforms = brotli_detail::serializedTransforms();
    EXPECT_EQ(transforms.size(), 648u);
    EXPECT_EQ(crc32(transforms), 0x3d965f81u);
}

// The calls append to one buffer, so a single comparison covers them: "TIME", then nothing, then "
// the time of the ", then the accented word.
TEST(BrotliDecode, DictionaryTransformsFermentUtf8AndOmitPastTheWord) {
    std::vector<std::uint8_t> out;
    const Bytes word = util::bytesOf("time");
    brotli_detail::appendTransformedWord(word, 44, out);  // FermentAll
    brotli_detail::appendTransformedWord(word, 54, out);  // OmitFirst9 of a shorter word
    brotli_detail::appendTransformedWord(word, 73, out);  // " the " + word + " of the "
    // Upper-casing the first letter changes only its second byte, from 0xA9 to 0x89; the last
    // letter must stay as it is.
    const Bytes accented = util::bytesOf("\xc3\xa9t\xc3\xa9");
    brotli_detail::appendTransformedWord(accented, 9, out);  // FermentFirst on a two-byte sequence
    EXPECT_EQ(std::string(out.begin(), out.end()), "TIME the time of the \xc3\x89t\xc3\xa9");
}

// Returns the error code of a failed decode, or -1 when decoding succeeds. It also checks that the
// message starts with "brotli: "; rfind from position 0 can match only there.
int errnumOf(const Bytes& in, BrotliOptions opts = {}) {
    try {
        brotliDecode(in, opts);
    } catch (const CompressionError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("brotli: ", 0), 0u) << e.what();
        return e.errnum();
    }
    return -1;
}

TEST(BrotliDecode, RefusesDamagedStreams) {
    const int eof = static_cast<int>(CompressErrc::Eof), bad = static_cast<int>(CompressErrc::BadStream);
    // One empty last meta-block with a 16-bit window: 0b110 -> 0x06.
    EXPECT_EQ(brotliDecode(Bytes{0x06}), Bytes{});
    // The last two cases are built from the valid stream 0x06: one adds a byte after it, the other
    // sets its unused top bit, giving 0x86.
    struct Case {
        const char* what;
        Bytes in;
        int errnum;
    } cases[] = {
        {"no input", {}, eof},
        {"reserved window code", {0x11, 0x03}, bad},
        {"data after the stream", {0x06, 0x00}, bad},
        {"non-zero padding after the last block", {0x86}, bad},
    };
    for (const Case& c : cases) EXPECT_EQ(errnumOf(c.in), c.errnum) << c.what;
}

TEST(BrotliDecode, EveryCutOrFlippedStreamFailsCleanly) {
    if (!haveBrotli()) GTEST_SKIP() << "brotli tool not available";
    const Bytes text = util::textOfSize(util::sampleSource(), 6000, 3);
    const Bytes compressed = brotliTool(text, 9, 18);
    // Tries every proper prefix, including the empty one. The full length is left out because it
    // decodes, and a prefix that decoded would give -1 and fail the check.
    for (std::size_t n = 0; n < compressed.size(); ++n) {
        const int errnum = errnumOf(Bytes(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_TRUE(errnum == static_cast<int>(CompressErrc::Eof) || errnum == static_cast<int>(CompressErrc::BadStream))
            << "cut at " << n;
    }
    // A step of 7 shares no factor with 8, so the flips reach all bit positions within a byte: bit
    // 0 of byte 0, then bit 7 of byte 0, bit 6 of byte 1 and so on.
    for (std::size_t bit = 0; bit < compressed.size() * 8; bit += 7) {
        Bytes damaged = compressed;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        // A flipped bit may still leave a decodable stream, so both outcomes pass. An exception of
        // another type fails the test.
        try {
            EXPECT_LE(brotliDecode(damaged).size(), kBrotliMaxOutput);
        } catch (const CompressionError&) {
        }
    }
}

TEST(BrotliDecode, StopsAtTheOutputLimit) {
    if (!haveBrotli()) GTEST_SKIP() << "brotli tool not available";
    const Bytes zeros(1 << 20, 0);
    const Bytes compressed = brotliTool(zeros, 11, 22);
    EXPECT_LT(compressed.size(), 100u);
    // The compressed form is under 100 bytes, so the limit has to act on the output as it grows,
    // not on the input size.
    EXPECT_EQ(errnumOf(compressed, {.maxOutput = 4096}), static_cast<int>(CompressErrc::MaxOut));
    // The limit is inclusive: output of exactly that size is accepted.
    EXPECT_EQ(brotliDecode(compressed, {.maxOutput = zeros.size()}), zeros);
}

}  // namespace
