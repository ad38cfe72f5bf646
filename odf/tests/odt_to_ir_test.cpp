/*
 * Builds small text packages in memory from XML fragments, converts them and compares the
 * Markdown, the intermediate tree and the reported losses with exact expectations. The converter
 * tests go through convert, which sends the same request to the registered module twice, once for
 * the tree and its losses and once for the Markdown. The module runtime is shared by these tests
 * and is filled on first use. The reader tests call readOdt directly, to check its options, what
 * it leaves in the document's style lists, and how it ends on extreme nesting.
 */
#include <gtest/gtest.h>

#include "core/entry.h"
#include "odf/odf_errors.h"
#include "odf/odt_outline.h"
#include "odf/odt_reader.h"
#include "odf/odt_to_ir.h"
#include "odf/tests/odt_test_package.h"

namespace qor::odf {
namespace {

using namespace testing;
using fw::Json;

// Both statics are initialised on the first call only. The comma expression lets registerLibrary
// run as part of an initialiser, so the library is registered exactly once however many tests ask
// for the runtime.
fw::ModuleRuntime& runtime() {
    static fw::ModuleRuntime instance;
    static bool registered = (core::registerLibrary(instance), true);
    (void)registered;
    return instance;
}

// Front matter is turned off so that expected Markdown can start at the first block, and the fixed
// time keeps results the same from run to run.
Json request(const Bytes& bytes, Json extra = Json::object()) {
    Json out = Json::Object{{"name", "t.odt"},
                            {"bytes", Json::binary(bytes)},
                            {"convertedAt", "2024-01-01T00:00:00.000Z"},
                            {"opts", Json::Object{{"frontMatter", "none"}}}};
    // Extras are set after the defaults and nothing is merged: an `opts` in `extra` stands for the
    // whole object, so it has to repeat frontMatter if the test still wants none.
    for (const auto& [key, value] : extra.asObject()) out.set(key, value);
    return out;
}

// `losses` and `ir` come from the toIr run, `markdown` from a separate toMd run.
struct Converted {
    std::string markdown;
    std::vector<core::Loss> losses;  // the converter's
    Json ir;
};

// Whatever else the toMd run reports is discarded, so hasLoss can't find a loss that arises only
// while Markdown is written.
Converted convert(const Bytes& bytes, Json extra = Json::object()) {
    auto radoz = runtime().resolveAs<core::RadozModule>("radoz");
    core::ReadResult read = radoz->toIr(request(bytes, extra));
    return {radoz->toMd(request(bytes, extra)).output.markdown, read.conversion.losses, read.conversion.ir};
}

// `automatic` lands in content.xml and `styles` in styles.xml, which lets a test put a style on
// the side where a real producer would.
Converted convertBody(const std::string& body, const std::string& automatic = "", const std::string& styles = "",
                      Entries more = {}) {
    // With no named styles the part is left out altogether, so those tests also cover a package
    // without styles.xml.
    if (!styles.empty()) more.push_back({"styles.xml", bytesOf(stylesXml(styles))});
    return convert(odt(body, automatic, std::move(more)));
}

// Code and detail must both match exactly. The detail may be an element name, a style name or an
// offending value, depending on the code.
bool hasLoss(const Converted& converted, const std::string& code, const std::string& detail) {
    for (const auto& loss : converted.losses)
        if (loss.code == code && loss.detail == detail) return true;
    return false;
}

// OpenDocument writes a space in a style name as _20_. These styles have no properties at all, so
// a code block, quotation or rule in the output can come only from the name.
const std::string kSpecialStyles =
    R"(<style:style style:name="Preformatted_20_Text" style:family="paragraph"/>)"
    R"(<style:style style:name="Quotations" style:family="paragraph"/>)"
    R"(<style:style style:name="Horizontal_20_Line" style:family="paragraph"/>)";

// A producer may bind the OpenDocument namespaces to prefixes of its own.
TEST(OdtToIr, AnyPrefixForTheOpenDocumentNamespaces) {
    // The text namespace is the default one here, so h and p stand without a prefix, while the
    // office elements use o instead of the usual prefix.
    const std::string content =
        R"(<o:document-content xmlns:o="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><o:body><o:text>)"
        R"(<h outline-level="1">Title</h><p>Body text</p></o:text></o:body></o:document-content>)";
    EXPECT_EQ(convert(zipOf(odtEntries(content))).markdown, "# Title\n\nBody text\n");
}

TEST(OdtToIr, CodeQuotationAndRuleParagraphs) {
    auto converted = convertBody(
        R"(<text:p text:style-name="Preformatted_20_Text"/>)"
        R"(<text:p text:style-name="P1">x = 1<text:tab/>y<text:bookmark text:name="b"/></text:p>)"
        R"(<text:p text:style-name="Quotations">One.</text:p><text:p text:style-name="Quotations"/>)"
        R"(<text:p text:style-name="Quotations">Two.</text:p><text:p text:style-name="Quotations">Three.</text:p>)"
        R"(<text:p text:style-name="Horizontal_20_Line"/><text:p text:style-name="Horizontal_20_Line">Ruled text</text:p>)",
        // An automatic style whose parent is the named style counts as it.
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Preformatted_20_Text"/>)",
        kSpecialStyles);
    // The empty preformatted paragraph survives as a blank first line of the code block, whereas
    // the empty quotation vanishes and its neighbours join into one quote. A rule paragraph that
    // holds text becomes an ordinary paragraph, so the text isn't lost.
    EXPECT_EQ(converted.markdown,
              "```\n\nx = 1\ty\n```\n\n> One.\n>\n> Two.\n>\n> Three.\n\n---\n\nRuled text\n");
    EXPECT_TRUE(hasLoss(converted, "inline/dropped", "text:bookmark"));
}

TEST(OdtToIr, OutlineNumberingOfHeadings) {
    // Level 3 needs the raw string delimiter x because its suffix attribute contains a parenthesis
    // followed by a quote, which would end a plain raw string.
    const std::string outline =
        R"(<text:outline-style style:name="Outline">)"
        R"(<text:outline-level-style text:level="1" style:num-format="1"/>)"
        R"(<text:outline-level-style text:level="2" style:num-format="1" text:display-levels="2"/>)"
        R"x(<text:outline-level-style text:level="3" style:num-format="I" style:num-prefix="(" style:num-suffix=")" text:display-levels="3"/>)x"
        R"(<text:outline-level-style text:level="4" style:num-format=""/>)"
        R"(</text:outline-style>)";
    auto converted = convertBody(
        R"(<text:h text:outline-level="1">One</text:h><text:h text:outline-level="2">Title</text:h>)"
        R"(<text:h text:outline-level="2">Next</text:h><text:h text:outline-level="3">Deep</text:h>)"
        R"(<text:h text:outline-level="4">Plain</text:h><text:h text:outline-level="1">Two</text:h>)"
        R"(<text:h text:outline-level="2" text:restart-numbering="true" text:start-value="7">Restarted</text:h>)"
        R"(<text:h text:outline-level="1" text:is-list-header="true">Header</text:h>)"
        R"(<text:h text:outline-level="8">Eight</text:h>)",
        "", outline);
    // Each shown level keeps its own format and the prefix and suffix enclose the whole label,
    // hence (1.2.I). The empty format of level 4 gives no number. "Two" raises level 1 to 2, the
    // restart sets level 2 to 7, giving 2.7, and the list header gets no number.
    EXPECT_EQ(converted.markdown,
              "# 1 One\n\n## 1.1 Title\n\n## 1.2 Next\n\n### (1.2.I) Deep\n\n#### Plain\n\n# 2 Two\n\n"
              "## 2.7 Restarted\n\n# Header\n\n###### Eight\n");
    // Markdown has six heading levels, so level 8 is written as 6 and the loss keeps the original
    // value.
    EXPECT_TRUE(hasLoss(converted, "heading/level-clamped", "8"));
    // Letters carry on past z with two places: 28 is 26 + 2, so "ab".
    EXPECT_EQ(formatNumber(28, "a"), "ab");
    // 1994 splits into m, cm, xc and iv.
    EXPECT_EQ(formatNumber(1994, "i"), "mcmxciv");
    EXPECT_EQ(formatNumber(3, "A"), "C");
}

TEST(OdtToIr, ListsTasksAndOutlineWrappedHeadings) {
    // Level 2 of L1 is lettered, but the nested list in the body names no style. It should take
    // its numbering from the list around it.
    const std::string automatic =
        R"(<text:list-style style:name="L1"><text:list-level-style-number text:level="1" style:num-format="1"/>)"
        R"(<text:list-level-style-number text:level="2" style:num-format="a"/></text:list-style>)"
        R"(<text:list-style style:name="L2"><text:list-level-style-bullet text:level="1" text:bullet-char="•"/></text:list-style>)";
    auto converted = convertBody(
        R"(<text:list text:style-name="L1"><text:list-item><text:h text:outline-level="1">Wrapped</text:h></text:list-item>)"
        R"(<text:list-item><text:p>First</text:p><text:list><text:list-item><text:p>Nested</text:p></text:list-item></text:list></text:list-item>)"
        R"(</text:list>)"
        R"(<text:list text:style-name="L2"><text:list-item><text:p>☐ Open</text:p></text:list-item>)"
        R"(<text:list-item><text:p>☒ Done</text:p></text:list-item><text:list-header><text:p>Header item</text:p></text:list-header></text:list>)"
        R"(<text:list><text:list-item><text:p>Unstyled</text:p></text:list-item></text:list>)",
        automatic);
    // An item that holds just a heading leaves the list, and the next item starts at 1. The nested
    // item shows 1 rather than a, since Markdown has no lettered lists. The unstyled list switches
    // to * because a second list with - right after the first would read as its continuation.
    EXPECT_EQ(converted.markdown,
              "# Wrapped\n\n1. First\n   1. Nested\n\n- [ ] Open\n- [x] Done\n- Header item\n\n* Unstyled\n");
    EXPECT_TRUE(hasLoss(converted, "list/numbering-unresolved", "(unstyled)"));
}

TEST(OdtToIr, SpansLinksAndInlineElements) {
    // T1 is the case that must show in Markdown; T2 sets only a colour and T3 only a normal
    // weight, and both must leave their text unmarked.
    const std::string automatic =
        R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)"
        R"(<style:style style:name="T2" style:family="text"><style:text-properties fo:color="#ff0000"/></style:style>)"
        R"(<style:style style:name="T3" style:family="text"><style:text-properties fo:font-weight="normal"/></style:style>)";
    auto converted = convertBody(
        R"(<text:p>a<text:s text:c="3"/>b <text:span text:style-name="T1">bold</text:span> )"
        R"(<text:span text:style-name="T2">red</text:span> <text:span text:style-name="T3">normal</text:span> )"
        R"(<text:a xlink:href="https://x.org/">link <text:span text:style-name="T1">strong</text:span></text:a> )"
        R"(<text:a>no target</text:a> page <text:page-number>3</text:page-number>)"
        R"(<text:s text:c="1000000000"/>end</text:p>)",
        automatic);
    const std::string& md = converted.markdown;
    // The space count of 1000000000 is cut to 1024, so stepping back 1024 from "end" gives the
    // text before the gap. This relies on "end" occurring nowhere earlier in the paragraph.
    EXPECT_EQ(md.substr(0, md.find("end") - 1024),
              "a   b **bold** red normal [link **strong**](https://x.org/) no target page 3");
    // Together with the check above this pins the gap to exactly 1024: fewer spaces fail here, and
    // more would leave spaces at the end of the prefix.
    EXPECT_TRUE(md.ends_with(std::string(1024, ' ') + "end\n")) << md.size();
    EXPECT_FALSE(hasLoss(converted, "run/format-unresolved", "T2"));
    // The colour of T2 passes without this loss, while the normal weight of T3 is reported under
    // it.
    EXPECT_TRUE(hasLoss(converted, "run/format-unresolved", "T3"));
    // A link without a target keeps its words as plain text, and a page number keeps the value
    // stored in the file.
    EXPECT_TRUE(hasLoss(converted, "link/target-missing", "text:a"));
    EXPECT_TRUE(hasLoss(converted, "inline/flattened", "text:page-number"));
}

