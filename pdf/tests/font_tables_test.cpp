/*
 * Spot-checks the fixed tables that fonts are decoded with: glyph names to text, encodings from
 * code to glyph name, metrics of the standard 14 fonts, and TeX math codes. Misses are reported in
 * two ways. Looking up a glyph name, a code or a TeX scheme gives an empty optional, while asking
 * for an unknown encoding or standard font throws a fonts::ContractError whose message lists the
 * accepted names.
 */
#include <gtest/gtest.h>

#include "pdf/encoding_tables.h"
#include "pdf/font_errors.h"
#include "pdf/glyph_names.h"
#include "pdf/standard14.h"
#include "pdf/tex_math.h"

namespace qor::pdf {
namespace {

TEST(GlyphNames, Rules) {
    // A name that yields no text gives nullopt, never an empty string, so callers can tell a miss
    // from a result. In T_h.liga the part after the period is ignored, and T and h are looked up
    // separately and joined. u110000 is one past the last Unicode code point.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"A", "A"},
        {"Euro", "\u20AC"},
        {"dalethatafpatah", "\u05D3\u05B2"},   // a list entry of two code points
        {"uni00410042", "AB"},
        {"uni0041004", std::nullopt},           // not a multiple of four digits, no period or underscore
        {"uniD800", std::nullopt},              // a surrogate
        {"uni00e9", std::nullopt},              // lower-case hex is not a uni name
        {"u1F600", "\U0001F600"},
        {"u110000", std::nullopt},
        {"f_f_i", "ffi"},
        {"a.sc", "a"},
        {"T_h.liga", "Th"},
        {"qqq_zzz", std::nullopt},              // no component known
        {"x_unknown_y", "xy"},                  // unknown components are skipped
        {"g123", std::nullopt},
        {"", std::nullopt},
        {"a1", std::nullopt},                   // a dingbat name outside the dingbats font
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(glyphNameToUnicode(name), text) << name;
    EXPECT_EQ(dingbatsNameToUnicode("a1"), "\u2701");
    // The dingbats lookup also knows ordinary glyph names; only the reverse, a1 in the general
    // lookup, fails.
    EXPECT_EQ(dingbatsNameToUnicode("A"), "A");
}

TEST(Encodings, NamedTables) {
    EXPECT_EQ(lookupEncoding("StandardEncoding")[39], "quoteright");
    EXPECT_EQ(lookupEncoding("WinAnsiEncoding")[39], "quotesingle");
    // Unused codes hold an empty name, so reading them is valid and the caller has to test for
    // emptiness.
    for (int unused : {127, 129, 141, 143, 144, 157}) EXPECT_EQ(lookupEncoding("WinAnsiEncoding")[unused], "") << unused;
    EXPECT_EQ(lookupEncoding("MacRomanEncoding")[0xDB], "currency");
    // The short names Symbol and ZapfDingbats work as well, although the error message below lists
    // only the longer forms.
    EXPECT_EQ(lookupEncoding("Symbol")[0x61], "alpha");
    EXPECT_EQ(lookupEncoding("ZapfDingbats")[0x21], "a1");
    EXPECT_EQ(lookupEncoding("MacExpertEncoding")[0x57], "fi");
    EXPECT_EQ(findCode("WinAnsiEncoding", "space"), 32);  // the first of 32 and 160
    EXPECT_EQ(findCode("StandardEncoding", "Euro"), std::nullopt);
    try {
        lookupEncoding("PDFDocEncoding");
        FAIL();
    } catch (const fonts::ContractError& e) {
        EXPECT_EQ(e.code(), "fonts/unknown-encoding");
        EXPECT_EQ(std::string(e.what()),
                  "unknown encoding 'PDFDocEncoding' \u2014 expected one of: StandardEncoding, WinAnsiEncoding, "
                  "MacRomanEncoding, MacExpertEncoding, SymbolEncoding, ZapfDingbatsEncoding");
    }
}

TEST(Standard14, MetricsFromTheAfmFiles) {
    const Standard14Metrics& helvetica = lookupStandard14("Helvetica");
    EXPECT_EQ(helvetica.widths['A'], 667);
    EXPECT_EQ(helvetica.widths[0x80], 556);  // Euro
    // A code without a glyph has width 0 in this table, not a default width.
    EXPECT_EQ(helvetica.widths[0x81], 0);
    EXPECT_EQ(helvetica.ascent, 718);
    // The flags are sums of the PDF font descriptor bits: 32 is nonsymbolic, 1 fixed pitch, 2
    // serif and 64 italic. Helvetica-Oblique is thus 32 + 64 = 96, Times-Roman 32 + 2 = 34 and
    // Courier 32 + 1 = 33.
    EXPECT_EQ(helvetica.flags, 32);
    EXPECT_EQ(lookupStandard14("Helvetica-Oblique").italicAngle, -12);
    EXPECT_EQ(lookupStandard14("Helvetica-Oblique").flags, 96);
    EXPECT_EQ(lookupStandard14("Times-Roman").widths['A'], 722);
    EXPECT_EQ(lookupStandard14("Times-Bold").weight, "Bold");
    EXPECT_EQ(lookupStandard14("Times-Roman").flags, 34);
    EXPECT_EQ(lookupStandard14("Courier-Oblique").widths[0xE9], 600);
    EXPECT_EQ(lookupStandard14("Courier").flags, 33);
    EXPECT_EQ(lookupStandard14("Symbol").widths[32], 250);
    EXPECT_EQ(lookupStandard14("ZapfDingbats").widths[32], 278);
    EXPECT_EQ(lookupStandard14("ZapfDingbats").widths[33], 600);
    EXPECT_EQ(lookupStandard14("ZapfDingbats").widths[200], 0);
    EXPECT_TRUE(isStandard14("Courier-BoldOblique"));
    EXPECT_FALSE(isStandard14("Arial"));
    try {
        lookupStandard14("Arial");
        FAIL();
    } catch (const fonts::ContractError& e) {
        EXPECT_EQ(e.code(), "fonts/unknown-standard14");
        // Only the start of the message is compared, which fixes Helvetica as the first name
        // listed and leaves the rest open.
        EXPECT_TRUE(std::string(e.what()).starts_with("unknown Standard 14 font 'Arial' \u2014 expected one of: Helvetica, "));
    }
}

TEST(TexMath, Schemes) {
    EXPECT_EQ(texMathText(TexMathScheme::OML, 0x0B), "\u03B1");  // alpha, kept plain
    EXPECT_EQ(texMathText(TexMathScheme::OMS, 0x00), "\u2212");
    EXPECT_EQ(texMathText(TexMathScheme::OMS, 0x78), "\u00A7");
    // Code 200 is past the 128 positions of a TeX math encoding and gives nothing.
    EXPECT_EQ(texMathText(TexMathScheme::OMX, 200), std::nullopt);
    EXPECT_EQ(texMathGlyphText(TexMathScheme::OMS, "onehalf"), "[");
    // The digits after C are a decimal code: 11 is 0x0B, the same alpha as in the first check.
    EXPECT_EQ(texMathGlyphText(TexMathScheme::OML, "C11"), "\u03B1");
    EXPECT_EQ(texMathGlyphText(TexMathScheme::OML, "A"), "A");  // StandardEncoding code 65
    EXPECT_EQ(texMathGlyphText(TexMathScheme::OML, "nonesuch"), std::nullopt);
    EXPECT_EQ(texMathSchemeOf("TeXCMMathsExtension"), TexMathScheme::OMX);
    // CMMI10 is a TeX math font too, but its name selects no scheme here.
    EXPECT_EQ(texMathSchemeOf("CMMI10"), std::nullopt);
}

}  // namespace
}  // namespace qor::pdf
