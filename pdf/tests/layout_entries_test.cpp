/*
 * Checks how text and rules placed on a page turn into headings, paragraphs and tables. Most tests
 * draw a page with PageBuilder, run it through converted and compare one summary string per block,
 * such as "h1 Chapter". The y coordinate grows upwards, so lines drawn at falling y read from top
 * to bottom. Heading tests add withBody, because a line is large only in relation to the size that
 * most of the text uses.
 */
#include "pdf/layout_entries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf/pdf_to_ir.h"
#include "pdf/tests/page_builder.h"

namespace qor::pdf {
namespace {

using testing::PageBuilder;
using testing::summaryOfDocument;
using ::testing::ElementsAre;

std::vector<std::string> converted(const PageBuilder& page, const char* options = "{}") {
    ExtractedDocument document{std::nullopt, {page.build()}, {}, {}};
    return summaryOfDocument(
        convertExtracted(std::move(document), PdfConvertOptions::fromJson(fw::parseJson(options))).ir);
}

// Body text enough to set the body size at 10 points, at the foot of the page.
const std::string kBody(200, 'x');
// Adds to the caller's own builder and returns it, so the body text comes last in the expected
// output.
PageBuilder& withBody(PageBuilder& page) { return page.text(72, 100, 10, kBody); }

// Every line is 18 points over a 10 point body, so size alone would make each a heading. The
// wording decides: captions, amounts, label and value pairs, rows of years, web addresses and a
// trailing colon keep a line a paragraph.
TEST(LayoutEntries, LargeLinesBecomeHeadingsUnlessTheyAreData) {
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"Results and discussion", "h1 Results and discussion"},
        {"2.1 Methods", "h1 2.1 Methods"},
        {"Figure 3 Growth by region", "p Figure 3 Growth by region"},
        {"Total due 1,234.50 EUR", "p Total due 1,234.50 EUR"},
        {"Net revenue : 12", "p Net revenue : 12"},
        {"2019 2020 2021", "p 2019 2020 2021"},
        {"Visit www.example.org", "p Visit www.example.org"},
        {"Summary :", "p Summary :"},
    };
    for (const Case& c : cases) {
        PageBuilder page;
        page.text(72, 700, 18, c.line);
        EXPECT_THAT(converted(withBody(page)), ElementsAre(c.expected, "p " + kBody)) << c.line;
    }
    // Without "headings" nothing stands out.
    PageBuilder page;
    page.text(72, 700, 18, "Results");
    EXPECT_EQ(converted(withBody(page), R"({"infer":["tables"]})").front(), "p Results");
}

// The two larger sizes take levels 1 and 2 in falling order. A bold line at body size comes one
// level below them, while a plain one of that size stays a paragraph.
TEST(LayoutEntries, HeadingLevelsFollowSizesThenBoldLines) {
    PageBuilder page;
    page.text(72, 700, 18, "Chapter")
        .text(72, 660, 14, "Section")
        .text(72, 620, 10, "Bold point", true)
        .text(72, 560, 10, "Plain text follows.");
    EXPECT_THAT(converted(withBody(page)),
                ElementsAre("h1 Chapter", "h2 Section", "h3 Bold point", "p Plain text follows.", "p " + kBody));
}

// Near pairs mark the limits: 12345 after the city names makes data but 1999 does not, and a
// currency sign counts after a number but not when letters follow it directly.
TEST(LayoutEntries, DataTestsAndCaptions) {
    EXPECT_TRUE(isCaption("FIG. 2 Layout"));
    EXPECT_TRUE(isCaption("Table 12"));
    EXPECT_FALSE(isCaption("Tables of results"));
    EXPECT_TRUE(looksLikeData("Paris, London, Berlin 12345"));
    EXPECT_FALSE(looksLikeData("Paris, London, Berlin 1999"));
    EXPECT_TRUE(looksLikeData("write to anne@example.org"));
    EXPECT_TRUE(looksLikeData("Price 12 $"));
    EXPECT_FALSE(looksLikeData("Price 12 $ABC"));
    EXPECT_FALSE(looksLikeData("3. Introduction"));
}