TEST(OdtToIr, PicturesFromThePackageOnly) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Writes a frame with one picture and a description; the description is expected back as alt
    // text.
    auto frame = [](const std::string& name, const std::string& href) {
        return R"(<draw:frame draw:name=")" + name + R"("><draw:image xlink:href=")" + href +
               R"("/><svg:desc>described</svg:desc></draw:frame>)";
    };
    // The first two frames share a name and a picture, the second spelling the path with a leading
    // ./. The next two point outside the package, and the last holds an object whose replacement
    // picture isn't among the entries.
    Entries entries = odtEntries(
        contentXml("<text:p>" + frame("Image1", "Pictures/a.png") + frame("Image1", "./Pictures/a.png") +
                   frame("", "../../etc/passwd") + frame("Gone", "/etc/passwd") +
                   R"(<draw:frame draw:name="Chart"><draw:object xlink:href="./Object 1"/><draw:image xlink:href="./ObjectReplacements/Object 1"/></draw:frame>)"
                   "</text:p>"),
        {{"Pictures/a.png", png}}, "application/vnd.oasis.opendocument.text",
        R"(<manifest:file-entry manifest:full-path="Pictures/a.png" manifest:media-type="image/png"/>)");
    auto converted = convert(zipOf(entries));
    const Json::Array& images = converted.ir["children"].asArray()[0]["children"].asArray();
    // Five frames give four images: the chart yields no image node, just the image/unresolved
    // loss. The reference above points into converted.ir, so `converted` must stay alive while it
    // is used.
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0]["name"], Json("Image1"));
    EXPECT_EQ(images[0]["alt"], Json("described"));
    EXPECT_EQ(images[0]["escapes"]["odt"]["bytes"].asBinary(), png);
    EXPECT_EQ(images[0]["escapes"]["odt"]["contentType"], Json("image/png"));
    // The repeated name gets a counter, which keeps picture names distinct even when the source
    // doesn't.
    EXPECT_EQ(images[1]["name"], Json("Image1 (2)"));
    // Links out of the package are never followed.
    EXPECT_EQ(images[2]["name"], Json("passwd"));
    // The image node remains, with its name but without bytes, and the loss tells why.
    EXPECT_FALSE(images[2].has("escapes"));
    EXPECT_TRUE(hasLoss(converted, "image/bytes-unavailable", "passwd"));
    EXPECT_TRUE(hasLoss(converted, "image/bytes-unavailable", "Gone"));
    EXPECT_TRUE(hasLoss(converted, "image/unresolved", "draw:frame"));
}

