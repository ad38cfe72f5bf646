/*
 * Checks what extractPage lists for a page: rules recovered from painted paths, pictures, text,
 * and the losses recorded beside them. Apart from the table test, which reads a fixture, each test
 * writes its content streams by hand, builds the document with PdfBuilder and extracts its first
 * page. The results are flattened into coordinate arrays or short strings, so one comparison
 * covers both the values and their order. The tests that expect rules or pictures ask for them in
 * the options.
 */
#include <gtest/gtest.h>

#include "pdf/page_items.h"
#include "pdf/tests/pdf_builder.h"

namespace qor::pdf {
namespace {

using testing::PdfBuilder;

// The page gets the builder's default resources, so F1 and F2 resolve. The opened document is a
// temporary that lives until the full expression ends, long enough for the extraction.
PageExtraction extract(const std::string& content, const ExtractOptions& options = {}) {
    PdfBuilder pdf;
    pdf.page(content);
    return extractPage(*pdf.open(), 0, options);
}

// Drops the other kinds and keeps the rules in item order; callers compare the coordinates
// exactly, so order and end points both matter.
std::vector<std::array<double, 4>> rules(const PageExtraction& page) {
    std::vector<std::array<double, 4>> out;
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Rule) out.push_back({item.rule.x0, item.rule.y0, item.rule.x1, item.rule.y1});
    return out;
}

using Rules = std::vector<std::array<double, 4>>;

TEST(PdfPageItems, RulesFromStrokesAndThinFills) {
    struct Case {
        const char* path;
        Rules rules;
    };
    // A thin fill collapses to its centre line: a rectangle 1 high from y 0 gives y 0.5, while a
    // filled 10 x 10 square gives nothing. A stroke gives its long edges, so `B` on the thin
    // rectangle yields two edges and then the centre line, without the sides of length 1.
    // Coordinates go through the CTM: x 50 under `2 0 0 2 10 10 cm` becomes 50 x 2 + 10 = 110. A
    // path ended by `n` leaves no rule.
    const Case cases[] = {
        {"0 0 m 100 0.3 l S", {{0, 0, 100, 0.3}}},
        {"0 0 100 1 re f", {{0, 0.5, 100, 0.5}}},
        {"10 0 1 50 re f*", {{10.5, 0, 10.5, 50}}},
        {"0 0 10 10 re f", {}},
        {"0 0 10 10 re S", {{0, 0, 10, 0}, {10, 0, 10, 10}, {0, 10, 10, 10}, {0, 0, 0, 10}}},
        {"0 0 100 1 re B", {{0, 0, 100, 0}, {0, 1, 100, 1}, {0, 0.5, 100, 0.5}}},
        {"0 0 m 100 0 l n 0 0 m 0 4 l 30 30 l 30 60 c 0 0 m 20 0 l s", {{0, 0, 20, 0}}},
        {"0 0 m 0 20 l 20 20 l h S", {{0, 0, 0, 20}, {0, 20, 20, 20}}},  // the diagonal closing segment is not a rule
        {"2 0 0 2 10 10 cm 0 0 m 50 0 l S", {{10, 10, 110, 10}}},
        {"0 0 m 100 0 l", {}},  // never painted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(rules(extract(c.path, {.rules = true})), c.rules);
    }
    EXPECT_TRUE(rules(extract("0 0 m 100 0 l S")).empty());  // rules not asked for
}

TEST(PdfPageItems, RulesOfALatexTable) {
    // pdflatex draws \hline and the column bars as thin filled rectangles.
    auto bytes = testing::readTextFixture("latex.pdf");
    PageExtraction page = extractPage(*readDocument(bytes), 0, {.rules = true});
    std::size_t horizontal = 0, vertical = 0;
    for (const auto& [x0, y0, x1, y1] : rules(page)) {
        if (y0 == y1) {
            ++horizontal;
            EXPECT_NEAR(x1 - x0, 81.8, 0.1);
        } else {
            // Anything not exactly horizontal must be exactly vertical, so a slanted rule fails
            // here instead of being counted as a bar.
            ++vertical;
            EXPECT_EQ(x0, x1);
        }
    }
    EXPECT_EQ(horizontal, 3u);
    EXPECT_EQ(vertical, 9u);  // three bars on each of three rows
}

TEST(PdfPageItems, PicturesAndLossesKeepContentOrder) {
    PdfBuilder pdf;
    // Im1 holds 4 x 3 samples of one byte, hence the 12 bytes of data. Im2 has no size entries, so
    // its loss shows only the object number; Im3 is a direct dictionary, so its loss shows only
    // the size.
    int image = pdf.stream("xxxxxxxxxxxx", "/Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8");
    int bare = pdf.stream("x", "/Subtype /Image");
    int postscript = pdf.stream("x", "/Subtype /PS");
    int form = pdf.form("BT /F1 10 Tf (form) Tj ET");
    std::string resources = pdf.resources("/XObject << /Im1 " + PdfBuilder::ref(image) + " /Im2 " + PdfBuilder::ref(bare) +
                                          " /Ps " + PdfBuilder::ref(postscript) + " /Fm " + PdfBuilder::ref(form) +
                                          " /Im3 << /Subtype /Image /Width 2 /Height 2 >> >>");
    // The closing `Do` has no operand: it adds the last loss but no picture, whereas the unknown
    // name Nope gives both. The (c) shown in the missing font F9 gives a loss and no text item.
    pdf.page("/P <</MCID 1>> BDC BT /F1 10 Tf (a) Tj ET /Im1 Do EMC BT (b) Tj /F9 1 Tf (c) Tj ET "
             "BI /W 2 /H 2 /BPC 8 ID xxxx EI /Im2 Do /Im3 Do /Ps Do /Nope Do /Fm Do 0 0 m 100 0 l S Do",
             resources);
    PageExtraction page = extractPage(*pdf.open(), 0, {.rules = true, .images = true});

    std::vector<std::string> items;
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Text: items.push_back("text " + item.text.text); break;
        case PageItem::Kind::Rule: items.push_back("rule"); break;
        case PageItem::Kind::Picture:
            // A "-" stands for a missing resource name, as for the inline image, or a missing
            // MCID; only Im1 is drawn inside the marked content.
            items.push_back("picture " + item.picture.resource.value_or("-") + " " +
                            (item.picture.mcid ? std::to_string(*item.picture.mcid) : "-"));
            EXPECT_FALSE(item.picture.hasData);
            break;
        }
    }
    EXPECT_EQ(items, (std::vector<std::string>{"text a", "picture Im1 1", "text b", "picture - -", "picture Im2 -",
                                               "picture Im3 -", "picture Ps -", "picture Nope -", "text form", "rule"}));
    std::vector<std::string> losses;
    for (const core::Loss& loss : page.losses) losses.push_back(loss.code + " " + loss.detail);
    EXPECT_EQ(losses, (std::vector<std::string>{
                          "image/dropped Im1 (" + std::to_string(image) + " 0 R, 4x3)",
                          "text/font-unresolved F9",
                          "image/dropped inline (2x2)",
                          "image/dropped Im2 (" + std::to_string(bare) + " 0 R)",
                          "image/dropped Im3 (2x2)",
                          "image/dropped Ps",
                          "image/dropped Nope",
                          "image/dropped xobject",
                      }));
}

TEST(PdfPageItems, BadBudget) {
    PdfBuilder pdf;
    pdf.page("");
    auto document = pdf.open();
    // The two values just outside the accepted range: 0 is below the minimum of 1, and 2^53 is one
    // more than the largest safe integer.
    for (std::int64_t budget : {std::int64_t{0}, std::int64_t{1} << 53}) {
        try {
            extractPage(*document, 0, {.formOpBudget = budget});
            ADD_FAILURE() << budget;
        } catch (const fw::Error& error) {
            EXPECT_STREQ(error.what(), "radoz: bad form op budget");
        }
    }
    // The smallest accepted budget; the empty page runs no form, so nothing is spent.
    EXPECT_EQ(extractPage(*document, 0, {.formOpBudget = 1}).items.size(), 0u);
}

}  // namespace
}  // namespace qor::pdf
