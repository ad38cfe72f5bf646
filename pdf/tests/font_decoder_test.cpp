/*
 * Builds FontDecoder objects from font dictionaries written as PDF text and checks the text,
 * widths, code lengths and style flags they report. parsePdfObject makes the dictionary, and
 * buildDecoder follows references such as 5 0 R through the resolver of an ObjectTable, so a
 * stream must be in the table before the font that uses it is built. Widths are in thousandths of
 * the font size and carry a guessed flag, which tells a width settled by the font's data from a
 * fallback. The TypeFont test at the end covers the typed view of the dictionary without a
 * decoder.
 */
#include <gtest/gtest.h>

#include "pdf/font_decoder.h"
#include "pdf/font_errors.h"
#include "pdf/font_type.h"
#include "pdf/pdf_errors.h"
#include "pdf/tests/font_test_util.h"

namespace qor::pdf {
namespace {

using testing::ObjectTable;
using testing::parsePdfObject;
using testing::streamOf;

// Keeps only the text. Codes that cannot be decoded leave no trace in it, which is why some cases
// below expect an empty or shorter string.
std::string show(const FontDecoder& decoder, std::string_view bytes) { return decodeShow(decoder, bytes).text; }

// The bytes are a std::string because some cases contain a zero byte, at which a C string would
// end. The first member only labels a failure.
struct SimpleCase {
    const char* what;
    const char* font;
    std::string bytes;
    std::string text;
};

// StandardEncoding has curly quotes at codes 39 and 96, so the ASCII quotes of the first case come
// out as U+2019 and U+2018. An /Encoding of the wrong type counts as absent and leaves the default
// in force, whereas an unknown /BaseEncoding leaves every code empty except those in /Differences:
// of "AB" only B remains.
TEST(FontDecoder, SimpleFontsDecodeThroughTheirEncoding) {
    // A number in /Differences sets the code of the next name, and the names after it count up. In
    // the glyph name case codes 1 to 4 give AB, ffi, a and U+1F600, while /g123 at code 5 gives
    // nothing. In the TeX case the font name, behind its subset prefix, makes /thorn read as a
    // plus sign instead of the letter.
    const SimpleCase cases[] = {
        {"TrueType without encoding uses StandardEncoding names", "<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>",
         "A'`", "A\u2019\u2018"},
        {"Differences replace one code", "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [ 39 /quotesingle ] >> >>",
         "it's", "it's"},
        {"WinAnsi", "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "\x80\x93", "\u20AC\u201C"},
        {"WinAnsi unused codes stay undecoded", "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "\x81", ""},
        {"MacRoman", "<< /Subtype /TrueType /BaseFont /X /Encoding /MacRomanEncoding >>", "\x8E", "\u00E9"},
        {"glyph names by rule", "<< /Subtype /Type1 /BaseFont /X /Encoding << /Differences [ 1 /uni00410042 /f_f_i /a.sc /u1F600 /g123 ] >> >>",
         "\x01\x02\x03\x04\x05", "ABffia\U0001F600"},
        {"unknown base encoding is empty", "<< /Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /Nope /Differences [ 66 /B ] >> >>",
         "AB", "B"},
        {"a bad /Encoding reads as none", "<< /Subtype /Type1 /BaseFont /X /Encoding 12 >>", "A", "A"},
        {"Type3 with Differences", "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /Encoding << /Differences [ 0 /x /y ] >> >>",
         std::string("\0\1", 2), "xy"},
        {"non-embedded Symbol uses SymbolEncoding", "<< /Subtype /Type1 /BaseFont /Symbol >>", "a", "\u03B1"},
        {"non-embedded ZapfDingbats uses its own list", "<< /Subtype /Type1 /BaseFont /ZapfDingbats >>", "4", "\u2714"},
        {"TeX math symbols", "<< /Subtype /Type1 /BaseFont /ABCDEF+TeXCMMathsSymbols /Encoding << /Differences [ 0 /minus 1 /thorn ] >> >>",
         std::string("\0\1", 2), "\u2212+"},
    };
    // One empty table serves all the cases, since none of their dictionaries holds a reference.
    ObjectTable table;
    for (const auto& test : cases) {
        FontDecoder decoder = buildDecoder(parsePdfObject(test.font), table.resolver());
        EXPECT_EQ(show(decoder, test.bytes), test.text) << test.what;
    }
}

TEST(FontDecoder, ToUnicodeWinsAndRemapsSymbolPrivateUse) {
    ObjectTable table;
    table.objects[5] = streamOf(
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "3 beginbfchar <01> <0066006C> <02> <D83DDE00> <41> <F041> endbfchar\n"
        "2 beginbfrange <20> <22> <00FF> <30> <31> [<0041> <0042>] endbfrange\n"
        "1 beginbfchar <05> <FFFD> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
    FontDecoder plain = buildDecoder(parsePdfObject("<< /Subtype /TrueType /BaseFont /Foo /ToUnicode 5 0 R >>"), table.resolver());
    // Space, exclamation mark and double quote are codes 0x20 to 0x22 and count up from U+00FF to
    // U+0101. The digits 0 and 1 are codes 0x30 and 0x31, which the array sends to A and B,
    // overriding what the encoding says.
    EXPECT_EQ(show(plain, "\x01\x02 !\"01"), "fl\U0001F600\u00FF\u0100\u0101AB");
    EXPECT_EQ(show(plain, "A"), "\uF041");
    EXPECT_EQ(show(plain, "\x05"), "\uFFFD");  // held back, but nothing better exists
    // The same stream gives another result under a Symbol font name: U+F041 is read as Symbol code
    // 0x41, the capital alpha. The plain font above keeps the private-use character.
    FontDecoder symbol =
        buildDecoder(parsePdfObject("<< /Subtype /TrueType /BaseFont /ABCDEF+SymbolMT /ToUnicode 5 0 R >>"), table.resolver());
    EXPECT_EQ(show(symbol, "A"), "\u0391");
    table.objects[6] = streamOf("2 beginbfchar <01> <F0A7> <02> <F0FC> endbfchar");
    // The low bytes 0xA7 and 0xFC are codes in the Wingdings layout, a small square and a check
    // mark. The -Regular suffix does not prevent the match.
    FontDecoder wingdings =
        buildDecoder(parsePdfObject("<< /Subtype /TrueType /BaseFont /Wingdings-Regular /ToUnicode 6 0 R >>"), table.resolver());
    EXPECT_EQ(show(wingdings, "\x01\x02"), "\u25AA\u2713");
}

TEST(FontDecoder, BrokenToUnicodeFailsTheFont) {
    ObjectTable table;
    table.objects[5] = streamOf("1 beginbfchar <012> <0041> endbfchar");
    try {
        // An odd number of hex digits stops the build. The font does not fall back on its
        // encoding, and the parser's own error arrives unwrapped.
        buildDecoder(parsePdfObject("<< /Subtype /TrueType /ToUnicode 5 0 R >>"), table.resolver());
        FAIL();
    } catch (const fonts::ParseError& e) {
        EXPECT_EQ(e.code(), "fonts/tou-odd-hex");
    }
}

TEST(FontDecoder, TypingFailures) {
    // The second case has a valid /Subtype, so only the wrong /Type can reject it. The last has no
    // /Type at all, and that is accepted: it fails later, on the subtype.
    const std::pair<const char*, const char*> cases[] = {
        {"[1 2]", "pdf/font/not-dict"},
        {"<< /Type /XObject /Subtype /Type1 >>", "pdf/font/bad-type"},
        {"<< /Type /Font >>", "pdf/font/missing-subtype"},
        {"<< /Subtype /Type42 >>", "pdf/font/unknown-subtype"},
    };
    ObjectTable table;
    for (const auto& [font, code] : cases) {
        try {
            buildDecoder(parsePdfObject(font), table.resolver());
            // Records the failure and goes on with the next case, unlike FAIL, which would leave
            // the test.
            ADD_FAILURE() << font;
        } catch (const PdfError& e) {
            EXPECT_EQ(e.code(), code);
        }
    }
}

TEST(FontDecoder, Widths) {
    ObjectTable table;
    auto build = [&](const char* font) { return buildDecoder(parsePdfObject(font), table.resolver()); };
    // There is no /Widths array, so the widths come from the built-in metrics of the standard
    // font. They count as known, not guessed.
    FontDecoder helvetica = build("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(helvetica.width('A', 1).value, 667);
    EXPECT_EQ(helvetica.width(0x80, 1).value, 556);  // Euro
    EXPECT_FALSE(helvetica.width('A', 1).guessed);
    EXPECT_FALSE(helvetica.width(0x80, 1).guessed);
    FontDecoder courier = build("<< /Subtype /Type1 /BaseFont /Courier-Bold >>");
    EXPECT_EQ(courier.width(0xE1, 1).value, 600);  // AE in StandardEncoding
    EXPECT_TRUE(courier.bold());
    FontDecoder symbol = build("<< /Subtype /Type1 /BaseFont /Symbol >>");
    EXPECT_EQ(symbol.width(32, 1).value, 250);
    EXPECT_EQ(symbol.width(33, 1).value, 333);
    EXPECT_EQ(symbol.width(65, 1).value, 500);
    // Three outcomes: code 65 has a listed width, and 64 lies before /FirstChar and takes
    // /MissingWidth, which still counts as stated by the font. Code 66 falls on an entry that is
    // not a number and gets the guess of 500, not /MissingWidth.
    FontDecoder listed = build("<< /Subtype /TrueType /FirstChar 65 /Widths [ 600 (x) ] /FontDescriptor << /MissingWidth 250 >> >>");
    EXPECT_EQ(listed.width(65, 1).value, 600);
    EXPECT_EQ(listed.width(64, 1).value, 250);
    EXPECT_FALSE(listed.width(65, 1).guessed);
    EXPECT_FALSE(listed.width(64, 1).guessed);
    EXPECT_EQ(listed.width(66, 1).value, 500);
    EXPECT_TRUE(listed.width(66, 1).guessed);
    // Type3 widths are in glyph space and pass through /FontMatrix: 50 * 0.01 = 0.5 of the font
    // size, or 500 thousandths.
    FontDecoder type3 = build("<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 0 /Widths [ 50 ] >>");
    EXPECT_EQ(type3.width(0, 1).value, 500);
    // Arial is not one of the standard 14 names, so without /Widths only the guess is left.
    FontDecoder unknown = build("<< /Subtype /TrueType /BaseFont /Arial >>");
    EXPECT_EQ(unknown.width(65, 1).value, 500);
    EXPECT_TRUE(unknown.width(65, 1).guessed);
}

TEST(FontDecoder, BoldFromNameOrDescriptor) {
    // A style word has to end where the name part ends or be followed by something like MT: Demi
    // counts, Demian does not. 262148 is 262144 + 4, the ForceBold and Symbolic flags; the case
    // with 4 alone is not bold. A composite font is also judged by the name of its descendant.
    const std::pair<const char*, bool> cases[] = {
        {"<< /Subtype /TrueType /BaseFont /ABCDEF+Arial-BoldMT >>", true},
        {"<< /Subtype /TrueType /BaseFont /Foo-Demi >>", true},
        {"<< /Subtype /TrueType /BaseFont /Demian >>", false},
        {"<< /Subtype /TrueType /BaseFont /Minion-Medi >>", true},
        {"<< /Subtype /TrueType /BaseFont /Foo-Black >>", true},
        {"<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /FontWeight 700 >> >>", true},
        {"<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 262148 >> >>", true},
        {"<< /Subtype /TrueType /BaseFont /Foo-Regular /FontDescriptor << /FontWeight 400 /Flags 4 >> >>", false},
        {"<< /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [ << /BaseFont /X-Heavy >> ] >>", true},
    };
    ObjectTable table;
    for (const auto& [font, bold] : cases) EXPECT_EQ(buildDecoder(parsePdfObject(font), table.resolver()).bold(), bold) << font;
}

TEST(FontDecoder, CompositeFonts) {
    ObjectTable table;
    auto build = [&](const char* font) { return buildDecoder(parsePdfObject(font), table.resolver()); };
    FontDecoder identity = build("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /Subtype /CIDFontType2 >> ] >>");
    EXPECT_EQ(identity.cidBytes(), 2);
    // The explicit length keeps the leading zero byte. The five bytes make the codes 0x0041 and
    // 0x0102.
    auto codes = identity.split(std::string("\x00\x41\x01\x02\x03", 5));
    ASSERT_EQ(codes.size(), 2u);  // the odd byte at the end is dropped
    EXPECT_EQ(codes[1].code, 0x0102u);
    EXPECT_EQ(identity.width(0x41, 2).value, 1000);
    EXPECT_FALSE(identity.vertical());

    // /W mixes two forms. "1 [ 500 600 ]" lists widths for CIDs 1 and 2, and "10 20 300" gives one
    // width to CIDs 10 through 20. CID 21 lies past both and takes /DW, which is a stated width
    // and so not a guess.
    FontDecoder widths = build(
        "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [ << /Subtype /CIDFontType0 /DW 900 "
        "/W [ 1 [ 500 600 ] 10 20 300 ] >> ] >>");
    EXPECT_TRUE(widths.vertical());
    EXPECT_EQ(widths.width(2, 2).value, 600);
    EXPECT_EQ(widths.width(15, 2).value, 300);
    EXPECT_EQ(widths.width(21, 2).value, 900);
    EXPECT_FALSE(widths.width(2, 2).guessed);
    EXPECT_FALSE(widths.width(15, 2).guessed);
    EXPECT_FALSE(widths.width(21, 2).guessed);

    // The codes of this CMap are UCS-2 values, so text can be read from them directly: bytes 65 E5
    // are U+65E5. /W is keyed by CID, which cannot be derived here, so its 500 is not used.
    FontDecoder ucs2 = build("<< /Subtype /Type0 /Encoding /UniJIS-UCS2-H /DescendantFonts [ << /W [ 1 [ 500 ] ] >> ] >>");
    EXPECT_EQ(show(ucs2, "\x65\xE5\x67\x2C"), "\u65E5\u672C");
    EXPECT_EQ(ucs2.width(0x65E5, 2).value, 1000);
    EXPECT_TRUE(ucs2.width(0x65E5, 2).guessed);  // /W without a CID mapping

    // CID 1 keeps the 700 read before the bad run, but the flag now covers it too, because a later
    // run could have replaced it.
    FontDecoder malformed = build("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /W [ 1 [ 700 ] 5 (x) 9 ] >> ] >>");
    EXPECT_EQ(malformed.width(1, 2).value, 700);
    EXPECT_TRUE(malformed.width(1, 2).guessed);  // reading stopped at the malformed run
    // The run starting at 70000 is dropped without ending the reading. The next one has its end
    // cut to 65535, so CIDs 2 to 65535 get 300 and only the lower ones depend on the default.
    FontDecoder wide = build("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /DW /x /W [ 70000 [ 1 ] 2 99999999999 300 ] >> ] >>");
    EXPECT_EQ(wide.width(65535, 2).value, 300);  // CIDs past 65535 are ignored
    EXPECT_FALSE(wide.width(65535, 2).guessed);
    EXPECT_EQ(wide.width(1, 2).value, 1000);     // a non-numeric /DW
    EXPECT_TRUE(wide.width(1, 2).guessed);

    // A composite font without descendants still builds and answers with the default width.
    FontDecoder missing = build("<< /Subtype /Type0 /Encoding /Identity-H >>");
    EXPECT_EQ(missing.width(1, 2).value, 1000);
    EXPECT_TRUE(missing.width(1, 2).guessed);
}

TEST(FontDecoder, WRunsOverEveryCidStopAtTheBound) {
    std::string runs;
    for (int i = 0; i < 1000; ++i) runs += "0 65535 500 ";  // 65 million widths set one by one without the bound
    ObjectTable table;
    FontDecoder font = buildDecoder(
        parsePdfObject("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /W [ " + runs + "] >> ] >>"),
        table.resolver());
    // The first run already gives CID 7 its 500, so the value holds however many later runs are
    // read.
    EXPECT_EQ(font.width(7, 2).value, 500);
    EXPECT_TRUE(font.width(7, 2).guessed);  // the rest of /W was not read
}

TEST(FontDecoder, EmbeddedCMapSplitsByCodespace) {
    ObjectTable table;
    table.objects[7] = streamOf(
        "/CMapName /Test def /WMode 1 def\n"
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
        "1 begincidrange <20> <7E> 1 endcidrange\n"
        "1 begincidchar <8140> 633 endcidchar\n"
        "1 beginnotdefrange <00> <1F> 1 endnotdefrange");
    // /W is keyed by CID, not by code: the CMap sends 0x8140 to CID 633, and 0x41 to 0x41 - 0x20 +
    // 1 = 34.
    FontDecoder font = buildDecoder(
        parsePdfObject("<< /Subtype /Type0 /Encoding 7 0 R /DescendantFonts [ << /W [ 633 [ 250 ] 34 [ 750 ] ] >> ] >>"),
        table.resolver());
    // The codespace decides how many bytes each code takes: 0x41 and 0x05 fit the one-byte range,
    // 0x81 0x40 fits the two-byte range, and 0xFF fits neither.
    auto codes = font.split("A\x81\x40\x05\xFF");
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[0].code, 0x41u);
    EXPECT_EQ(codes[0].bytes, 1);
    EXPECT_EQ(codes[1].code, 0x8140u);
    EXPECT_EQ(codes[1].bytes, 2);
    EXPECT_EQ(codes[3].bytes, 1);  // no range fits: the smallest count is taken
    EXPECT_TRUE(font.vertical());
    EXPECT_EQ(font.width(0x8140, 2).value, 250);
    EXPECT_EQ(font.width(0x41, 1).value, 750);  // CID 34
}

TEST(FontDecoder, DecodeShowCounts) {
    ObjectTable table;
    FontDecoder font = buildDecoder(parsePdfObject("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"),
                                    table.resolver());
    // WinAnsiEncoding has no glyph at 0x81 or 0x01. Both are counted as undecodable and add
    // nothing to the text.
    ShownText shown = decodeShow(font, "ab\x81\x01");
    EXPECT_EQ(shown.text, "ab");
    EXPECT_EQ(shown.decoded, 2u);
    EXPECT_EQ(shown.undecodable, 2u);
}

}  // namespace
}  // namespace qor::pdf

namespace qor::pdf {
namespace {

// A chain of embedded CMaps, each built on the next through /UseCMap; the
// last one holds the only range.
ObjectTable useCMapChain(int length) {
    ObjectTable table;
    // Numbering starts at 1 so that a font with /Encoding 1 0 R enters at the top. CMaps before
    // the last have an empty body, so a right answer can only have come through every link.
    for (int i = 1; i <= length; ++i) {
        std::string dict = i < length ? "<< /UseCMap " + std::to_string(i + 1) + " 0 R >>" : "<< >>";
        std::string body = i < length ? "" : "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <FF> 1 endcidrange";
        table.objects[i] = streamOf(body, dict);
    }
    return table;
}

TEST(FontDecoder, UseCMapChainsStopAtThreeLevels) {
    // The deepest range sends code 0x01 to CID 1 + 1 = 2, the one CID listed in /W, so a width of
    // 700 proves that the chain was followed to its end.
    const char* font = "<< /Subtype /Type0 /Encoding 1 0 R /DescendantFonts [ << /W [ 2 [ 700 ] ] >> ] >>";
    for (int length : {1, 2, 3}) {
        ObjectTable table = useCMapChain(length);
        FontDecoder decoder = buildDecoder(parsePdfObject(font), table.resolver());
        EXPECT_EQ(decoder.split("ab").size(), 2u) << length;  // one-byte codespace from the deepest CMap
        EXPECT_EQ(decoder.width(0x01, 1).value, 700) << length;
    }
    // With four links the CMap that holds the ranges is out of reach. "ab" then reads as a single
    // two-byte code, and /W cannot be applied.
    ObjectTable deep = useCMapChain(4);
    FontDecoder decoder = buildDecoder(parsePdfObject(font), deep.resolver());
    EXPECT_EQ(decoder.split("ab").size(), 1u);  // no mapping: two-byte codes
    EXPECT_EQ(decoder.width(0x01, 2).value, 1000);
    EXPECT_TRUE(decoder.width(0x01, 2).guessed);
}

TEST(FontDecoder, UseCMapNameMarksIdentity) {
    ObjectTable table;
    table.objects[3] = streamOf("1 begincidrange <0000> <0010> 500 endcidrange", "<< /UseCMap /Identity-H /WMode 1 >>");
    table.objects[4] = streamOf("1 begincidchar <0001> 5 endcidchar");
    auto build = [&](const char* font) { return buildDecoder(parsePdfObject(font), table.resolver()); };
    // Code 5 goes through the range to CID 500 + 5 = 505. 0x1234 is 4660 and lies outside it, so
    // it stands for itself. The vertical mode comes from /WMode in the stream's dictionary, since
    // the body sets none.
    FontDecoder named = build("<< /Subtype /Type0 /Encoding 3 0 R /DescendantFonts [ << /W [ 505 [ 300 ] 4660 [ 400 ] ] >> ] >>");
    EXPECT_TRUE(named.vertical());
    EXPECT_EQ(named.width(0x0005, 2).value, 300);   // CID 505 from the range
    EXPECT_EQ(named.width(0x1234, 2).value, 400);   // identity beyond the ranges
    // The cidchar for 0x0001 is valid by itself, yet the whole CMap is set aside, so the width is
    // the default 1000 and not the 300 of CID 5.
    FontDecoder plain = build("<< /Subtype /Type0 /Encoding 4 0 R /DescendantFonts [ << /W [ 5 [ 300 ] ] >> ] >>");
    EXPECT_EQ(plain.split("ab").size(), 1u);  // no codespace and not identity-based: no mapping
    EXPECT_EQ(plain.width(0x0001, 2).value, 1000);
}

}  // namespace
}  // namespace qor::pdf

namespace qor::pdf {
namespace {

TEST(TypeFont, Fields) {
    // The second argument asks for the standard 14 lookup, which is off by default.
    TypedFont font = typeFont(testing::parsePdfObject(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 34 "
        "/Widths [ 278 (x) 355 ] /Name /F1 >>"),
        true);
    EXPECT_EQ(font.subtype, "Type1");
    EXPECT_EQ(font.baseFont, "Helvetica");
    EXPECT_TRUE(font.encoding.isName("WinAnsiEncoding"));
    EXPECT_EQ(font.firstChar, 32);
    EXPECT_EQ(font.lastChar, 34);
    // Dropping the string moves 355 from the third place to the second, so this vector cannot be
    // indexed by code minus firstChar.
    EXPECT_EQ(font.widths, (std::vector<double>{278, 355}));  // numbers only
    EXPECT_EQ(font.name, "F1");
    ASSERT_NE(font.standard14, nullptr);
    EXPECT_EQ(font.standard14->name, "Helvetica");
    EXPECT_EQ(typeFont(testing::parsePdfObject("<< /Subtype /Type1 /BaseFont /Helvetica >>")).standard14, nullptr);  // not asked
    // The mere presence of /FontDescriptor rules out the standard metrics, even as a reference
    // that nothing has resolved.
    EXPECT_EQ(typeFont(testing::parsePdfObject("<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 5 0 R >>"), true).standard14,
              nullptr);
    // A subset prefix is six capital letters and a plus sign, so one lower-case letter leaves the
    // name whole. baseFamilyName also cuts the style after the comma.
    EXPECT_EQ(withoutSubsetPrefix("ABCDEF+Arial-Bold"), "Arial-Bold");
    EXPECT_EQ(withoutSubsetPrefix("ABCDEf+Arial"), "ABCDEf+Arial");
    EXPECT_EQ(baseFamilyName("ABCDEF+SymbolMT,Bold"), "SymbolMT");
}

}  // namespace
}  // namespace qor::pdf