TEST(OdtToIr, TablesRepeatSkipCoveredAndCap) {
    auto converted = convertBody(
        R"(<table:table table:name="T"><table:table-header-rows><table:table-row>)"
        R"(<table:table-cell table:number-columns-spanned="2"><text:p>H</text:p></table:table-cell><table:covered-table-cell/>)"
        R"(</table:table-row></table:table-header-rows>)"
        R"(<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="2"><text:p>c</text:p></table:table-cell></table:table-row>)"
        R"(</table:table>)");
    // The covered cell turns into an empty one, which keeps the header two columns wide like the
    // rows below. One row element and one cell element, each repeated twice, expand to four cells.
    EXPECT_EQ(converted.markdown, "| H |  |\n| --- | --- |\n| c | c |\n| c | c |\n");

    // Both repeat counts are a billion, so expanding them literally would exhaust memory; the
    // limits have to act before the cells are made.
    auto huge = convertBody(
        R"(<table:table table:name="Big"><table:table-row table:number-rows-repeated="1000000000">)"
        R"(<table:table-cell table:number-columns-repeated="1000000000"/></table:table-row></table:table>)");
    EXPECT_TRUE(hasLoss(huge, "table/repeat-capped", "1000000000"));
    EXPECT_TRUE(hasLoss(huge, "table/truncated", "Big"));
    // The column repeat is capped at kMaxTableRepeat cells a row, and the total stops at
    // kMaxTableCells, so the quotient is the number of rows that fit.
    EXPECT_EQ(huge.ir["children"].asArray()[0]["children"].size(), kMaxTableCells / kMaxTableRepeat);
}

