#include <gtest/gtest.h>

#include <set>

#include "core/ir.h"
#include "ooxml/docx_reader.h"
#include "ooxml/docx_to_ir.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/tests/docx_test_package.h"

namespace qor::ooxml::docx {
namespace {

using fw::Json;

// A compact outline of IR blocks: kind, a few properties and children, with
// run text in quotes; formatting shown as *b*, _i_, `c`, ~s~ and <link>.
std::string outline(const Json& node) {
    const std::string& kind = node["kind"].asString();
    if (kind == "run") {
        std::string text = "\"" + node["text"].asString() + "\"";
        if (node["bold"] == Json(true)) text = "*" + text + "*";
        if (node["italic"] == Json(true)) text = "_" + text + "_";
        if (node["code"] == Json(true)) text = "`" + text + "`";
        if (node["strike"] == Json(true)) text = "~" + text + "~";
        if (node["link"].isString()) text += "<" + node["link"].asString() + ">";
        return text;
    }
    std::string out = kind;
    if (kind == "heading") out += std::to_string(node["level"].asInt());
    if (kind == "list" && node["ordered"] == Json(true)) out += "#";
    if (kind == "image") out += "(" + node["name"].asString() + (node["escapes"].isNull() ? "" : ",bytes") + ")";
    if (kind == "codeBlock") out += "(" + node["text"].asString() + ")";
    if (kind == "note") out += "(" + node["class"].asString() + ")";
    if (kind == "listItem" && node["escapes"]["md"]["task"].isString()) out += "(" + node["escapes"]["md"]["task"].asString() + ")";
    if (node["breakBefore"] == Json(true)) out += "^";
    if (const Json* children = node.find("children")) {
        out += "[";
        for (std::size_t i = 0; i < children->size(); ++i) out += (i ? " " : "") + outline(children->asArray()[i]);
        out += "]";
    }
    return out;
}

std::string outlineBody(const Json& document) {
    std::string out;
    for (const Json& block : document["children"].asArray()) out += (out.empty() ? "" : " ") + outline(block);
    return out;
}

std::string lossText(const std::vector<core::Loss>& losses) {
    std::string out;
    for (const core::Loss& loss : losses) out += (out.empty() ? "" : "; ") + loss.code + " " + loss.detail;
    return out;
}

const std::string kStyles =
    R"(<w:styles xmlns:w="w">)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="H7"><w:name w:val="heading 7"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Subtitle"><w:name w:val="Subtitle"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Code"><w:name w:val="Source Code"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="Strong"><w:name w:val="Strong"/><w:rPr><w:b/></w:rPr></w:style>)"
    R"(</w:styles>)";

const std::string kNumbering =
    R"(<w:numbering xmlns:w="w">)"
    R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl>)"
    R"(<w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>)"
    R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)"
    R"(</w:numbering>)";

std::string para(const std::string& text, const std::string& style = "") {
    return "<w:p>" + (style.empty() ? "" : R"(<w:pPr><w:pStyle w:val=")" + style + R"("/></w:pPr>)") +
           "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

std::string item(const std::string& text, int numId, int level) {
    return R"(<w:p><w:pPr><w:numPr><w:ilvl w:val=")" + std::to_string(level) + R"("/><w:numId w:val=")" +
           std::to_string(numId) + R"("/></w:numPr></w:pPr><w:r><w:t>)" + text + "</w:t></w:r></w:p>";
}

std::string picture(const std::string& name, const std::string& rId) {
    return R"(<w:r><w:drawing><wp:inline xmlns:wp="wp"><wp:extent cx="10" cy="10"/><wp:docPr id="1" name=")" + name +
           R"(" descr="alt"/><a:graphic xmlns:a="a"><a:graphicData uri="pic"><pic:pic xmlns:pic="p"><pic:blipFill>)"
           R"(<a:blip r:embed=")" + rId + R"("/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
}

std::string textBox(const std::string& text) {
    return R"(<w:r><w:drawing><wp:anchor xmlns:wp="wp"><wp:docPr id="2" name="Box"/><a:graphic xmlns:a="a">)"
           R"(<a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp xmlns:wps="s">)"
           R"(<wps:txbx><w:txbxContent>)" + para(text) + R"(</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>)";
}

