/*
 * Exercises the text interpreter on hand-written content streams: how shown strings become runs
 * with positions and MCIDs, how runs join into lines, and which losses and counts come with them.
 * The `extract` helpers build a document, read one page and return its PageText, and `texts` and
 * `losses` flatten that for comparison. Later tests put forms, content streams, fonts and stacks
 * under failure, checking that a bad part is reported while the rest of the page still yields its
 * text. With the builder's fonts a character advances half the font size, which the expected
 * positions rely on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/font_cache.h"
#include "pdf/page_text.h"
#include "pdf/tests/pdf_builder.h"

namespace qor::pdf {
namespace {

using testing::PdfBuilder;

// For tests that add their own objects or several pages. Each call opens the document anew, so
// nothing read for one page carries over to the next; the font sharing test opens it once itself
// for that reason.
PageText extract(PdfBuilder& pdf, const PageTextOptions& options = {}, std::size_t page = 0) {
    auto document = pdf.open();
    return extractPageText(*document, page, options);
}

PageText extract(const std::string& content, const PageTextOptions& options = {}) {
    PdfBuilder pdf;
    pdf.page(content);
    return extract(pdf, options);
}

std::vector<std::string> texts(const PageText& page) {
    std::vector<std::string> out;
    for (const TextRun& run : page.runs) out.push_back(run.text);
    return out;
}

// Keeps order and duplicates, so the expected lists also fix how often a loss is reported.
std::vector<std::string> losses(const std::vector<core::Loss>& list) {
    std::vector<std::string> out;
    for (const core::Loss& loss : list) out.push_back(loss.code + " " + loss.detail);
    return out;
}

using Texts = std::vector<std::string>;

TEST(PdfPageText, ShownStringsAndTjSpacing) {
    struct Case {
        const char* show;
        Texts runs;
        // Asks for wide kerns to split a TJ into separate runs. One wide gap is not enough: A
        // -3000 B stays "A B", while two gaps give three runs.
        bool cellKerns = false;
    };
    // Kerns are in thousandths of an em: -20 only tightens or loosens letters, while -200 is wide
    // enough for a space. A space already at the start of the next string is not doubled, and a
    // kern at the end of the array still leaves its space. Adjacent kerns such as -1500 -3000
    // count as one gap, and an empty string starts no run of its own.
    const Case cases[] = {
        {"(Hello) Tj", {"Hello"}},
        {"[(Hel) -20 (lo)] TJ", {"Hello"}},
        {"[(Hel) -200 (lo)] TJ", {"Hel lo"}},
        {"[(Hel) -200 (lo) -300] TJ", {"Hel lo "}},
        {"[-500] TJ", {" "}},
        {"[(A) -200 ( B)] TJ", {"A B"}},
        {"[(A) -3000 (B) -3000 (C)] TJ", {"A", "B", "C"}, true},
        {"[(A) -3000 (B) -3000 (C)] TJ", {"A B C"}},
        {"[(A) -3000 (B)] TJ", {"A B"}, true},
        {"[(A) -1500 -3000 (B) 5 (C) -3000 () (D)] TJ", {"A", "BC", "D"}, true},
        {"() Tj [] TJ 7 Tj [7] TJ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        PageText page = extract(std::string("BT /F1 10 Tf ") + c.show + " ET", {.cellKerns = c.cellKerns});
        EXPECT_EQ(texts(page), c.runs);
        // Operands of the wrong type, as in `7 Tj`, are passed over without a loss.
        EXPECT_TRUE(page.losses.empty());
    }
}

TEST(PdfPageText, RunsArePlacedInPageSpace) {
    PageText page = extract(
        "2 0 0 2 10 20 cm BT /F1 10 Tf 1 0 0 1 50 300 Tm (AB) Tj [(C) -3000 (D) -3000 (E)] TJ ET "
        "BT /F1 10 Tf 3 Tw 1 Tc 50 Tz (A B) Tj ET "
        "BT /F2 12 Tf 14 TL 0 700 Td (a) Tj T* (b) Tj (c) ' 1 2 (d) \" 0 -20 TD (e) Tj T* (f) Tj ET",
        {.cellKerns = true});
    ASSERT_EQ(page.runs.size(), 11u);
    const TextRun& ab = page.runs[0];
    // The CTM doubles and then shifts: x = 50 x 2 + 10 = 110, y = 300 x 2 + 20 = 620, and the size
    // 10 becomes 20.
    EXPECT_EQ(ab.x, 110);
    EXPECT_EQ(ab.y, 620);
    EXPECT_EQ(ab.fontSize, 20);
    EXPECT_EQ(ab.xEnd, 130);  // two half-em characters at 20
    EXPECT_FALSE(ab.bold);
    EXPECT_EQ(page.runs[1].x, 130);
    EXPECT_EQ(page.runs[2].x, 130 + 10 + 60);  // after C and the 3-em kern
    // Word and character spacing at 50% scale: (3 x 5 + 3 x 1 + 3) / 2 in text space, doubled by the CTM.
    EXPECT_EQ(page.runs[4].xEnd - page.runs[4].x, 21);
    // The last text object starts at y 700, or 1420 on the page. `T*`, `'` and `"` each go down by
    // the leading of 14, 28 on the page, to 1336. `TD` moves down 20 and makes that the new
    // leading, so it and the next `T*` each take off 40. Only y is compared, as the spacing and
    // scale set earlier outlive their text object.
    std::vector<double> ys;
    for (std::size_t i = 5; i < page.runs.size(); ++i) ys.push_back(page.runs[i].y);
    EXPECT_EQ(ys, (std::vector<double>{1420, 1392, 1364, 1336, 1296, 1256}));
    EXPECT_TRUE(page.runs[5].bold);
    EXPECT_EQ(page.counts.decoded, 2u + 3u + 3u + 6u);
    EXPECT_EQ(page.counts.undecodable, 0u);
}

TEST(PdfPageText, LinesJoinRunsAndDropFakeBold) {
    PdfBuilder pdf;
    // The second (Bold) lies 0.3 right of the first and is dropped as an overprint. Four
    // characters at size 10 take 20 units, so the first ends at 30 and the gap to 40 becomes a
    // space, while "word" ends at 60, exactly where "s" starts, and joins it. A baseline 1 unit
    // off stays on the line, and the lone space at 660 adds no line.
    pdf.page("BT /F1 10 Tf 1 0 0 1 10 700 Tm (Bold) Tj 1 0 0 1 10.3 700.2 Tm (Bold) Tj "
             "1 0 0 1 40 701 Tm (word) Tj 1 0 0 1 60 700 Tm (s) Tj ( next) Tj "
             "1 0 0 1 10 680 Tm (second) Tj 1 0 0 1 0 660 Tm ( ) Tj ET");
    auto document = pdf.open();
    EXPECT_EQ(pageText(*document, 0), "Bold words next\nsecond");
    // Runs that go backwards are joined as they come.
    PdfBuilder backwards;
    backwards.page("BT /F1 10 Tf 1 0 0 1 100 700 Tm (b) Tj 1 0 0 1 10 700 Tm (a) Tj ET");
    EXPECT_EQ(pageText(*backwards.open(), 0), "ba");
}

TEST(PdfPageText, MarkedContentIdentifiers) {
    // A nested sequence without an MCID inherits the enclosing 3, whether it has no properties or
    // names ones that are not in the resources. The two EMC after (c) close only the inner
    // sequences, so (d) still has 3. EMC with nothing open, as before (x), is ignored.
    PageText page = extract("BT /F1 10 Tf EMC (x) Tj /P <</MCID 3>> BDC (a) Tj /Span BMC (b) Tj /Q /Prop BDC (c) Tj EMC EMC "
                            "(d) Tj /P <</MCID 4>> BDC (e) Tj EMC EMC (f) Tj ET");
    std::vector<std::optional<std::int64_t>> mcids;
    for (const TextRun& run : page.runs) mcids.push_back(run.mcid);
    EXPECT_EQ(mcids, (std::vector<std::optional<std::int64_t>>{std::nullopt, 3, 3, 3, 3, 4, std::nullopt}));
}

TEST(PdfPageText, FormsRunWithTheirMatrixResourcesAndFloors) {
    PdfBuilder pdf;
    // The form's unmatched Q and EMC do not reach the page's state.
    int form = pdf.form("Q Q EMC BT /F1 10 Tf (in) Tj ET", "", "/Matrix [1 0 0 1 50 0]");
    int own = pdf.form("BT /G 10 Tf (own) Tj ET", "<< /Font << /G " + PdfBuilder::ref(pdf.font("Helvetica-Bold")) + " >> >>");
    std::string resources = pdf.resources("/XObject << /X " + PdfBuilder::ref(form) + " /Y " + PdfBuilder::ref(own) + " >>");
    pdf.page("/P <</MCID 7>> BDC q 1 0 0 1 0 100 cm /X Do BT /F2 10 Tf (after) Tj ET Q /Y Do EMC", resources);
    pdf.page("/X Do", resources);
    PageText first = extract(pdf);
    ASSERT_EQ(texts(first), (Texts{"in", "after", "own"}));
    // The form's matrix applies inside the page's CTM: 50 from the form's /Matrix and 100 from the
    // page's `cm`.
    EXPECT_EQ(first.runs[0].x, 50);
    EXPECT_EQ(first.runs[0].y, 100);
    EXPECT_EQ(first.runs[0].mcid, 7);
    EXPECT_EQ(first.runs[1].y, 100);  // the page's q still holds
    EXPECT_TRUE(first.runs[1].bold);
    EXPECT_TRUE(first.runs[2].bold);
    EXPECT_EQ(first.runs[2].mcid, 7);
    // Operators inside forms count too: 11 on the page, 7 in the first form with its unmatched Q
    // and EMC, and 4 in the second.
    EXPECT_EQ(first.counts.operators, 11u + 7u + 4u);
    EXPECT_EQ(texts(extract(pdf, {}, 1)), (Texts{"in"}));
}

TEST(PdfPageText, FormCycleDepthBudgetAndDropped) {
    PdfBuilder pdf;
    // The number must exist before the body is written, because the form names itself in its own
    // resources.
    int self = pdf.reserve();
    pdf.set(self, "<< /Subtype /Form /Resources << /XObject << /S " + PdfBuilder::ref(self) +
                      " >> >> /Length 5 >>\nstream\n/S Do\nendstream");
    int chain = pdf.form("BT /F1 10 Tf (deep) Tj ET");
    // Each pass wraps the previous form, so the text ends up 13 forms deep. The loss names N, the
    // name used inside the chain, not the page's C.
    for (int level = 0; level < 12; ++level) {
        chain = pdf.form("/N Do", "<< /XObject << /N " + PdfBuilder::ref(chain) + " >> >>");
    }
    int busy = pdf.form("BT /F1 10 Tf (a) Tj (b) Tj ET");
    int notStream = pdf.add("<< /Subtype /Form >>");
    int unparsable = pdf.form("BT zz ET");
    int undecodable = pdf.stream("garbage", "/Subtype /Form /Filter /FlateDecode");
    auto xobjects = [&](const std::string& entries) { return pdf.resources("/XObject << " + entries + " >>"); };
    pdf.page("/S Do /S Do", xobjects("/S " + PdfBuilder::ref(self)));
    pdf.page("/C Do", xobjects("/C " + PdfBuilder::ref(chain)));
    pdf.page("/B Do /B Do /B Do /B Do /B Do", xobjects("/B " + PdfBuilder::ref(busy)));
    pdf.page("/N Do /U Do /D Do", xobjects("/N " + PdfBuilder::ref(notStream) + " /U " + PdfBuilder::ref(unparsable) +
                                           " /D " + PdfBuilder::ref(undecodable)));

    // A cycle is reported for each drawing from the page, while five drawings of B below give a
    // single budget loss although three of them are over.
    EXPECT_EQ(losses(extract(pdf, {}, 0).losses), (Texts{"xobject/form-cycle S", "xobject/form-cycle S"}));
    PageText deep = extract(pdf, {}, 1);
    EXPECT_TRUE(deep.runs.empty());
    EXPECT_EQ(losses(deep.losses), (Texts{"xobject/form-depth N"}));
    PageText budget = extract(pdf, {.formOpBudget = 10}, 2);
    EXPECT_EQ(texts(budget), (Texts{"a", "b", "a", "b"}));  // 5 operations each; the third is over
    EXPECT_EQ(losses(budget.losses), (Texts{"xobject/form-budget B"}));
    // Each of the three fails for a different reason and at a different stage, and none stops the
    // forms after it.
    EXPECT_EQ(losses(extract(pdf, {}, 3).losses),
              (Texts{"xobject/form-dropped N: not a stream", "xobject/form-dropped U: unparsable stream",
                     "xobject/form-dropped D: undecodable stream"}));
}

TEST(PdfPageText, ContentStreamsFailAlone) {
    PdfBuilder pdf;
    int good = pdf.stream("BT /F1 10 Tf (one) Tj ET");
    int bad = pdf.stream("BT /F1 10 Tf (lost) Tj zz ET");
    int compat = pdf.stream("BX 1 zz EX BT /F1 10 Tf (two) Tj ET");
    int notStream = pdf.add("<< /A 1 >>");
    pdf.pageWithContents("[" + PdfBuilder::ref(good) + " " + PdfBuilder::ref(bad) + " 99 0 R " +
                         PdfBuilder::ref(notStream) + " " + PdfBuilder::ref(compat) + "]");
    PageText page = extract(pdf);
    // The bad stream shows (lost) before its unknown operator, yet no run of it remains: a stream
    // is dropped whole, not from the error on. In the last stream BX and EX make the same `zz`
    // acceptable. The object that is not a stream adds no text and no loss.
    EXPECT_EQ(texts(page), (Texts{"one", "two"}));
    ASSERT_EQ(page.losses.size(), 2u);
    EXPECT_EQ(losses(page.losses)[0], "content/undecodable stream " + std::to_string(bad) +
                                          ": unknown content-stream operator \"zz\"");
    EXPECT_TRUE(page.losses[1].detail.starts_with("stream 99: "));

    // Streams past kParsedOnceBytes are checked before they run, to the same effect.
    std::string padding;
    while (padding.size() <= kParsedOnceBytes) padding += "q Q ";
    // The padding is balanced q and Q pairs, so it adds length without changing the state. The
    // failing stream comes first to show that the one after it still runs.
    PdfBuilder large;
    int largeGood = large.stream(padding + "BT /F1 10 Tf (three) Tj ET");
    int largeBad = large.stream(padding + "BT /F1 10 Tf (gone) Tj zz ET");
    large.pageWithContents("[" + PdfBuilder::ref(largeBad) + " " + PdfBuilder::ref(largeGood) + "]");
    PageText both = extract(large);
    EXPECT_EQ(texts(both), (Texts{"three"}));
    EXPECT_EQ(losses(both.losses), (Texts{"content/undecodable stream " + std::to_string(largeBad) +
                                          ": unknown content-stream operator \"zz\""}));
}

// A font read once for the document tells each page whether that page's
// widths were guessed.
TEST(PdfPageText, SharedFontsReportGuessesPerPage) {
    PdfBuilder pdf;
    // Code 65 (A) has the width 600, but the entry for 66 (B) is a string, so the width of B has
    // to be guessed.
    int font = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /Widths [600 (x)] >>");
    std::string resources = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> >>";
    pdf.page("BT /F1 10 Tf (B) Tj ET", resources);
    pdf.page("BT /F1 10 Tf (A) Tj ET", resources);
    pdf.page("BT /F1 10 Tf (AB) Tj (B) Tj ET", resources);
    auto document = pdf.open();
    // One cache serves all three pages and must outlive the calls, which take it by pointer. Page
    // 2 shows only A and so must not inherit the guess noted for page 1; page 3 shows B twice but
    // reports it once.
    FontCache fonts;
    std::vector<Texts> perPage;
    for (std::size_t page = 0; page < 3; ++page) {
        perPage.push_back(losses(extractPageText(*document, page, {.fonts = &fonts}).losses));
    }
    EXPECT_EQ(perPage, (std::vector<Texts>{{"text/width-approximated F1"}, {}, {"text/width-approximated F1"}}));
}

TEST(PdfPageText, TextWithoutAFont) {
    PageText page = extract("BT (abc) Tj /F9 10 Tf (de) Tj [(f) -300 (g)] TJ ET");
    EXPECT_EQ(texts(page), (Texts{" "}));  // the kern's pending space is all that TJ gives
    // Characters that cannot be decoded are still counted: 3 for abc, 2 for de, and f and g. The
    // losses come once per show operator, so F9 appears twice.
    EXPECT_EQ(page.counts.undecodable, 7u);
    EXPECT_EQ(losses(page.losses), (Texts{"text/font-unresolved no current font", "text/font-unresolved F9",
                                          "text/font-unresolved F9"}));
}

TEST(PdfPageText, HostileNumbersStayFinite) {
    // PDF numbers have no exponent: 10^300 is written out.
    std::string huge = "1" + std::string(300, '0');
    std::string content = "H 0 0 H 0 0 cm H 0 0 H 0 0 cm BT /F1 H Tf H H Td (a) Tj H H Td H Tc (bb) Tj [(c) -H (d)] TJ "
                          "0 0 0 0 0 0 Tm (e) Tj ET q q q Q Q Q Q Q Q 1 Tf 1 Tz ( ) Tj";
    // Every capital H is a placeholder, so no other text in the content may contain one. Searching
    // again from `at` is fine because the digits put there hold no H. Two scalings by 10^300
    // multiply to 10^600, past the largest double of about 1.8 x 10^308.
    for (std::size_t at = content.find('H'); at != std::string::npos; at = content.find('H', at)) content.replace(at, 1, huge);
    PageText page = extract(content);
    ASSERT_EQ(page.runs.size(), 4u);
    for (const TextRun& run : page.runs) {
        EXPECT_TRUE(std::isfinite(run.x) && std::isfinite(run.y) && std::isfinite(run.xEnd) && std::isfinite(run.fontSize))
            << run.text;
    }
}

TEST(PdfPageText, DeepStateStacksStayBounded) {
    std::string content;
    // Both stacks are pushed 10 past their limit and then popped as often. The translation by 5 is
    // made at the deepest point, so x = 0 below requires the pushes over the limit to be matched
    // with their pops too.
    for (std::size_t i = 0; i < kMaxStateStack + 10; ++i) content += "q /A BMC ";
    content += "1 0 0 1 5 5 cm";
    for (std::size_t i = 0; i < kMaxStateStack + 10; ++i) content += " EMC Q";
    content += " BT /F1 10 Tf (x) Tj ET";
    PageText page = extract(content);
    ASSERT_EQ(page.runs.size(), 1u);
    EXPECT_EQ(page.runs[0].x, 0);  // the CTM of the outermost state came back
    EXPECT_FALSE(page.runs[0].mcid);
}

TEST(PdfPageText, BadOptionsAndPages) {
    PdfBuilder pdf;
    pdf.page("");
    auto document = pdf.open();
    using testing::failure;
    // Zero and a negative number fall below the minimum, and 2^53 is the first integer past the
    // safe range.
    for (std::int64_t budget : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 53}) {
        // `failure` returns empty strings when nothing is thrown, so an accepted budget fails both
        // comparisons below.
        auto [code, message] = failure([&] { extractPageText(*document, 0, {.formOpBudget = budget}); });
        EXPECT_EQ(code, "pdf/page-text/bad-form-op-budget");
        EXPECT_EQ(message, "formOpBudget must be a safe integer >= 1");
    }
    // The document has one page, so index 1 is the first one out of range.
    EXPECT_EQ(failure([&] { extractPageText(*document, 1); }).first, "pdf/document/bad-page-index");
}

}  // namespace
}  // namespace qor::pdf