TEST(OdtToIr, TableOfContentsOnlyWhenIncluded) {
    // The entry has a double space and a tab, and an empty paragraph follows it, to show how
    // contents lines are tidied.
    const std::string toc =
        R"(<text:table-of-content><text:index-body><text:index-title><text:p>Contents</text:p></text:index-title>)"
        R"(<text:p>1.<text:s text:c="2"/>Intro<text:tab/>1</text:p><text:p/></text:index-body></text:table-of-content>)"
        R"(<text:p>After</text:p>)";
    auto dropped = convertBody(toc);
    EXPECT_EQ(dropped.markdown, "After\n");
    EXPECT_TRUE(hasLoss(dropped, "block/dropped", "text:table-of-content"));
    auto kept = convert(odt(toc), Json::Object{{"odtInclude", Json::Array{"toc"}}});
    // The spaces and the tab each come out as a single space, and the empty paragraph is gone. The
    // dot is escaped so that "1." isn't read as the start of a numbered list.
    EXPECT_EQ(kept.markdown, "Contents\n\n1\\. Intro 1\n\nAfter\n");

    auto document = readOdt(odt(toc));
    // An unknown name, a name given twice and a bare string instead of an array must all fail with
    // the same message. The direct call takes the key `include`, whereas a module request uses
    // `odtInclude`.
    for (Json bad : {Json(Json::Array{"layout"}), Json(Json::Array{"toc", "toc"}), Json("toc")}) {
        try {
            odtToIr(*document, Json::Object{{"include", bad}});
            ADD_FAILURE() << "accepted " << fw::writeJson(bad);
        } catch (const fw::Error& error) {
            EXPECT_STREQ(error.what(), "radoz: bad odt include");
        }
    }
}