core::Conversion convert(const std::string& body, std::vector<std::pair<std::string, std::string>> parts = {},
                         const std::string& rels = "", const Json& options = Json::object()) {
    auto entries = testing::docxEntries(body, std::move(parts), rels);
    auto package = std::make_shared<const Package>(packageFromEntries(std::move(entries)));
    return docxToIr(*readDocxPackage(package), options);
}

core::Conversion convertStyled(const std::string& body) {
    return convert(body, {{"word/styles.xml", kStyles}, {"word/numbering.xml", kNumbering}},
                   testing::rel("s", "styles", "styles.xml") + testing::rel("n", "numbering", "numbering.xml"));
}

TEST(DocxToIr, BlocksByStyle) {
    struct Case {
        std::string body;
        std::string outline;
        std::string losses;
    };
    const Case cases[] = {
        {para("Two", "Heading2") + para("Seven", "H7") + para("Three", "heading3"),
         R"(heading2["Two"] paragraph["Seven"] heading3["Three"])", ""},
        {para("a", "Quote") + para("b", "Quote") + "<w:tbl><w:tr><w:tc>" + para("c") + "</w:tc></w:tr></w:tbl>" +
             para("d", "IntenseQuote"),
         R"(blockquote[paragraph["a"] paragraph["b"]] table[row[cell[paragraph["c"]]]] blockquote[paragraph["d"]])", ""},
        {para("x = 1", "Code") + para("y", "Code"), "codeBlock(x = 1) codeBlock(y)", ""},
        {para("Sub", "Subtitle"), R"(paragraph["Sub"])", "heading/subtitle-degraded Subtitle"},
        {para("", "HorizontalRule") + para("", ""), "hr", ""},
    };
    for (const Case& c : cases) {
        auto result = convertStyled(c.body);
        EXPECT_EQ(outlineBody(result.ir), c.outline) << c.body;
        EXPECT_EQ(lossText(result.losses), c.losses) << c.body;
        EXPECT_TRUE(core::validate(result.ir).ok) << c.body;
    }
}

TEST(DocxToIr, Lists) {
    struct Case {
        std::string body;
        std::string outline;
        std::string losses;
    };
    const Case cases[] = {
        {item("a", 1, 0) + item("b", 1, 1) + item("c", 1, 0),
         R"(list#[listItem[paragraph["a"] list[listItem[paragraph["b"]]]] listItem[paragraph["c"]]])", ""},
        {item("a", 1, 0) + item("b", 2, 0), R"(list#[listItem[paragraph["a"]]] list[listItem[paragraph["b"]]])", ""},
        {item("a", 1, 0) + item("b", 2, 1), R"(list#[listItem[paragraph["a"] list[listItem[paragraph["b"]]]]])", ""},
        {item("a", 9, 0) + item("b", 9, 0), R"(list[listItem[paragraph["a"]] listItem[paragraph["b"]]])",
         "list/numbering-unresolved numId 9"},
        {item("plain", 0, 0), R"(paragraph["plain"])", ""},
        {item("\u2612 done", 2, 0) + item("\u2610 ", 2, 0),
         R"(list[listItem(checked)[paragraph["done"]] listItem(unchecked)[paragraph[]]])", ""},
        {item("a", 1, 2) + item("b", 1, 3),
         R"(list#[listItem[paragraph["a"] list#[listItem[paragraph["b"]]]]])", ""},
    };
    for (const Case& c : cases) {
        auto result = convertStyled(c.body);
        EXPECT_EQ(outlineBody(result.ir), c.outline) << c.body;
        EXPECT_EQ(lossText(result.losses), c.losses) << c.body;
    }
}

