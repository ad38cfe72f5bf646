/*
 * Feeds small CMap programs, written out as text, to parseToUnicode and parseCidCMap and checks
 * what the resulting maps answer for single codes. ToUnicode maps are asked through their own
 * lookup, while CID maps go through the free function cidOf, which needs the byte count as well as
 * the code. CidIndex has no expected values of its own: cidOf is its reference. Malformed input
 * has to end in a fonts::FontError, whose code string failureCode hands back for comparison.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "pdf/cmap_cid.h"
#include "pdf/cmap_to_unicode.h"
#include "pdf/font_errors.h"

namespace qor::pdf {
namespace {

// An action that returns normally gives an empty string, so a parse that wrongly succeeds shows up
// as a mismatch with the expected code. Exceptions outside FontError pass through to the test
// framework.
std::string failureCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const fonts::FontError& e) {
        return e.code();
    }
    return {};
}

TEST(ToUnicodeCMap, Mappings) {
    // The hex string in the comment and the escaped parenthesis in the nested string must both be
    // skipped whole, or the scanner loses its place before the first block. Later blocks overlap
    // earlier ones on purpose, so their order matters.
    ToUnicodeMap map = parseToUnicode(
        "% a comment <41>\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS (nested) \\) ) /Supplement 0 >> def\n"
        "2 beginbfchar <0003> <0020> <0004> <D835DC00> endbfchar\n"
        "3 beginbfrange <0010> <0012> <00FF> <0020> <0021> [<0066 0066 0069> <FB01>] <0100> <0101> <00410042> endbfrange\n"
        "1 beginbfchar <0011> <0058> endbfchar\n"
        "1 beginbfrange <0101> <0101> <0058> endbfrange\n");
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x03, " "},
        {0x04, "\U0001D400"},                  // surrogate pair
        {0x10, "\u00FF"}, {0x12, "\u0101"},   // the carry moves into the high byte
        {0x11, "X"},                          // a later bfchar replaces the range's code
        {0x20, "ffi"}, {0x21, "\uFB01"},      // array destinations, ligatures
        {0x100, "AB"},                        // a destination of two characters
        {0x101, "X"},                         // the later range wins over the earlier one
    };
    for (const auto& [code, text] : cases) {
        auto found = map.lookup(code);
        // The next line dereferences the optional, so a missing code has to end the test here.
        ASSERT_TRUE(found) << code;
        EXPECT_EQ(*found, text) << code;
    }
    EXPECT_FALSE(map.lookup(0x13));
}

// The first range spans 2^32 codes, so storing one entry per code would exhaust time and memory. A
// size of 2 shows that a range counts once, however wide it is.
TEST(ToUnicodeCMap, HugeRangesStayRules) {
    auto start = std::chrono::steady_clock::now();
    ToUnicodeMap map = parseToUnicode("1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange "
                                      "1 beginbfrange <00000000> <0000FFFF> <0061> endbfrange");
    EXPECT_EQ(map.size(), 2u);
    // Both ranges hold code 0 and the later one answers. 0x10000 is the first code beyond it,
    // where the earlier range takes over.
    EXPECT_EQ(*map.lookup(0), "a");
    EXPECT_EQ(*map.lookup(0x10000), "\u0041");  // 0x41 + 0x10000 wraps within the two destination bytes
    EXPECT_EQ(*map.lookup(0x10001), "B");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ToUnicodeCMap, Failures) {
    // White space inside a hex string does not count: <0041 00> has six digits, an even number,
    // but its three bytes are not whole UTF-16 units.
    const std::pair<const char*, const char*> cases[] = {
        {"1 beginbfchar <123> <0041> endbfchar", "fonts/tou-odd-hex"},
        {"1 beginbfchar <12> <004> endbfchar", "fonts/tou-odd-hex"},
        {"1 beginbfchar <12> <0041 00> endbfchar", "fonts/tou-odd-utf16"},
        {"1 beginbfchar <12> <0041", "fonts/tou-unterminated-hex"},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(failureCode([&] { parseToUnicode(text); }), code) << text;
    // Each range covers 256 codes, more than maxExpandedRange, and two of them exceed the single
    // range rule allowed.
    ToUnicodeLimits small{.maxMappings = 4, .maxExpandedRange = 16, .maxRangeRules = 1};
    EXPECT_EQ(failureCode([&] { parseToUnicode("1 beginbfrange <00> <FF> <0041> <00> <FF> <0041> endbfrange", small); }),
              "fonts/tou-too-many-mappings");
}

TEST(CidCMap, ParsesBlocksAndNames) {
    CidCMap cmap = parseCidCMap(
        "/CMapName /Test-H def /WMode 1 def /Identity-H usecmap\n"
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
        "2 begincidrange <20> <7E> 1 <8140> <817E> 633 endcidrange\n"
        "1 begincidrange <7F> <70> 5 endcidrange\n"     // high below low: ignored
        "1 begincidrange <20> <8140> 5 endcidrange\n"   // mixed widths: ignored
        "1 begincidchar <8141> 9000 endcidchar\n"
        "1 beginnotdefrange <00> <1F> 1 endnotdefrange\n");
    EXPECT_EQ(cmap.name, "Test-H");
    EXPECT_EQ(cmap.wMode, 1);
    EXPECT_EQ(cmap.useCMap, "Identity-H");
    ASSERT_EQ(cmap.codespace.size(), 2u);
    EXPECT_EQ(cmap.codespace[1], (CodespaceRange{2, 0x8140, 0x9FFC}));
    // 0x41 is 33 past the range's start 0x20, and 1 + 33 = 34. The notdef range below does not
    // count up: 0x05 gives its CID 1 unchanged.
    EXPECT_EQ(cidOf(cmap, 0x41, 1), 34u);
    EXPECT_EQ(cidOf(cmap, 0x8141, 2), 9000u);  // the later cidchar wins
    EXPECT_EQ(cidOf(cmap, 0x8142, 2), 635u);
    EXPECT_EQ(cidOf(cmap, 0x05, 1), 1u);       // notdef
    // The byte count is part of the match, so a one-byte range never answers for the same number
    // read from two bytes.
    EXPECT_EQ(cidOf(cmap, 0x41, 2), std::nullopt);
    EXPECT_EQ(cidOf(cmap, 0x9000, 2), std::nullopt);
    // With identity set, a code that no range covers is its own CID. Parsing usecmap only recorded
    // the name Identity-H, which is why the line above still finds nothing.
    cmap.identity = true;
    EXPECT_EQ(cidOf(cmap, 0x9000, 2), 0x9000u);
}

TEST(CidCMap, ChainKeepsChildNamesAndLetsItsRangesWin) {
    CidCMap parent = parseCidCMap("/CMapName /P def /Base usecmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                  "1 begincidrange <0000> <00FF> 100 endcidrange");
    CidCMap child = parseCidCMap("/CMapName /C def /WMode 1 def 2 begincodespacerange <0000> <FFFF> <00> <7F> endcodespacerange "
                                 "1 begincidchar <0010> 7 endcidchar");
    CidCMap chained = chain(parent, child);
    EXPECT_EQ(chained.name, "C");
    EXPECT_EQ(chained.wMode, 1);
    EXPECT_EQ(chained.useCMap, "Base");
    // The two CMaps declare three codespace ranges between them, but <0000> <FFFF> occurs in both
    // and is kept once.
    EXPECT_EQ(chained.codespace.size(), 2u);
    EXPECT_EQ(cidOf(chained, 0x10, 2), 7u);
    EXPECT_EQ(cidOf(chained, 0x11, 2), 117u);
}

TEST(CidCMap, IndexAnswersAsTheLastMatchingRange) {
    CidCMap cmap = parseCidCMap(
        "3 begincidrange <0010> <0050> 100 <0020> <0030> 500 <0028> <0060> 900 endcidrange "
        "1 begincidrange <0000> <FFFF> 7000 endcidrange 1 begincidrange <0040> <0040> 1 endcidrange "
        "2 begincidrange <01> <05> 10 <03> <03> 20 endcidrange "
        "2 beginnotdefrange <0000> <00FF> 3 <0080> <0090> 4 endnotdefrange");
    // Without the catch-all range of the first map, two-byte codes outside 0x10 to 0x60 reach the
    // notdef ranges or find nothing.
    CidCMap layered = parseCidCMap(
        "4 begincidrange <0010> <0050> 100 <0020> <0030> 500 <0028> <0060> 900 <0035> <0036> 5 endcidrange "
        "2 beginnotdefrange <0000> <00FF> 3 <0080> <0090> 4 endnotdefrange");
    for (const CidCMap* map : {&cmap, &layered}) {
        CidIndex index(*map);
        for (std::uint32_t code = 0; code < 0x200; ++code) {
            for (int bytes = 1; bytes <= 2; ++bytes) EXPECT_EQ(index.cidOf(code, bytes), cidOf(*map, code, bytes)) << code;
        }
    }
}

TEST(CidCMap, Failures) {
    EXPECT_EQ(failureCode([] { parseCidCMap("1 begincidchar <123> 5 endcidchar"); }), "fonts/cid-bad-hex");
    EXPECT_EQ(failureCode([] { parseCidCMap("1 begincodespacerange <> <FF> endcodespacerange"); }), "fonts/cid-bad-hex");
    EXPECT_EQ(failureCode([] { parseCidCMap("1 begincidchar <12"); }), "fonts/cid-unterminated-hex");
    // Single cidchar entries count towards maxRanges just as ranges do.
    EXPECT_EQ(failureCode([] { parseCidCMap("2 begincidchar <01> 1 <02> 2 endcidchar", {.maxRanges = 1}); }),
              "fonts/cid-too-many-ranges");
}

}  // namespace
}  // namespace qor::pdf