TEST(OdtToIr, NotesSectionsAndDroppedBlocks) {
    auto converted = convertBody(
        R"(<text:tracked-changes/><text:section text:name="S"><text:section><text:p>Inside<text:note text:note-class="endnote">)"
        R"(<text:note-citation text:label="*">*</text:note-citation><text:note-body><text:p>Note text</text:p></text:note-body>)"
        R"(</text:note></text:p></text:section></text:section><text:soft-page-break/>)");
    // The nested sections make no node of their own, and the two dropped blocks leave only losses,
    // so the paragraph is the sole child.
    ASSERT_EQ(converted.ir["children"].size(), 1u);
    // Index 1 is the note, after the text "Inside".
    const Json& note = converted.ir["children"].asArray()[0]["children"].asArray()[1];
    EXPECT_EQ(note["kind"], Json("note"));
    EXPECT_EQ(note["class"], Json("endnote"));
    EXPECT_EQ(note["mark"], Json("*"));
    EXPECT_TRUE(hasLoss(converted, "block/dropped", "text:tracked-changes"));
    EXPECT_TRUE(hasLoss(converted, "block/dropped", "text:soft-page-break"));
}

TEST(OdtReader, OptionsAreChecked) {
    const Bytes bytes = odt("<text:p>x</text:p>");
    // Folds the outcome into one string, the code and message of an OdfError or "ok". An exception
    // of another type isn't caught here and fails the test.
    auto code = [&](Json options) {
        try {
            readOdt(bytes, OdtReadOptions::fromJson(options));
        } catch (const OdfError& error) {
            return std::string(error.code()) + " " + error.what();
        }
        return std::string("ok");
    };
    EXPECT_EQ(code(Json::Object{{"notes", "yes"}}), "odf/contract-error/odt odt: read opts.notes must be true or false");
    // Text boxes are delivered inside frame runs, so asking for them without framesInRuns is
    // refused rather than ignored.
    EXPECT_EQ(code(Json::Object{{"textBoxes", true}}),
              "odf/contract-error/odt odt: read opts.textBoxes needs opts.framesInRuns");
    // The number 1 counts as true for framesInRuns and satisfies that dependency, although the
    // string "yes" is refused for notes.
    EXPECT_EQ(code(Json::Object{{"textBoxes", true}, {"framesInRuns", 1}, {"listStyles", false}}), "ok");
}