TEST(DocxToIr, RunsChangesAndLinks) {
    std::string body =
        R"(<w:p><w:r><w:rPr><w:b/><w:i w:val="off"/></w:rPr><w:t>bold</w:t></w:r>)"
        R"(<w:r><w:rPr><w:rStyle w:val="Strong"/></w:rPr><w:t>styled</w:t></w:r>)"
        R"(<w:r><w:rPr><w:rFonts w:ascii="Consolas"/></w:rPr><w:t>mono</w:t></w:r>)"
        R"(<w:ins><w:r><w:t>new</w:t></w:r></w:ins><w:del><w:r><w:delText>old</w:delText></w:r></w:del>)"
        R"(<w:commentRangeStart w:id="0"/><w:r><w:t>noted</w:t><w:commentReference w:id="0"/></w:r>)"
        R"(<w:hyperlink r:id="L1"><w:r><w:t>site</w:t></w:r></w:hyperlink>)"
        R"(<w:hyperlink w:anchor="here"><w:r><w:t>inside</w:t></w:r></w:hyperlink>)"
        R"(<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r></w:p>)";
    auto linked = convert(body, {{"word/styles.xml", kStyles}},
                          testing::rel("s", "styles", "styles.xml") +
                              testing::rel("L1", "hyperlink", "https://example.com/", "External"));
    EXPECT_EQ(outlineBody(linked.ir),
              R"(paragraph[*"bold"* *"styled"* `"mono"` "new" "noted" "site"<https://example.com/> "inside" "a b)" "\n" R"(c"])");
    EXPECT_EQ(lossText(linked.losses), "link/target-missing inside");

    // Every run of one relationship's target shares one copy of its text,
    // however long the address and however many the links.
    const std::string address = "https://example.com/" + std::string(100000, 'x');
    std::string links;
    for (int i = 0; i < 50; ++i) links += R"(<w:hyperlink r:id="L1"><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r></w:hyperlink>)";
    auto shared = convert("<w:p>" + links + "</w:p>", {}, testing::rel("L1", "hyperlink", address, "External"));
    std::set<const char*> copies;
    for (const Json& run : shared.ir["children"].asArray()[0]["children"].asArray()) {
        ASSERT_EQ(run["link"], Json(address));
        copies.insert(run["link"].asString().data());
    }
    EXPECT_EQ(copies.size(), 1u);
}

TEST(DocxToIr, PicturesAndTextBoxes) {
    std::string png = "\x89PNG\r\n\x1a\n";
    auto result = convert(para("before") + "<w:p>" + picture("Picture 1", "img") + picture("Picture 1", "img") +
                              picture("Picture 1", "gone") + "</w:p>",
                          {{"word/media/a.png", png}}, testing::rel("img", "image", "media/a.png"));
    EXPECT_EQ(outlineBody(result.ir),
              R"(paragraph["before"] paragraph[image(Picture 1,bytes) image(Picture 1 (2),bytes) image(Picture 1 (3))])");
    EXPECT_EQ(lossText(result.losses), "image/bytes-unavailable Picture 1 (3)");
    const Json& image = result.ir["children"].asArray()[1]["children"].asArray()[0];
    EXPECT_EQ(image["escapes"]["docx"]["contentType"], Json("image/png"));
    EXPECT_EQ(image["alt"], Json("alt"));

    auto boxes = convertStyled("<w:p>" + textBox("boxed") + "<w:r><w:t>host</w:t></w:r></w:p>" + para("after") +
                               R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)" +
                               textBox("listed") + "<w:r><w:t>item</w:t></w:r></w:p>" + item("second", 1, 0));
    EXPECT_EQ(outlineBody(boxes.ir),
              R"(paragraph["host"] paragraph["boxed"] paragraph["after"] )"
              R"(list#[listItem[paragraph["item"]] listItem[paragraph["second"]]] paragraph["listed"])");
}

