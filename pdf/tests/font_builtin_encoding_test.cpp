/*
 * Checks which characters a font's codes decode to when the encoding comes from the embedded font
 * program. Some checks call the clear-text parser directly. The others put a program in an object
 * table, point a font dictionary at it and decode a few bytes through the whole font decoder.
 * Greek glyph names make the source visible: Greek output came from the program, while plain "AB"
 * came from a standard encoding.
 */
#include <gtest/gtest.h>

#include "pdf/font_builtin_encoding.h"
#include "pdf/font_decoder.h"
#include "pdf/tests/font_test_util.h"

namespace qor::pdf {
namespace {

using testing::ObjectTable;
using testing::parsePdfObject;
using testing::streamOf;

// Codes start out as .notdef and then get single entries. Code 300 lies outside the 256-entry
// array, and 67 is set back to .notdef on purpose.
const char* kClearText =
    "%!PS-AdobeFont-1.0: Test 001.000\n/FontName /Test def\n"
    "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
    "dup 65 /alpha put\ndup 66 /beta put\ndup 67 /.notdef put\ndup 300 /gamma put\nreadonly def\n"
    "currentdict end\ncurrentfile eexec\n";

std::string decodeWithProgram(const Object& program, std::string_view fontFileKey, std::string_view bytes,
                              std::string_view extra = "") {
    ObjectTable table;
    // The font dictionary below refers to the program as 9 0 R, so the number must match.
    table.objects[9] = program;
    std::string font = "<< /Subtype /Type1 /BaseFont /ABCDEF+Test " + std::string(extra) +
                       " /FontDescriptor << /Flags 4 /" + std::string(fontFileKey) + " 9 0 R >> >>";
    return decodeShow(buildDecoder(parsePdfObject(font), table.resolver()), bytes).text;
}

TEST(BuiltInEncoding, Type1ClearText) {
    Encoding encoding = type1ClearTextEncoding(kClearText);
    EXPECT_EQ(encoding[65], "alpha");
    EXPECT_EQ(encoding[66], "beta");
    EXPECT_EQ(encoding[67], "");  // .notdef is no glyph
    EXPECT_EQ(encoding[32], "");
    EXPECT_EQ(type1ClearTextEncoding("/Encoding StandardEncoding def")[65], "A");
    EXPECT_EQ(type1ClearTextEncoding("/FontName /X def")[65], "A");  // none: StandardEncoding
    std::string manyComments;
    // A megabyte of comment lines stands before the encoding, which must still be found.
    for (int i = 0; i < 500000; ++i) manyComments += "%\n";
    EXPECT_EQ(type1ClearTextEncoding(manyComments + kClearText)[65], "alpha");
}

TEST(BuiltInEncoding, ProgramLengthsThatLieStayInsideTheProgram) {
    std::string program = std::string(kClearText) + "\x01\x02\x03 binary part";
    const std::pair<const char*, const char*> cases[] = {
        {"<< /Length1 99999999 /Length2 99999999 >>", "\u03B1\u03B2"},
        {"<< /Length1 -5 >>", "\u03B1\u03B2"},
        {"<< /Length1 20 >>", "AB"},  // the clear text ends before /Encoding: StandardEncoding
    };
    for (const auto& [dict, text] : cases) {
        // A length that is too large or negative must not hide the encoding or lead outside the
        // data.
        EXPECT_EQ(decodeWithProgram(streamOf(program, dict), "FontFile", "AB"), text) << dict;
    }
    // A PFB segment header whose length overshoots the data.
    std::string pfb = std::string("\x80\x01\xFF\xFF\xFF\x7F", 6) + kClearText;
    // The four length bytes are little-endian and claim 0x7FFFFFFF bytes, far more than follow.
    EXPECT_EQ(decodeWithProgram(streamOf(pfb), "FontFile", "AB"), "\u03B1\u03B2");
}

TEST(BuiltInEncoding, OnlyForSymbolicFontsWithoutBaseEncoding) {
    ObjectTable table;
    table.objects[9] = streamOf(kClearText);
    auto decode = [&](const char* font) { return decodeShow(buildDecoder(parsePdfObject(font), table.resolver()), "AB").text; };
    // Flags 32 marks the font as nonsymbolic, so the program's own encoding is not used.
    EXPECT_EQ(decode("<< /Subtype /Type1 /FontDescriptor << /Flags 32 /FontFile 9 0 R >> >>"), "AB");
    EXPECT_EQ(decode("<< /Subtype /Type1 /FontDescriptor << /Flags 4 /FontFile 9 0 R >> /Encoding /WinAnsiEncoding >>"), "AB");
    // Differences without a base encoding go on top of the program's: code 65 stays alpha and only
    // 66 becomes B.
    EXPECT_EQ(decode("<< /Subtype /Type1 /FontDescriptor << /Flags 4 /FontFile 9 0 R >> "
                     "/Encoding << /Differences [ 66 /B ] >> >>"),
              "\u03B1B");
    EXPECT_EQ(decode("<< /Subtype /TrueType /FontDescriptor << /Flags 4 /FontFile 9 0 R >> >>"), "AB");
}

TEST(BuiltInEncoding, CffPrograms) {
    std::string cffBytes = testing::readFontFixture("symbolic.cff");
    std::string otfBytes = testing::readFontFixture("symbolic.otf");
    ASSERT_FALSE(cffBytes.empty());
    // Code C adds nothing to the text, so four bytes give three characters.
    EXPECT_EQ(decodeWithProgram(streamOf(cffBytes, "<< /Subtype /Type1C >>"), "FontFile3", "ABaC"), "\u03B1\u03B2\u0393");
    EXPECT_EQ(decodeWithProgram(streamOf(otfBytes, "<< /Subtype /OpenType >>"), "FontFile3", "ABa"), "\u03B1\u03B2\u0393");
    // Every truncation of the program reads safely, to an encoding or to none.
    for (std::size_t size = 0; size < cffBytes.size(); ++size) {
        // The results are not compared; the point is that no cut makes the reader throw or crash.
        decodeWithProgram(streamOf(cffBytes.substr(0, size), "<< /Subtype /Type1C >>"), "FontFile3", "AB");
        decodeWithProgram(streamOf(otfBytes.substr(0, size), "<< /Subtype /OpenType >>"), "FontFile3", "AB");
    }
}

}  // namespace
}  // namespace qor::pdf