TEST(OdtReader, ConsumedStylesAndTextBoxes) {
    const std::string automatic =
        R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)"
        R"(<style:style style:name="T2" style:family="text"><style:text-properties style:font-name="Mono"/></style:style>)"
        R"(<style:style style:name="P1" style:family="paragraph"/>)";
    Entries entries = odtEntries(contentXml(
        R"(<text:p text:style-name="P1"><text:span text:style-name="T1">b</text:span><text:span text:style-name="T2">m</text:span>)"
        R"(<draw:frame><draw:text-box><text:p>boxed</text:p></draw:text-box></draw:frame></text:p>)",
        automatic, R"(<style:font-face style:name="Mono" style:font-pitch="fixed"/><style:font-face style:name="Sans"/>)"));
    OdtReadOptions options;
    // Both flags are needed, since textBoxes alone is an error.
    options.framesInRuns = options.textBoxes = true;
    auto document = readOdt(zipOf(entries), options);
    // The bold and fixed-pitch text styles are no longer listed, leaving only the paragraph style.
    ASSERT_EQ(document->autoStyles.size(), 1u);
    EXPECT_EQ(*document->autoStyles[0]->attr("style:name"), "P1");
    // Mono is gone along with the style that used it, while Sans, which no style mentions, stays.
    ASSERT_EQ(document->fontFaces.size(), 1u);
    EXPECT_EQ(*document->fontFaces[0]->attr("style:name"), "Sans");
    // The two spans are runs 0 and 1, so the frame is run 2. The reference points into `document`,
    // which has to outlive it.
    const odf::Run& frame = document->body[0].runs[2];
    ASSERT_EQ(frame.kind, RunKind::Frame);
    // Asserted before the dereference below, so missing content ends the test instead of crashing
    // it.
    ASSERT_TRUE(frame.frame->content);
    EXPECT_EQ(textOf((*frame.frame->content)[0].runs), "boxed");
}

// Hostile shapes end with an error or a loss, in bounded time and memory.
TEST(OdtBadInput, DeepNestingStyleLoopsAndMissingParts) {
    // Every opened element is closed again, so the XML is well formed and depth is the only reason
    // to refuse it. Lists and sections are tried separately because each can nest in itself.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<text:list><text:list-item>";
    deep += "<text:p>x</text:p>";
    for (int i = 0; i < 100000; ++i) deep += "</text:list-item></text:list>";
    std::string sections;
    for (int i = 0; i < 100000; ++i) sections += "<text:section>";
    for (int i = 0; i < 100000; ++i) sections += "</text:section>";
    for (const std::string& body : {deep, sections}) {
        try {
            readOdt(odt(body));
            ADD_FAILURE() << "deep content was accepted";
        } catch (const ParseError& error) {
            // The code must name depth, so a failure for some other parse reason doesn't pass as
            // success.
            EXPECT_EQ(error.code(), "odf/parse-error/depth");
        }
    }
    // A style whose parent chain loops resolves and ends.
    const std::string loop =
        R"(<style:style style:name="A" style:family="text" style:parent-style-name="B"><style:text-properties fo:color="#000000"/></style:style>)"
        R"(<style:style style:name="B" style:family="text" style:parent-style-name="A"><style:text-properties fo:font-style="italic"/></style:style>)";
    auto converted = convertBody(R"(<text:p><text:span text:style-name="A">looped</text:span></text:p>)", "", loop);
    // The italic is set only on B, so it shows that A's parent was followed once before the loop
    // back to A ended. The colour on A adds no Markdown.
    EXPECT_EQ(converted.markdown, "*looped*\n");
}

}  // namespace
}  // namespace qor::odf