// What a reader sees through character styles, list styles, line breaks,
// raised text, drawn rules and drop caps.
TEST(DocxToIr, FormattingAReaderSees) {
    const std::string styles =
        R"(<w:styles xmlns:w="w">)"
        R"(<w:style w:type="character" w:styleId="Strong"><w:rPr><w:b/></w:rPr></w:style>)"
        R"(<w:style w:type="character" w:styleId="StrongEm"><w:basedOn w:val="Strong"/><w:rPr><w:i/></w:rPr></w:style>)"
        R"(<w:style w:type="character" w:styleId="BoldAgain"><w:basedOn w:val="Strong"/><w:rPr><w:b/></w:rPr></w:style>)"
        R"(<w:style w:type="character" w:styleId="VerbatimChar"><w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas"/></w:rPr></w:style>)"
        R"(<w:style w:type="character" w:styleId="Sup"><w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="BoldPara"><w:rPr><w:b/></w:rPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="ListNumber2"><w:basedOn w:val="ListNumber"/><w:pPr><w:numPr><w:ilvl w:val="1"/></w:numPr></w:pPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="ListNumber"><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)"
        R"(</w:styles>)";
    auto run = [](const std::string& text, const std::string& props) {
        return "<w:r><w:rPr>" + props + "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
    };
    auto styled = [&](const std::string& text, const std::string& style, const std::string& props = "") {
        return run(text, R"(<w:rStyle w:val=")" + style + R"("/>)" + props);
    };
    const std::string sup = R"(<w:vertAlign w:val="superscript"/>)", sub = R"(<w:vertAlign w:val="subscript"/>)";
    struct Case {
        std::string body;
        std::string outline;
        std::string losses;
    };
    const Case cases[] = {
        // A run's own setting is absolute; along a style chain a toggle set
        // twice is off; a paragraph style's bold stays out.
        {"<w:p>" + styled("a", "Strong", R"(<w:b w:val="0"/>)") + styled("b", "StrongEm") + styled("c", "BoldAgain") +
             styled("d", "Strong", "<w:b/>") + styled("e", "VerbatimChar") +
             styled("f", "VerbatimChar", R"(<w:rFonts w:ascii="Arial"/>)") + "</w:p>" + para("g", "BoldPara"),
         R"(paragraph["a" _*"b"*_ "c" *"d"* `"e"` "f"] paragraph["g"])", ""},
        {"<w:p><w:r><w:t>m</w:t></w:r>" + run("2", sup) + "<w:r><w:t>H</w:t></w:r>" + run("2", sub) +
             run("(n+1)", sup) + styled("-3", "Sup") + run("st", sup) + run(" ", sub) + "</w:p>",
         R"(paragraph["m" "²" "H" "₂" "⁽ⁿ⁺¹⁾" "⁻³" "st" " "])", "inline/script-degraded superscript st"},
        {R"(<w:p><w:r><w:t>Name</w:t><w:br/><w:t>Street</w:t><w:br w:type="textWrapping"/><w:t>City</w:t>)"
         R"(<w:br w:type="column"/><w:t>Next</w:t></w:r></w:p>)",
         "paragraph[\"Name\nStreet\nCity Next\"]", ""},
        {para("a", "ListBullet") + para("c", "ListNumber") + para("b", "ListNumber2") +
             R"(<w:p><w:pPr><w:pStyle w:val="ListBullet"/><w:numPr><w:numId w:val="0"/></w:numPr></w:pPr><w:r><w:t>off</w:t></w:r></w:p>)",
         R"(list[listItem[paragraph["a"]]] list#[listItem[paragraph["c"] list[listItem[paragraph["b"]]]]] paragraph["off"])", ""},
        {R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:pict><v:rect xmlns:v="v" xmlns:o="o" o:hr="t" o:hrstd="t"/></w:pict></w:r></w:p>)"
         R"(<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6"/></w:pBdr></w:pPr></w:p>)"
         R"(<w:p><w:pPr><w:pBdr><w:top w:val="single"/><w:bottom w:val="single"/></w:pBdr></w:pPr></w:p>)"
         R"(<w:p><w:pPr><w:pBdr><w:bottom w:val="single"/></w:pBdr></w:pPr><w:r><w:t>underlined</w:t></w:r></w:p>)",
         R"(hr hr paragraph["underlined"])", ""},
        {R"(<w:p><w:pPr><w:framePr w:dropCap="drop" w:lines="3"/></w:pPr><w:r><w:t>D</w:t></w:r></w:p>)" + para("rop cap.") +
             R"(<w:p><w:pPr><w:framePr w:dropCap="margin"/></w:pPr><w:r><w:t>A</w:t></w:r></w:p><w:tbl/>)",
         R"(paragraph["D" "rop cap."] paragraph["A"])", ""},
    };
    for (const Case& c : cases) {
        auto result = convert(c.body, {{"word/styles.xml", styles}, {"word/numbering.xml", kNumbering}},
                              testing::rel("s", "styles", "styles.xml") + testing::rel("n", "numbering", "numbering.xml"));
        EXPECT_EQ(outlineBody(result.ir), c.outline) << c.body;
        EXPECT_EQ(lossText(result.losses), c.losses) << c.body;
        EXPECT_TRUE(core::validate(result.ir).ok) << c.body;
    }
    // With layout the raised text the characters cannot show keeps its script.
    auto layout = convert("<w:p>" + run("2", sup) + run("st", sup) + "</w:p>", {}, "",
                          Json::Object{{"include", Json::Array{"layout"}}});
    const Json::Array& runs = layout.ir["children"].asArray()[0]["children"].asArray();
    EXPECT_EQ(runs[0]["text"], Json("²"));
    EXPECT_TRUE(runs[0]["script"].isNull());
    EXPECT_EQ(runs[1]["script"], Json("super"));
    EXPECT_EQ(lossText(layout.losses), "");
}