// Rows of cells at the given x positions, one line each, 20 points apart.
PageBuilder rowsAt(const std::vector<std::vector<std::pair<double, std::string>>>& rows, double size = 10) {
    PageBuilder page;
    double y = 700;
    for (const auto& row : rows) {
        for (const auto& [x, text] : row) page.text(x, y, size, text);
        y -= 20;
    }
    return page;
}

// All three pages share one geometry, so only the order of the numbers separates contents from a
// table. Roman numerals count too: ii, iv, ix rise as 2, 4, 9.
TEST(LayoutTables, ContentsWithIncreasingNumbersStayText) {
    auto toc = [](const char* a, const char* b, const char* c) {
        return rowsAt({{{72, "Introduction"}, {400, a}}, {{72, "Methods"}, {400, b}}, {{72, "Results"}, {400, c}}});
    };
    EXPECT_THAT(converted(toc("1", "4", "9")), ElementsAre("p Introduction 1", "p Methods 4", "p Results 9"));
    EXPECT_THAT(converted(toc("ii", "iv", "ix")), ElementsAre("p Introduction ii", "p Methods iv", "p Results ix"));
    EXPECT_THAT(converted(toc("9", "4", "1")),
                ElementsAre("table !|Introduction|9| / |Methods|4| / |Results|1|"));
}

// One column of long texts still makes a table; long texts in two of the three do not. The second
// check compares just the six characters of "p Name", enough to show that the first block is a
// paragraph.
TEST(LayoutTables, UnruledColumnsAndLongTexts) {
    const std::string longText(100, 'd');
    EXPECT_THAT(converted(rowsAt({{{72, "Name"}, {200, "Role"}, {300, "Notes"}},
                                  {{72, "Ann"}, {200, "Lead"}, {300, longText}},
                                  {{72, "Bo"}, {200, "Dev"}, {300, "short"}}})),
                ElementsAre("table !|Name|Role|Notes| / |Ann|Lead|" + longText + "| / |Bo|Dev|short|"));
    // Long texts in two columns: prose set in columns, not a table.
    EXPECT_EQ(converted(rowsAt({{{72, "Name"}, {200, "Role"}, {800, "Notes"}},
                                {{72, "Ann"}, {200, longText}, {800, "x"}},
                                {{72, "Bo"}, {200, "Dev"}, {800, longText}}}))
                  .front()
                  .substr(0, 6),
              "p Name");
}

// For Alpha the baselines are 700, 688 and then 694, so drawing order goes down and up again. The
// next row starts at 670, 18 below "more", against 12 between the two lines of a cell.
TEST(LayoutTables, WrappedRowsDrawnCellByCell) {
    // Each row draws its first cell on two lines, then goes back up for the
    // second, centred on the row.
    PageBuilder page;
    double y = 700;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        page.text(72, y, 10, name).text(72, y - 12, 10, "more").text(250, y - 6, 10, std::string(name) + " value");
        y -= 30;
    }
    EXPECT_THAT(converted(page),
                ElementsAre("table !|Alpha more|Alpha value| / |Beta more|Beta value| / |Gamma more|Gamma value|"));
}

// Four rules each way enclose nine cells of 100 by 20 points. Row r has its baseline at 686 - 20 *
// r, six points above its lower rule. Unfilled, only the middle cell has text.
PageBuilder grid(bool filled) {
    PageBuilder page;
    for (double y : {700.0, 680.0, 660.0, 640.0}) page.rule(72, y, 372, y);
    for (double x : {72.0, 172.0, 272.0, 372.0}) page.rule(x, 640, x, 700);
    const char* texts[3][3] = {{"A", "B", "C"}, {"1", "2", "3"}, {"4", "5", "6"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (filled || (r == 1 && c == 1)) page.text(80 + 100 * c, 686 - 20 * r, 10, texts[r][c]);
    return page;
}

// Rules alone do not make a table: with a single filled cell its text comes out as a paragraph.
// When tables are not inferred, each row reads across as one line.
TEST(LayoutTables, RuledGrids) {
    EXPECT_THAT(converted(grid(true)), ElementsAre("table !|A|B|C| / |1|2|3| / |4|5|6|"));
    EXPECT_THAT(converted(grid(false)), ElementsAre("p 2"));
    EXPECT_THAT(converted(grid(true), R"({"infer":["headings"]})"), ElementsAre("p A B C", "p 1 2 3", "p 4 5 6"));
}

}  // namespace
}  // namespace qor::pdf
