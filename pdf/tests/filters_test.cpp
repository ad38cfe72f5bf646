/*
 * Runs stream decoding on small hand-made streams: a dictionary written as text is parsed, joined
 * to raw bytes and passed to decodeStream. The tables pair such streams with the exact output or
 * error code expected. Later tests cover decoders added at run time, input that expands far beyond
 * its size, and Deflate data that was cut short. For LZW there is an encoder here that packs
 * chosen codes, valid or not.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fw/deflate.h"
#include "pdf/filters.h"
#include "pdf/parser.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf {
namespace {

using testing::bytesOf;
using testing::failure;
using testing::textOf;

// The dictionary needs no /Length, since the data is attached directly and not found by parsing.
Object streamOf(std::string dict, const std::vector<std::uint8_t>& data) {
    Dict parsed = parseFromBytes(bytesOf(dict)).asDict();
    return Object::stream({parsed, data, nullptr});
}

std::vector<std::uint8_t> zlib(std::string_view text) { return fw::zlibSync(bytesOf(text)); }

// Writes LZW codes at the widths a decoder with EarlyChange 1 expects.
std::vector<std::uint8_t> lzwCodes(const std::vector<int>& codes) {
    std::vector<std::uint8_t> out;
    std::uint32_t buffer = 0;
    int bits = 0, width = 9, next = 258;
    bool afterClear = true;
    for (int code : codes) {
        // Codes are packed from the high bit down. At most 7 bits wait from the code before, so
        // with a 12-bit code 19 bits matter, and older bits that shift out of the 32 are already
        // written.
        buffer = (buffer << width) | static_cast<std::uint32_t>(code);
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>(buffer >> (bits - 8)));
            bits -= 8;
        }
        if (code == 256) {
            // The clear code itself was written at the old width; the reset counts from the next
            // code on.
            width = 9, next = 258, afterClear = true;
        } else if (afterClear) {
            // The first code after a clear has no predecessor to extend, so it adds no table entry
            // and `next` stays at 258.
            afterClear = false;
        } else if (next < 4096 && ++next + 1 >= (1 << width) && width < 12) {
            // The width grows one code early: 9 bits last until `next` reaches 511, not 512.
            // Starting at 258, that happens with the 254th code, and the 255th is written in 10
            // bits. The width stops at 12.
            ++width;
        }
    }
    // The last byte is filled up with zero bits. No end code is added; a caller who wants one must
    // list it.
    if (bits) out.push_back(static_cast<std::uint8_t>(buffer << (8 - bits)));
    return out;
}

TEST(PdfFilters, ChainsNamesAndParameters) {
    struct Case {
        std::string dict;
        std::vector<std::uint8_t> data;
        std::string expected;
    };
    std::vector<std::uint8_t> hexOfZlib;
    for (std::uint8_t b : zlib("hex then inflate")) {
        const char* digits = "0123456789abcdef";
        hexOfZlib.push_back(static_cast<std::uint8_t>(digits[b >> 4]));
        hexOfZlib.push_back(static_cast<std::uint8_t>(digits[b & 15]));
    }
    hexOfZlib.push_back('>');
    // PNG rows with different tags: None, Sub, Up.
    std::vector<std::uint8_t> png = {0, 1, 2, 3, 1, 1, 1, 1, 2, 5, 5, 5};
    // The PNG rows decode to 1 2 3 as they stand, 1 2 3 by adding the left neighbour, and 6 7 8 by
    // adding the row above. In the run-length case 2 copies three bytes, 254 repeats the next one
    // 257 - 254 = 3 times, and 128 ends the data before the z. Strings that may hold zero bytes
    // are given with their length.
    const Case cases[] = {
        {"<< /Filter /Fl >>", zlib("abbreviated"), "abbreviated"},
        {"<< /Filter [/AHx /Fl] >>", hexOfZlib, "hex then inflate"},
        {"<< /Filter /ASCIIHexDecode >>", bytesOf("41 4 2>ignored"), "AB"},
        {"<< /Filter /A85 >>", bytesOf("87cURD]i,\"Ebo80~>"), "Hello World!"},
        {"<< /Filter /A85 >>", bytesOf("z@:B~>"), std::string("\0\0\0\0ab", 6)},
        {"<< /Filter /RL >>", {2, 'a', 'b', 'c', 254, 'x', 128, 'z'}, "abcxxx"},
        {"<< /Filter /LZW >>", {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}, "-----A---B"},
        {"<< /Filter /DCT >>", bytesOf("\xFF\xD8jpeg"), "\xFF\xD8jpeg"},
        {"<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 3 >> >>",
         fw::zlibSync(png), std::string("\1\2\3\1\2\3\6\7\x8", 9)},
        {"<< /Filter /Fl /DecodeParms << /Predictor 2 /Colors 1 /Columns 3 >> >>",
         fw::zlibSync(std::vector<std::uint8_t>{1, 1, 1, 5, 0, 0, 9}), std::string("\1\2\3\5\5\5\0", 7)},
        // A single dictionary applies to the first filter only.
        {"<< /Filter [/Fl /AHx] /DecodeParms << /Predictor 1 >> >>", zlib("4142"), "AB"},
    };
    for (const Case& c : cases) {
        Decoded decoded = decodeStream(streamOf(c.dict, c.data));
        EXPECT_EQ(textOf(decoded.bytes), c.expected) << c.dict;
        EXPECT_FALSE(decoded.truncated) << c.dict;
    }
}

TEST(PdfFilters, RegisteredDecodersJoinTheChain) {
    // There is no registry object to pass, so the name should not be that of a real filter, which
    // other tests may rely on.
    registerFilter("ReverseDecode", [](std::span<const std::uint8_t> data, FilterParams, const FilterOptions&) {
        return Decoded{{data.rbegin(), data.rend()}, false};
    });
    auto names = registeredFilters();
    EXPECT_NE(std::find(names.begin(), names.end(), "ReverseDecode"), names.end());
    // Filters run from left to right: the hex digits become "abc", which the new decoder then
    // reverses.
    EXPECT_EQ(textOf(decodeStream(streamOf("<< /Filter [/AHx /ReverseDecode] >>", bytesOf("616263"))).bytes), "cba");
}

TEST(PdfFilters, Errors) {
    struct Case {
        std::string dict;
        std::vector<std::uint8_t> data;
        const char* code;
    };
    // Some of the numbers: LZW code 300 comes first, when the table ends at 257, and 400 comes
    // after one literal. Run length 5 promises six bytes and has one, and 200 has no byte to
    // repeat. With two columns a PNG row takes three bytes, so four bytes do not divide into rows.
    const Case cases[] = {
        {"<< /Filter /CCF >>", {}, "pdf/filter/unsupported"},
        {"<< /Filter /JBIG2Decode >>", {}, "pdf/filter/unsupported"},
        {"<< /Filter [/Fl 1] >>", {}, "pdf/filter/non-name"},
        {"<< /Filter 1 >>", {}, "pdf/filter/bad-type"},
        {"<< /Filter /Fl /DecodeParms 1 >>", {}, "pdf/filter/bad-decodeparms"},
        {"<< /Filter /Fl >>", bytesOf("not zlib"), "pdf/flate/inflate-failed"},
        {"<< /Filter /Fl /DecodeParms << /Predictor 7 >> >>", zlib("x"), "pdf/flate/bad-predictor"},
        {"<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 0 >> >>", zlib("x"), "pdf/flate/bad-predictor-params"},
        {"<< /Filter /Fl /DecodeParms << /Predictor 2 /BitsPerComponent 4 >> >>", zlib("x"), "pdf/flate/tiff-bpc-unsupported"},
        {"<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 2 >> >>", zlib("abcd"), "pdf/flate/png-row-mismatch"},
        {"<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 1 >> >>", zlib("\x07z"), "pdf/flate/bad-png-filter"},
        // 10^9 columns: refused by length, without a row buffer of a gigabyte.
        {"<< /Filter /Fl /DecodeParms << /Predictor 15 /Columns 1000000000 /Colors 4 >> >>", zlib("abc"),
         "pdf/flate/png-row-mismatch"},
        {"<< /Filter /LZW /DecodeParms << /EarlyChange 2 >> >>", {}, "pdf/lzw/bad-earlychange"},
        {"<< /Filter /LZW >>", lzwCodes({300}), "pdf/lzw/bad-code"},
        {"<< /Filter /LZW >>", lzwCodes({65, 400}), "pdf/lzw/bad-code"},
        {"<< /Filter /AHx >>", bytesOf("4g"), "pdf/asciiHex/bad-digit"},
        {"<< /Filter /A85 >>", bytesOf("~x"), "pdf/ascii85/bad-eod"},
        {"<< /Filter /A85 >>", bytesOf("!!z"), "pdf/ascii85/bad-z"},
        {"<< /Filter /A85 >>", bytesOf("v"), "pdf/ascii85/bad-digit"},
        {"<< /Filter /RL >>", {5, 'a'}, "pdf/runLength/truncated-literal"},
        {"<< /Filter /RL >>", {200}, "pdf/runLength/truncated-repeat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure([&] { decodeStream(streamOf(c.dict, c.data)); }).first, c.code) << c.dict;
    }
    EXPECT_EQ(failure([] { decodeStream(Object::integer(1)); }).first, "pdf/filter/not-stream");
}

TEST(PdfFilters, BombsStopAtTheOutputLimit) {
    FilterOptions small{.maxOutput = 1u << 20};
    // About 16 KiB of DEFLATE that would inflate to 16 MiB.
    std::vector<std::uint8_t> zeros(16u << 20, 0);
    auto flateBomb = fw::zlibSync(zeros);
    EXPECT_EQ(failure([&] { decodeStream(streamOf("<< /Filter /Fl >>", flateBomb), small); }).first,
              "pdf/flate/output-limit");
    // LZW codes each one byte longer than the last: a quadratic expansion.
    std::vector<int> codes = {'a'};
    // Each code names the entry that is just being defined, which is the previous string plus its
    // own first byte, so the outputs are 1, 2, 3 and so on bytes long. Stopping below 4000 keeps
    // the codes within 12 bits.
    for (int code = 258; code < 4000; ++code) codes.push_back(code);
    EXPECT_EQ(failure([&] { decodeStream(streamOf("<< /Filter /LZW >>", lzwCodes(codes)), small); }).first,
              "pdf/lzw/output-limit");
    std::vector<std::uint8_t> runs;
    // Length byte 129 repeats the x 257 - 129 = 128 times, so 20,000 bytes of input ask for
    // 1,280,000, more than the limit of 1,048,576.
    for (int i = 0; i < 10000; ++i) runs.insert(runs.end(), {129, 'x'});
    EXPECT_EQ(failure([&] { decodeStream(streamOf("<< /Filter /RL >>", runs), small); }).first,
              "pdf/runLength/output-limit");
    // The same LZW codes decode in full without a limit, without an end code.
    Decoded whole = decodeStream(streamOf("<< /Filter /LZW >>", lzwCodes(codes)), {.maxOutput = 0});
    // The lengths 1 to n add up to n(n + 1) / 2. With 3,743 codes that is 7,006,896 bytes, well
    // past the limit used above.
    EXPECT_EQ(whole.bytes.size(), (codes.size() * (codes.size() + 1)) / 2);
}

TEST(PdfFilters, TruncatedDeflateYieldsWhatItDecoded) {
    std::string text;
    // The multiplication scatters the numbers so that the text does not shrink to almost nothing;
    // half of the compressed data then still holds a good part of it.
    for (int i = 0; i < 4000; ++i) text += std::to_string(i * 7919 % 10007) + " ";
    auto whole = zlib(text);
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    Decoded decoded = decodeStream(streamOf("<< /Filter /Fl >>", cut));
    EXPECT_TRUE(decoded.truncated);
    // An empty result would pass the prefix comparison below without proving anything.
    ASSERT_FALSE(decoded.bytes.empty());
    EXPECT_EQ(textOf(decoded.bytes), text.substr(0, decoded.bytes.size()));

    // With a PNG predictor the partial last row is dropped.
    std::vector<std::uint8_t> rows;
    for (int r = 0; r < 3000; ++r) rows.insert(rows.end(), {0, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8), 7});
    // Level 0 stores the rows uncompressed, so cutting the bytes in half also cuts the rows at
    // about the middle.
    auto predicted = fw::zlibSync(rows, {.level = 0});
    predicted.resize(predicted.size() / 2);
    Decoded partial = decodeStream(streamOf("<< /Filter /Fl /DecodeParms << /Predictor 10 /Columns 3 >> >>", predicted));
    EXPECT_TRUE(partial.truncated);
    // A row gives three bytes once its tag is removed, so a remainder would mean that part of a
    // row got through.
    EXPECT_EQ(partial.bytes.size() % 3, 0u);

    // A wrong Adler-32 is not checked.
    auto wrongSum = zlib("checksum");
    // The checksum is the last four bytes of zlib data, so this change leaves the compressed text
    // intact.
    wrongSum.back() ^= 0xFF;
    EXPECT_EQ(textOf(decodeStream(streamOf("<< /Filter /Fl >>", wrongSum)).bytes), "checksum");
}

}  // namespace
}  // namespace qor::pdf