TEST(DocxToIr, NotesOnlyWithLayout) {
    std::string body = R"(<w:p><w:r><w:t>text</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r>)"
                       R"(<w:r><w:footnoteReference w:id="7"/></w:r></w:p>)";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"word/footnotes.xml", R"(<w:footnotes xmlns:w="w"><w:footnote w:id="1">)" + para("note text") +
                                   "</w:footnote></w:footnotes>"}};
    std::string rels = testing::rel("f", "footnotes", "footnotes.xml");
    auto plain = convert(body, parts, rels);
    EXPECT_EQ(outlineBody(plain.ir), R"(paragraph["text"])");
    EXPECT_EQ(lossText(plain.losses), "note/dropped footnote 1");
    auto layout = convert(body, parts, rels, Json::Object{{"include", Json::Array{"layout"}}});
    EXPECT_EQ(outlineBody(layout.ir), R"(paragraph["text" note(footnote)[paragraph["note text"]]])");
    EXPECT_EQ(lossText(layout.losses), "note/unresolved footnote 7");
    EXPECT_TRUE(core::validate(layout.ir).ok);
}

TEST(DocxToIr, LayoutPageAndBreaks) {
    std::string body = para("one") + R"(<w:p><w:r><w:br w:type="page"/><w:t>two</w:t></w:r></w:p>)" +
                       R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t>three</w:t></w:r></w:p>)" +
                       R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="-720" w:bottom="1440" w:left="1440" w:gutter="360"/></w:sectPr>)";
    auto result = convert(body, {}, "", Json::Object{{"include", Json::Array{"layout"}}});
    EXPECT_EQ(outlineBody(result.ir), R"(paragraph["one"] paragraph^[" two"] paragraph["three"])");
    EXPECT_EQ(result.ir["children"].asArray()[2]["align"], Json("center"));
    EXPECT_EQ(result.ir["page"]["width"], Json(612));
    EXPECT_EQ(result.ir["page"]["orientation"], Json("portrait"));
    EXPECT_EQ(result.ir["page"]["margins"]["right"], Json(36));
    EXPECT_EQ(lossText(result.losses), "layout/margin-negative right; layout/gutter-dropped 18pt");
    EXPECT_TRUE(core::validate(result.ir).ok);
}

TEST(DocxToIr, TableOfContents) {
    std::string toc = R"(<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val="Table of Contents"/></w:docPartObj>)"
                      R"(</w:sdtPr><w:sdtContent>)" + para("Contents") + para("Intro   1") + "</w:sdtContent></w:sdt>";
    auto dropped = convert(toc + para("body"));
    EXPECT_EQ(outlineBody(dropped.ir), R"(paragraph["body"])");
    EXPECT_EQ(lossText(dropped.losses), "block/dropped toc");
    auto kept = convert(toc, {}, "", Json::Object{{"include", Json::Array{"toc"}}});
    EXPECT_EQ(outlineBody(kept.ir), R"(paragraph["Contents"] paragraph["Intro 1"])");
    for (const Json& bad : {Json(Json::Array{"toc", "toc"}), Json(Json::Array{"pages"}), Json("toc")})
        EXPECT_THROW(convert(para("x"), {}, "", Json::Object{{"include", bad}}), fw::Error);
}

// Content Word imports from another file is not converted: each chunk says
// so in the ledger, in the body and inside a table cell alike.
TEST(DocxToIr, ImportedChunksAreRecordedAsDropped) {
    std::string chunk = R"(<w:altChunk r:id="rIdChunk"/>)";
    auto result = convert(para("before") + chunk + R"(<w:tbl><w:tr><w:tc>)" + chunk + para("cell") +
                          "</w:tc></w:tr></w:tbl>" + para("after"));
    EXPECT_EQ(outlineBody(result.ir), R"(paragraph["before"] table[row[cell[paragraph["cell"]]]] paragraph["after"])");
    EXPECT_EQ(lossText(result.losses), "block/dropped altChunk; block/dropped altChunk");
}

