/*
 * Converts small presentations, put together in memory from XML strings, and compares the Markdown
 * and the list of losses. The string helpers nest: text boxes and notes go into a page, pages go
 * into odp(), and convert() takes the package through readOdp, odpToIr and the Markdown writer.
 * Losses are compared as an ordered list, so their order is part of what is tested.
 */
#include <gtest/gtest.h>

#include "core/md_writer.h"
#include "odf/odf_errors.h"
#include "odf/odp_reader.h"
#include "odf/odp_to_ir.h"
#include "odf/tests/odt_test_package.h"

namespace qor::odf {
namespace {

using namespace testing;
using fw::Json;

// `content` is inserted as markup, not escaped, so callers pass whole paragraphs and lists.
std::string textBox(const std::string& presentationClass, const std::string& content) {
    return "<draw:frame presentation:class=\"" + presentationClass + "\"><draw:text-box>" + content +
           "</draw:text-box></draw:frame>";
}
std::string page(const std::string& content) { return "<draw:page draw:name=\"p\">" + content + "</draw:page>"; }
// Has to be placed inside a page. The thumbnail stands before the text box, as a shape without
// text that must leave no trace.
std::string notes(const std::string& text) {
    return "<presentation:notes><draw:page-thumbnail/>" + textBox("notes", "<text:p>" + text + "</text:p>") +
           "</presentation:notes>";
}

Bytes odp(const std::string& pages) {
    return odfOfKind(kPresentationType, "<office:presentation>" + pages + "</office:presentation>");
}

struct Converted {
    std::string markdown;
    std::vector<std::string> losses;
};

Converted convert(const std::string& pages, bool includeNotes = false) {
    core::Conversion conversion = odpToIr(*readOdp(odp(pages)), {.includeNotes = includeNotes});
    // Front matter is switched off so that the expected strings hold the slides' text only.
    Converted out{core::irToMd(conversion.ir, Json::Object{{"sourceFormat", "odp"}}, Json::Object{{"frontMatter", "none"}})
                      .markdown,
                  {}};
    // A loss without a detail keeps the blank after its code, hence expected strings such as
    // "slides/untitled ".
    for (const core::Loss& loss : conversion.losses) out.losses.push_back(loss.code + " " + loss.detail);
    return out;
}

TEST(OdpToIr, TitlesBodiesAndFrames) {
    // The first title box becomes the heading. Its paragraphs are joined by one blank, which with
    // the two leading blanks of "  continued " makes three, and the end is trimmed. The second
    // title box is ordinary text. List items and the line break add no separator, so a, b and c
    // come out as "abc".
    const std::string slide = page(
        textBox("title", "<text:p>The <text:span>title</text:span></text:p><text:p>  continued </text:p>") +
        textBox("outline", "<text:p>First</text:p><text:p/><text:list><text:list-item><text:p>a</text:p></text:list-item>"
                           "<text:list-item><text:p>b<text:line-break/>c</text:p></text:list-item></text:list>") +
        textBox("subtitle", "<text:p>Sub</text:p>") + textBox("title", "<text:p>Second title</text:p>") +
        R"(<draw:frame><draw:image xlink:href="Pictures/a.png"/></draw:frame>)"
        R"(<draw:frame><draw:object xlink:href="./Object 1"/><draw:image xlink:href="./ObjectReplacements/Object 1"/></draw:frame>)"
        R"(<draw:frame><table:table><table:table-row><table:table-cell><text:p>cell</text:p></table:table-cell></table:table-row></table:table><draw:image xlink:href="Pictures/TablePreview1.svm"/></draw:frame>)"
        R"(<draw:g><draw:frame><draw:text-box><text:p>grouped</text:p></draw:text-box></draw:frame></draw:g>)"
        R"(<draw:custom-shape><text:p>shape</text:p></draw:custom-shape><draw:frame/>)");
    Converted converted = convert(slide);
    EXPECT_EQ(converted.markdown, "## The title   continued\n\nFirst\n\nabc\n\nSub\n\nSecond title\n");
    // An object that carries a replacement image is one loss, not two. The table with its preview
    // image, the group, the custom shape and the empty frame give neither text nor loss.
    EXPECT_EQ(converted.losses, (std::vector<std::string>{"slides/media-dropped image", "slides/media-dropped object"}));
}

TEST(OdpToIr, UntitledSlidesAndNotes) {
    // A title of blanks counts as untitled. The second slide has notes without text, which are not
    // reported as omitted, so three slides give three untitled losses but only one for notes.
    const std::string slides = page(textBox("title", "<text:p> </text:p>") + textBox("outline", "<text:p>Body</text:p>") +
                                    notes("Say hello")) +
                               page(notes("")) + page("");
    Converted without = convert(slides);
    EXPECT_EQ(without.markdown, "Body\n");
    EXPECT_EQ(without.losses, (std::vector<std::string>{"slides/untitled ", "slides/notes-omitted ", "slides/untitled ",
                                                        "slides/untitled "}));
    Converted with = convert(slides, true);
    EXPECT_EQ(with.markdown, "Body\n\n> Say hello\n");
    EXPECT_EQ(with.losses, (std::vector<std::string>{"slides/untitled ", "slides/untitled ", "slides/untitled "}));
    // No slides: nothing at all.
    Converted none = convert("");
    EXPECT_EQ(none.markdown, "");
    EXPECT_TRUE(none.losses.empty());
    EXPECT_TRUE(readOdp(odfOfKind(kPresentationType, "<office:text/>"))->slides.empty());
}

TEST(OdpToIr, HostileShapesEndCleanly) {
    // A hundred thousand empty slides.
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "<draw:page/>";
    Converted empty = convert(many);
    EXPECT_EQ(empty.markdown, "");
    EXPECT_EQ(empty.losses.size(), 100000u);
    // Frames nested a hundred thousand deep inside a text box.
    std::string nested;
    // The depth is chosen to overflow the stack of code that recurses once per level. The text at
    // the bottom must still arrive as a normal paragraph.
    for (int i = 0; i < 100000; ++i) nested += "<draw:frame><draw:text-box>";
    nested += "<text:p>deep</text:p>";
    for (int i = 0; i < 100000; ++i) nested += "</draw:text-box></draw:frame>";
    Converted deep = convert(page(textBox("title", "<text:p>T</text:p>") + nested));
    EXPECT_EQ(deep.markdown, "## T\n\ndeep\n");
}

TEST(OdpToIr, OptionsAndWrongDocuments) {
    // A missing option means false, and a value of another type throws instead of being converted.
    EXPECT_TRUE(OdpConvertOptions::fromJson(Json::Object{{"includeNotes", true}}).includeNotes);
    EXPECT_FALSE(OdpConvertOptions::fromJson(Json::object()).includeNotes);
    EXPECT_THROW(OdpConvertOptions::fromJson(Json::Object{{"includeNotes", "yes"}}), fw::Error);
    try {
        readOdp(odfOfKind(kSpreadsheetType, "<office:spreadsheet/>"));
        // Reached only if the reader accepts the wrong mimetype; an exception of another type is
        // not caught here and fails the test too.
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_EQ(error.code(), "odf/parse-error/odp");
        EXPECT_STREQ(error.what(), "odp: unexpected mimetype \"application/vnd.oasis.opendocument.spreadsheet\"");
    }
}

}  // namespace
}  // namespace qor::odf
