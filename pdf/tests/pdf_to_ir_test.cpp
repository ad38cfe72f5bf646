/*
 * Checks how extracted PDF pages become the document IR, with its losses and coverage. Most tests
 * build pages in memory with PageBuilder, send them through convert and compare a short text form
 * of the resulting blocks. Tagged tests add a tree of StructNode values whose leaves find their
 * runs by page and MCID, so tree and page must agree on those numbers. The paragraph tests call
 * paragraphsOf directly, and the fixture test goes the whole way from a file's bytes.
 */
#include "pdf/pdf_to_ir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/tests/fixture_conversion.h"
#include "fw/error.h"
#include "pdf/pdf_paragraphs.h"
#include "pdf/tests/page_builder.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf {
namespace {

using core::Json;
using testing::PageBuilder;
using testing::summaryOfDocument;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

PdfConvertOptions optionsOf(const char* json) { return PdfConvertOptions::fromJson(fw::parseJson(json)); }

core::Conversion convert(std::vector<PageExtraction> pages, const char* options = "{}",
                         std::optional<StructOutline> outline = std::nullopt) {
    // The braces fill the fields by position: outline, pages, one field left empty, then the
    // document's own losses, which the losses test below sets.
    ExtractedDocument document{std::move(outline), std::move(pages), {}, {}};
    return convertExtracted(std::move(document), optionsOf(options));
}

TEST(PdfConvertOptions, DefaultsAndBadMembers) {
    PdfConvertOptions defaults = optionsOf("{}");
    EXPECT_TRUE(defaults.inferHeadings && defaults.inferTables);
    // lineHyphens is tested as a truth value: false means that no choice was made. That is a third
    // state beside Keep and Drop, with its own result in the hyphen test below.
    EXPECT_FALSE(defaults.inferRunning || defaults.includeImages || defaults.declarePositional || defaults.lineHyphens);
    EXPECT_EQ(defaults.formOpBudget, 1'000'000);

    // A given infer list replaces the default instead of adding to it, so naming just running
    // turns headings and tables off.
    PdfConvertOptions given = optionsOf(
        R"({"infer":["running"],"include":["images"],"declare":["positional"],"lineHyphens":"keep","formOpBudget":5})");
    EXPECT_TRUE(given.inferRunning && given.includeImages && given.declarePositional);
    EXPECT_FALSE(given.inferHeadings || given.inferTables);
    EXPECT_EQ(given.lineHyphens, LineHyphens::Keep);
    EXPECT_EQ(given.formOpBudget, 5);
    EXPECT_FALSE(optionsOf(R"({"infer":[]})").infersLayout());

    // The budget accepts 5 but refuses 0, fractions, quoted numbers and 9007199254740992, which is
    // 2^53. The lists must be arrays of known words without repeats, so a bare "headings" and a
    // doubled "tables" fail alike.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"formOpBudget":0})", "radoz: bad form op budget"},
        {R"({"formOpBudget":1.5})", "radoz: bad form op budget"},
        {R"({"formOpBudget":9007199254740992})", "radoz: bad form op budget"},
        {R"({"formOpBudget":"9"})", "radoz: bad form op budget"},
        {R"({"infer":"headings"})", "radoz: bad pdf infer"},
        {R"({"infer":["tables","tables"]})", "radoz: bad pdf infer"},
        {R"({"infer":["columns"]})", "radoz: bad pdf infer"},
        {R"({"declare":["guessed"]})", "radoz: bad pdf declare"},
        {R"({"include":["images","images"]})", "radoz: bad pdf include"},
        {R"({"lineHyphens":"join"})", "radoz: bad pdf line hyphens"},
        // The budget is checked first.
        {R"({"infer":7,"formOpBudget":-1})", "radoz: bad form op budget"},
    };
    for (const auto& [json, message] : bad) {
        try {
            optionsOf(json);
            // Reached when nothing was thrown. Without it, a bad value that gets accepted would
            // skip the catch block and the case would pass.
            ADD_FAILURE() << json;
        } catch (const fw::Error& e) {
            EXPECT_STREQ(e.what(), message) << json;
        }
    }
}