// The main part's tree is dropped after reading; the elements the records
// keep are copies that stay valid, and the converter still finds text boxes
// in them.
TEST(DocxReader, KeepsCopiesOfRawElementsOnly) {
    std::string body =
        R"(<w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r><w:t>one</w:t></w:r><w:r><w:pict><v:shape xmlns:v="v">)"
        R"(<v:textbox><w:txbxContent>)" + para("in pict") + R"(</w:txbxContent></v:textbox></v:shape></w:pict></w:r>)"
        "</w:p>" + R"(<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/></w:tblPr><w:tr><w:tc>)" + para("cell") +
        "</w:tc></w:tr></w:tbl>" + "<w:p>" + textBox("drawn") + "</w:p>" + R"(<w:bookmarkStart w:id="1" w:name="b"/>)" +
        R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:docGrid w:linePitch="360"/></w:sectPr>)";
    auto package = std::make_shared<const Package>(packageFromEntries(testing::docxEntries(body)));
    auto model = readDocxPackage(package);
    for (const auto& tree : model->trees) EXPECT_NE(tree->root()->name(), "w:document");
    const Body& blocks = model->body;
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].pPr->extras.at(0)->name(), "w:pageBreakBefore");
    EXPECT_EQ(blocks[0].inlines[1].items[0].node->name(), "w:pict");
    EXPECT_EQ(blocks[0].inlines[0].items[0].node, nullptr);
    EXPECT_EQ(fw::xml::findChild(*blocks[1].tblPr, "w:tblStyle")->attr("w:val"), "Grid");
    EXPECT_EQ(blocks[2].inlines[0].items[0].drawing->source->name(), "w:drawing");
    EXPECT_EQ(blocks[3].raw->attr("w:name"), "b");
    EXPECT_EQ(model->sectPr->extras.at(0)->name(), "w:docGrid");
    auto result = docxToIr(std::move(*model));
    EXPECT_EQ(outlineBody(result.ir),
              R"(paragraph["one"] paragraph["in pict"] table[row[cell[paragraph["cell"]]]] paragraph["drawn"])");
}

// readDocx drops the main part's bytes from the package it opened; a picture
// whose relationship names the main part keeps a copy of its own.
TEST(DocxReader, MainPartBytesGoEvenWhenAPictureNamesThem) {
    auto entries = testing::docxEntries("<w:p>" + picture("Self", "self") + "</w:p>", {},
                                        testing::rel("self", "image", "document.xml"));
    Bytes mainPart = entries[2].second;
    auto model = readDocx(testing::zipOf(entries));
    EXPECT_EQ(model->package->part("/word/document.xml"), nullptr);
    EXPECT_EQ(*model->images.at("self").data, mainPart);
    const Drawing& drawing = *model->body.at(0).inlines.at(0).items.at(0).drawing;
    EXPECT_EQ(*drawing.image->data, mainPart);
    Json ir = docxToIr(std::move(*model)).ir;
    const Json& image = ir["children"].asArray().at(0)["children"].asArray().at(0);
    EXPECT_EQ(image["escapes"]["docx"]["bytes"].asBinary(), mainPart);
}

// Each body child goes through markup compatibility as it is streamed; a
// body that only markup compatibility brings to its place is read whole.
TEST(DocxReader, BodyChildrenSeeMarkupCompatibility) {
    std::string alternate = R"(<mc:AlternateContent><mc:Choice Requires="w14">)" + para("choice") +
                            "</mc:Choice><mc:Fallback>" + para("fallback") + para("second") +
                            "</mc:Fallback></mc:AlternateContent>";
    auto streamed = convert(para("first") + alternate + R"(<w14:extra xmlns:w14="x">)" + para("dropped") + "</w14:extra>");
    EXPECT_EQ(outlineBody(streamed.ir), R"(paragraph["first"] paragraph["fallback"] paragraph["second"])");

    auto entries = testing::docxEntries("");
    entries[2].second = testing::bytesOf("<w:document " + testing::kWordNamespaces + "><mc:AlternateContent><mc:Fallback>"
                                         "<w:body>" + para("lifted") + "</w:body></mc:Fallback></mc:AlternateContent>"
                                         "</w:document>");
    auto lifted = docxToIr(*readDocxPackage(std::make_shared<const Package>(packageFromEntries(std::move(entries)))));
    EXPECT_EQ(outlineBody(lifted.ir), R"(paragraph["lifted"])");
}

TEST(DocxReader, PartsInOtherEncodings) {
    auto mainPart = [](const std::string& encoding, const std::string& word) {
        return testing::bytesOf("<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><w:document " +
                                testing::kWordNamespaces + "><w:body>" + para(word) + "</w:body></w:document>");
    };
    auto entries = testing::docxEntries("");
    entries[2].second = mainPart("ISO-8859-1", "gr\xFCn");
    EXPECT_EQ(outlineBody(docxToIr(*readDocxPackage(std::make_shared<const Package>(packageFromEntries(entries)))).ir),
              "paragraph[\"gr\xC3\xBCn\"]");
    // The same part in UTF-16, as some producers write it.
    const Bytes utf8 = mainPart("UTF-16", "gr\xC3\xBCn");
    Bytes utf16 = {0xFF, 0xFE};
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char16_t unit = utf8[i];
        if (utf8[i] == 0xC3) unit = static_cast<char16_t>(0xC0 | (utf8[++i] & 0x3F));
        utf16.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        utf16.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    entries[2].second = utf16;
    EXPECT_EQ(outlineBody(docxToIr(*readDocxPackage(std::make_shared<const Package>(packageFromEntries(entries)))).ir),
              "paragraph[\"gr\xC3\xBCn\"]");
}

// Some generators bind WordprocessingML to ns0: or make it the default
// namespace; the document reads the same.
TEST(DocxReader, AnyPrefixForTheWordNamespace) {
    const std::string word = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    const std::string parts[] = {
        "<ns0:document xmlns:ns0=\"" + word + "\"><ns0:body><ns0:p><ns0:r><ns0:rPr><ns0:b ns0:val=\"1\"/></ns0:rPr>"
        "<ns0:t>Title</ns0:t></ns0:r></ns0:p></ns0:body></ns0:document>",
        "<document xmlns=\"" + word + "\" xmlns:w=\"" + word + "\"><body><p><r><rPr><b w:val=\"1\"/></rPr>"
        "<t>Title</t></r></p></body></document>",
    };
    for (const std::string& part : parts) {
        auto entries = testing::docxEntries("");
        entries[2].second = testing::bytesOf(part);
        EXPECT_EQ(outlineBody(docxToIr(*readDocxPackage(std::make_shared<const Package>(packageFromEntries(entries)))).ir),
                  "paragraph[*\"Title\"*]")
            << part;
    }
}

TEST(DocxReader, Faults) {
    auto code = [](std::vector<std::pair<std::string, Bytes>> entries) -> std::string {
        try {
            readDocxPackage(std::make_shared<const Package>(packageFromEntries(std::move(entries))));
        } catch (const OoxmlError& e) {
            return e.code() + ": " + e.what();
        }
        return "";
    };
    auto entries = testing::docxEntries("");
    entries[2].second = testing::bytesOf("<w:document xmlns:w=\"w\"><w:body>");
    EXPECT_EQ(code(entries), "docx/invalid-xml: docx: failed to parse document XML");
    entries[2].second = testing::bytesOf("<w:document xmlns:w=\"w\"/>");
    EXPECT_EQ(code(entries), "docx/missing-body: docx: no <w:body> in document");
    entries.erase(entries.begin() + 2);
    EXPECT_EQ(code(entries), "docx/missing-document-part: docx: missing part /word/document.xml");
    entries[1].second = testing::bytesOf("<Relationships/>");
    EXPECT_EQ(code(entries), "docx/missing-officeDocument-rel: docx: no officeDocument relationship");
    EXPECT_EQ(code(testing::docxEntries("", {{"word/styles.xml", "<w:other xmlns:w=\"w\"/>"}},
                                        testing::rel("s", "styles", "styles.xml"))),
              "docx/styles-bad-root: docx styles: expected <w:styles>, got <w:other>");
    EXPECT_TRUE(code(testing::docxEntries("", {{"word/header1.xml", "<w:hdr"}}, testing::rel("h", "header", "header1.xml")))
                    .starts_with("docx/invalid-part-xml: docx: failed to parse a part's XML (XML: "));
}

}  // namespace
}  // namespace qor::ooxml::docx