// Hands the runs to paragraphsOf in the order they were added. They are pointers into the page's
// items, so the page must stay alive and unchanged until the call returns.
std::vector<std::string> paragraphs(const PageExtraction& page, std::optional<LineHyphens> hyphens = std::nullopt) {
    RunRefs runs;
    for (const PageItem& item : page.items) runs.push_back(&item.text);
    return paragraphsOf(runs, hyphens);
}

TEST(PdfParagraphs, LineDistanceDecidesParagraphs) {
    struct Case {
        double gap;
        std::vector<std::string> expected;
    } cases[] = {
        {14, {"first line second line"}},
        {24, {"first line", "second line"}},
        {-14, {"first line", "second line"}},  // a line above starts anew
    };
    for (const Case& c : cases) {
        // PDF y grows upwards, so subtracting the gap moves down: 14 puts the second line at 686,
        // 24 at 676 and -14 at 714, above the first. At size 12, a step of 14 continues the
        // paragraph and one of 24, twice the size, ends it.
        PageExtraction page = PageBuilder().text(72, 700, 12, "first line").text(72, 700 - c.gap, 12, "second line").build();
        EXPECT_EQ(paragraphs(page), c.expected) << c.gap;
    }
}

TEST(PdfParagraphs, HyphenatedLineEnds) {
    // With no choice the hyphen stays and a space follows it. Drop and Keep both join without a
    // space. Drop also knows U+2010 (bytes E2 80 90) but holds back before an upper-case letter;
    // the last case shows that the lower-case letter after the hyphen need not be ASCII.
    struct Case {
        const char* end;
        const char* next;
        std::optional<LineHyphens> hyphens;
        const char* expected;
    } cases[] = {
        {"inter-", "national", std::nullopt, "inter- national"},
        {"inter-", "national", LineHyphens::Drop, "international"},
        {"inter-", "national", LineHyphens::Keep, "inter-national"},
        {"inter\xE2\x80\x90", "national", LineHyphens::Drop, "international"},
        {"inter-", "National", LineHyphens::Drop, "inter- National"},  // upper case: a compound
        {"inter\xC2\xAD", "national", std::nullopt, "international"},  // a soft hyphen always joins
        {"\xC3\xA9t\xC3\xA9-", "\xC3\xA9t\xC3\xA9", LineHyphens::Drop, "\xC3\xA9t\xC3\xA9\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        PageExtraction page = PageBuilder().text(72, 700, 12, c.end).text(72, 686, 12, c.next).build();
        EXPECT_THAT(paragraphs(page, c.hyphens), ElementsAre(c.expected)) << c.end << " " << c.next;
    }
}

TEST(PdfParagraphs, RunsOfOneLine) {
    // Fake bold draws a run twice; runs apart get a space, touching ones none.
    PageExtraction page = PageBuilder()
                              .text(72, 700, 10, "Bold")
                              .text(72.2, 700.1, 10, "Bold")
                              .text(100, 700, 10, "face")
                              .text(120, 700.2, 10, "d")
                              .build();
    // The second "Bold" lies 0.2 right of the first and 0.1 above it, so it is dropped as a
    // repeat. The baseline of "d" is 0.2 higher than its neighbour's and still counts as the same
    // line.
    EXPECT_THAT(paragraphs(page), ElementsAre("Bold faced"));
    // Positions that cannot be trusted join the texts as they come.
    PageExtraction backwards = PageBuilder().text(200, 700, 10, "one").text(72, 700, 10, "two").build();
    EXPECT_THAT(paragraphs(backwards), ElementsAre("onetwo"));
}

TEST(PdfToIr, UntaggedPagesAreSeparatedByRules) {
    core::Conversion conversion =
        convert({PageBuilder().text(72, 700, 12, "one").build(), PageExtraction{},
                 PageBuilder().text(72, 700, 12, "three").build()},
                R"({"infer":[]})");
    // A rule stands for a page break: three pages have two breaks, so the empty middle page gives
    // no block but leaves two rules side by side.
    EXPECT_THAT(summaryOfDocument(conversion.ir), ElementsAre("p one", "hr", "hr", "p three"));
    EXPECT_FALSE(conversion.coverage["tagged"].asBool());
}

TEST(PdfToIr, LossesCoverageAndDeclaration) {
    PageExtraction first = PageBuilder().text(72, 700, 12, "text").counts(10, 4, 1).build();
    first.losses.push_back({"font/undecodable", "F1"});
    PageExtraction second = PageBuilder().counts(5, 0, 2).build();
    // For a code the conversion knows, the loss text is built from the details: cause and entries
    // become "no startxref, 12 entries". An unknown code keeps its message. The first loss also
    // changes its code on the way.
    std::vector<Loss> documentLosses = {
        {"pdf/document/opened-with-empty-password", "opened", Json::Object{{"permissions", -44}}},
        {"pdf/document/xref-rebuilt", "rebuilt", Json::Object{{"cause", "no startxref"}, {"entries", 12}}},
        {"pdf/document/xref-tolerated", "tolerated", Json::Object{{"shape", "short-entries"}, {"at", 901}}},
        {"pdf/document/cycle", "cycle", Json::Object{{"object", 7}}},
        {"pdf/document/free-object", "free", Json::Object{{"object", 8}, {"gen", 2}}},
        {"pdf/document/other", "as it was said", Json()},
    };
    ExtractedDocument document{std::nullopt, {first, second}, {}, documentLosses};
    core::Conversion conversion =
        convertExtracted(document, optionsOf(R"({"declare":["positional"],"infer":["headings","tables"]})"));
    // The order is checked too: losses of the document, then of the pages, then the declaration
    // that layout was guessed. That one names paragraphs although they are not an infer option.
    EXPECT_THAT(conversion.losses, ElementsAreArray(std::vector<core::Loss>{
                                       {"pdf/opened-with-empty-user-password", "permissions -44"},
                                       {"pdf/document/xref-rebuilt", "no startxref, 12 entries"},
                                       {"pdf/document/xref-tolerated", "short-entries at 901"},
                                       {"pdf/document/cycle", "object 7"},
                                       {"pdf/document/free-object", "object 8 2"},
                                       {"pdf/document/other", "as it was said"},
                                       {"font/undecodable", "F1"},
                                       {"struct/positional", "paragraphs, headings, tables"},
                                   }));
    // The totals add up the pages: 10 + 5 operators, 4 + 0 decoded, 1 + 2 undecodable.
    EXPECT_EQ(fw::writeJson(conversion.coverage),
              R"({"pages":[{"operators":10,"decoded":4,"undecodable":1},{"operators":5,"decoded":0,"undecodable":2}],)"
              R"("total":{"operators":15,"decoded":4,"undecodable":3},"tagged":false})");
    // Nothing guessed, nothing declared.
    EXPECT_TRUE(convert({PageExtraction{}}, R"({"declare":["positional"]})").losses.empty());
    EXPECT_THAT(convert({first}, R"({"declare":["positional"],"infer":["running"]})").losses.back(),
                (core::Loss{"struct/positional", "paragraphs"}));
}

// Tagged documents.

StructNode leaf(std::int64_t mcid, std::size_t page = 0) { return {std::nullopt, page, mcid, {}}; }
// An element has a tag and no MCID, a leaf the other way round. The page is not handed down here,
// so a leaf on another page needs its own index.
StructNode element(std::string tag, std::vector<StructNode> kids, std::size_t page = 0) {
    return {std::move(tag), page, std::nullopt, std::move(kids)};
}

// One page whose runs carry the MCIDs 0, 1, 2... in order, one line each,
// and an unmarked page number.
PageExtraction markedPage(const std::vector<std::string>& texts) {
    PageBuilder page;
    double y = 700;
    // Lines are 40 apart at size 12, too far to join by distance. Where a tagged test gets several
    // of them in one paragraph, the structure has joined them.
    for (std::size_t i = 0; i < texts.size(); ++i, y -= 40) page.marked(static_cast<std::int64_t>(i), 72, y, 12, texts[i]);
    // Without an MCID no leaf can point to this run, and the expected blocks of the tagged tests
    // leave it out.
    page.text(300, 40, 10, "Page 1");
    return page.build();
}

std::vector<std::string> tagged(std::vector<StructNode> elements, std::vector<PageExtraction> pages,
                                std::vector<core::Loss>* losses = nullptr) {
    core::Conversion conversion = convert(std::move(pages), "{}", StructOutline{std::move(elements), 0});
    if (losses) *losses = conversion.losses;
    EXPECT_TRUE(conversion.coverage["tagged"].asBool());
    return summaryOfDocument(conversion.ir);
}

TEST(PdfToIrTagged, ElementsBecomeBlocks) {
    const auto page = markedPage({"Title", "Read the", "manual", "online", "Body"});
    // Span and Link are inline at either depth, so leaves 1, 2 and 3 form one paragraph. In the
    // Div, the P in the middle ends the text before it, and the text after it starts a new
    // paragraph.
    struct Case {
        const char* name;
        std::vector<StructNode> elements;
        std::vector<std::string> expected;
    } cases[] = {
        {"heading and paragraph",
         {element("H1", {leaf(0)}), element("P", {leaf(4)})},
         {"h1 Title", "p Body"}},
        {"inline kids join the paragraph",
         {element("P", {leaf(1), element("Span", {leaf(2), element("Link", {leaf(3)})})})},
         {"p Read the manual online"}},
        {"a block kid splits it",
         {element("Div", {leaf(1), element("P", {leaf(2)}), leaf(3)})},
         {"p Read the", "p manual", "p online"}},
        {"H without a level is a paragraph", {element("H", {leaf(0)})}, {"p Title"}},
        {"a leaf without runs gives nothing", {element("P", {leaf(9)})}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tagged(c.elements, {page}), c.expected) << c.name;
}

TEST(PdfToIrTagged, Lists) {
    const auto page = markedPage({"1.", "Mix", "2.", "Bake", "Step 1", "Prepare", "•", "Serve", "Tip"});
    auto item = [](std::int64_t label, std::int64_t body) {
        return element("LI", {element("Lbl", {leaf(label)}), element("LBody", {leaf(body)})});
    };
    // In the expected text a semicolon parts items and a plus joins the blocks of one item. A
    // label such as "1." is dropped because the ordered list stands for it. "Step 1" says more, so
    // it moves into the item's text and the list becomes unordered. A nested list joins the item
    // before it, or becomes an item itself when there is none. A list left without items gives no
    // block.
    struct Case {
        const char* name;
        std::vector<StructNode> elements;
        std::vector<std::string> expected;
    } cases[] = {
        {"numbered labels", {element("L", {item(0, 1), item(2, 3)})}, {"ol{p Mix; p Bake}"}},
        {"labels that say more stay", {element("L", {item(4, 5), item(0, 1)})}, {"ul{p Step 1 Prepare; p Mix}"}},
        {"bullets and a nested list",
         {element("L", {item(6, 7), element("L", {leaf(8)})})},
         {"ul{p Serve + ul{p Tip}}"}},
        {"a leading nested list is an item", {element("L", {element("L", {leaf(8)}), leaf(7)})}, {"ul{ul{p Tip}; p Serve}"}},
        {"empty items are dropped", {element("L", {element("LI", {}), leaf(12)})}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tagged(c.elements, {page}), c.expected) << c.name;
}

TEST(PdfToIrTagged, Tables) {
    const auto page = markedPage({"Name", "Age", "Ann", "31", "People", "Note"});
    auto row = [](const char* cellTag, std::int64_t a, std::int64_t b) {
        return element("TR", {element(cellTag, {leaf(a)}), element(cellTag, {leaf(b)})});
    };
    std::vector<core::Loss> losses;
    // The exclamation mark shows a header row. Here THead makes it one although the cells are TD;
    // in the next check TH cells do so without a THead. The caption comes out before the table and
    // the stray P after it.
    EXPECT_THAT(tagged({element("Table", {element("Caption", {leaf(4)}), element("THead", {row("TD", 0, 1)}),
                                          element("TBody", {row("TD", 2, 3)}), element("P", {leaf(5)})})},
                       {page}, &losses),
                ElementsAre("p People", "table !|Name|Age| / |Ann|31|", "p Note"));
    EXPECT_TRUE(losses.empty());
    EXPECT_THAT(tagged({element("Table", {row("TH", 0, 1), row("TD", 2, 3)})}, {page}),
                ElementsAre("table !|Name|Age| / |Ann|31|"));
    // Without rows there is no table to build: the kids survive as paragraphs, and the loss
    // records the dropped Table.
    EXPECT_THAT(tagged({element("Table", {element("P", {leaf(4)}), element("P", {leaf(5)})})}, {page}, &losses),
                ElementsAre("p People", "p Note"));
    EXPECT_THAT(losses, ElementsAre(core::Loss{"struct/dropped", "Table"}));
}

TEST(PdfToIrTagged, PagesAndLeftOutText) {
    PageExtraction first = markedPage({"One", "Two"});
    // MCID 0 occurs on both pages, so a leaf must find its run by page and MCID together.
    // "artifact" has no MCID and is left out without a loss.
    PageExtraction second = PageBuilder().marked(0, 72, 700, 12, "Three").text(72, 40, 9, "artifact").build();
    std::vector<core::Loss> losses;
    core::Conversion conversion = convert(
        {first, second}, "{}",
        StructOutline{{element("P", {leaf(0)}), element("P", {leaf(1)}), element("P", {leaf(0, 1)}, 1)}, 3});
    EXPECT_THAT(summaryOfDocument(conversion.ir), ElementsAre("p One", "p Two", "hr", "p Three"));
    EXPECT_THAT(conversion.losses,
                ElementsAre(core::Loss{"struct/dropped", "3 elements nested deeper than 256 levels"}));
}

}  // namespace
}  // namespace qor::pdf

namespace qor::pdf {
namespace {

std::vector<std::string> fixtureBlocks(const std::string& name, const char* options = "{}") {
    const std::vector<std::uint8_t> bytes =
        qor::testing::readBytes(std::string(QOR_SOURCE_DIR) + "/pdf/tests/conversion_fixtures/" + name);
    std::shared_ptr<Document> document = readDocument(bytes);
    core::Conversion conversion = pdfToIr(*document, PdfConvertOptions::fromJson(fw::parseJson(options)));
    // Checked for each fixture, so a malformed IR fails the test even when the expected blocks are
    // there.
    EXPECT_TRUE(core::validate(conversion.ir).ok) << name;
    return summaryOfDocument(conversion.ir);
}

// LibreOffice writes the same report tagged and untagged: the structure tree
// gives its headings, table and lists; positions give the same headings and
// table. (LibreOffice tags list labels inside the item body, without Lbl:
// the leading marker is taken as the label.)
TEST(PdfToIrFixtures, LibreOfficeReport) {
    const std::vector<std::string> tagged = fixtureBlocks("lo-report-tagged.pdf");
    // IsSupersetOf asks that these blocks occur; it ignores their order and any further blocks.
    EXPECT_THAT(tagged, ::testing::IsSupersetOf({"h1 Quarterly Report", "h2 Regional figures",
                                                 "table !|Region|Revenue|Costs| / |North|1,200|800| / |South|950|610| / "
                                                 "|East|1,430|990|",
                                                 "ol{p Publish the figures to the staff.; p Prepare the budget for next "
                                                 "year.; p Review the supplier contracts.}",
                                                 "ul{p Travel remains frozen.; p Hiring continues as planned.}"}));
    const std::vector<std::string> untagged = fixtureBlocks("lo-report-untagged.pdf");
    EXPECT_THAT(untagged, ::testing::IsSupersetOf({"h1 Quarterly Report", "h2 Regional figures", "h2 Actions",
                                                   "table !|Region|Revenue|Costs| / |North|1,200|800| / "
                                                   "|South|950|610| / |East|1,430|990|"}));
    // The same file without inference must give no table, so the one above came from positions.
    EXPECT_THAT(fixtureBlocks("lo-report-untagged.pdf", R"({"infer":[]})"),
                ::testing::Not(::testing::Contains(::testing::StartsWith("table"))));
}

}  // namespace
}  // namespace qor::pdf
