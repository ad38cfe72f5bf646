// The PPTX reader and converter on small decks built in memory: titles and
// text in shape order, pictures by content, groups, notes, skipped slides,
// pictures outside the package, limits and errors, and the losses in order.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ooxml/ooxml_errors.h"
#include "ooxml/pptx_reader.h"
#include "ooxml/pptx_to_ir.h"
#include "ooxml/tests/docx_test_package.h"

namespace qor::ooxml::pptx {
namespace {

using fw::Json;
using testing::bytesOf;
using testing::rel;
using testing::relsOf;

// Goes into the start tag of the root elements built here, after a space that the caller writes.
const std::string kNs = R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
                        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// The text goes in unescaped, so callers pass text that is already valid XML.
std::string paragraph(const std::string& text) { return "<a:p><a:r><a:t>" + text + "</a:t></a:r></a:p>"; }

// A "p:sp" with the given paragraphs, a placeholder when `placeholder` names one.
std::string shape(const std::string& paragraphs, const std::string& placeholder = "") {
    // Without a "p:ph" element the shape is a plain text box and cannot serve as the slide's
    // title.
    return R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/><p:cNvSpPr/><p:nvPr>)" +
           (placeholder.empty() ? "" : "<p:ph type=\"" + placeholder + "\"/>") +
           "</p:nvPr></p:nvSpPr><p:txBody><a:bodyPr/>" + paragraphs + "</p:txBody></p:sp>";
}

std::string picture(const std::string& name, const std::string& blip, const std::string& descr = "") {
    // `blip` is the whole attribute as raw text, which lets a test choose between r:embed and
    // r:link and name the relationship.
    return R"(<p:pic><p:nvPicPr><p:cNvPr id="3" name=")" + name + "\" descr=\"" + descr +
           R"("/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip )" + blip + "/></p:blipFill></p:pic>";
}

std::string frame(const std::string& uri, const std::string& content) {
    // The URI tells what kind of frame it is: table and chart have their own names in the losses,
    // and another URI is reported as graphicFrame.
    return R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Frame"/><p:cNvGraphicFramePr/><p:nvPr/>)"
           R"(</p:nvGraphicFramePr><a:graphic><a:graphicData uri=")" +
           uri + "\">" + content + "</a:graphicData></a:graphic></p:graphicFrame>";
}

// The text "cell" appears in none of the expected blocks; the table shows up as a loss instead.
const std::string kTable = frame("http://schemas.openxmlformats.org/drawingml/2006/table",
                                 "<a:tbl><a:tr><a:tc><a:txBody>" + paragraph("cell") + "</a:txBody></a:tc></a:tr></a:tbl>");
// The chart names relationship rIdC, which the slide that uses it has to supply.
const std::string kChart = frame("http://schemas.openxmlformats.org/drawingml/2006/chart",
                                 R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rIdC"/>)");
const std::string kChartPart = R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
                               R"(<c:chart/></c:chartSpace>)";

// The start of a PNG file and a few bytes more. That is enough where the type is told from the
// first bytes and the picture is never decoded.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
const Bytes kBmp = {'B', 'M', 0, 0, 0, 0, 1, 2};

struct SlideSpec {
    std::string tree;                  // inner XML of "p:spTree"
    std::string rels;                  // the slide's relationships
    std::optional<std::string> notes;  // body text of its notes slide
};

// A presentation of slides, plus further parts and list entries.
struct Deck {
    std::vector<SlideSpec> slides;
    // Added under the full entry names given here, after the generated ones.
    std::vector<std::pair<std::string, Bytes>> parts;
    // Placed after the deck's own slides in the list, so the first extra entry has position
    // slides.size() + 1.
    std::string extraIds;   // further "p:sldId" entries
    std::string extraRels;  // further presentation relationships
    std::string theme = R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"/>)";

    // Builds the chain a reader follows: the package's relationships lead to the presentation,
    // which leads to the master with its theme and to the slides, which lead to their notes. The
    // presentation is added after its slides, so reading cannot depend on the order of the entries
    // beyond the content types, which come first.
    std::vector<std::pair<std::string, Bytes>> entries() const {
        std::vector<std::pair<std::string, Bytes>> out = {
            {"[Content_Types].xml", bytesOf(testing::kContentTypes)},
            {"_rels/.rels", bytesOf(relsOf(rel("rId1", "officeDocument", "ppt/presentation.xml")))},
            {"ppt/slideMasters/slideMaster1.xml", bytesOf("<p:sldMaster " + kNs + "/>")},
            {"ppt/slideMasters/_rels/slideMaster1.xml.rels", bytesOf(relsOf(rel("rIdT", "theme", "../theme/theme1.xml")))},
            {"ppt/theme/theme1.xml", bytesOf(theme)},
        };
        // The ids are fixed so that tests can refer to them: rIdM is the master, rIdS1 the first
        // slide, and rIdN a slide's notes.
        std::string ids, rels = rel("rIdM", "slideMaster", "slideMasters/slideMaster1.xml");
        for (std::size_t i = 0; i < slides.size(); ++i) {
            std::string n = std::to_string(i + 1);
            // Slide ids start at 256, the lowest value the format permits. For i = 0 this gives id
            // 256, relationship rIdS1 and part slide1.xml.
            ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rIdS" + n + "\"/>";
            rels += rel("rIdS" + n, "slide", "slides/slide" + n + ".xml");
            // A copy, because the method is const and the notes relationship may have to be added.
            // A slide with `notes` set must not use rIdN in its own `rels`.
            std::string slideRels = slides[i].rels;
            out.emplace_back("ppt/slides/slide" + n + ".xml",
                             bytesOf("<p:sld " + kNs + "><p:cSld><p:spTree>" + slides[i].tree +
                                     "</p:spTree></p:cSld></p:sld>"));
            if (slides[i].notes) {
                slideRels += rel("rIdN", "notesSlide", "../notesSlides/notesSlide" + n + ".xml");
                // The notes slide also has a slide image placeholder with text of its own, placed
                // before the body. That text must not turn up in the quotes, so the reader has to
                // pick the body placeholder and not just the first shape.
                out.emplace_back("ppt/notesSlides/notesSlide" + n + ".xml",
                                 bytesOf("<p:notes " + kNs + "><p:cSld><p:spTree>" + shape(paragraph("slide image"), "sldImg") +
                                         shape(*slides[i].notes, "body") + "</p:spTree></p:cSld></p:notes>"));
            }
            // Written for a slide without relationships too; the part is then an empty list.
            out.emplace_back("ppt/slides/_rels/slide" + n + ".xml.rels", bytesOf(relsOf(slideRels)));
        }
        out.emplace_back("ppt/presentation.xml",
                         bytesOf("<p:presentation " + kNs +
                                 R"(><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rIdM"/></p:sldMasterIdLst>)"
                                 "<p:sldIdLst>" + ids + extraIds +
                                 R"(</p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/></p:presentation>)"));
        out.emplace_back("ppt/_rels/presentation.xml.rels", bytesOf(relsOf(rels + extraRels)));
        for (const auto& part : parts) out.push_back(part);
        return out;
    }

    // Groups are typed unless the caller passes options: read({}) or read({.maxSlides = 1}) starts
    // from the defaults of ReadOptions instead. The archive limits are passed on separately,
    // because they apply while the package is built, before the reader sees it.
    std::unique_ptr<PptxModel> read(const ReadOptions& options = {.typedGroups = true}) const {
        return readPptxPackage(std::make_shared<const Package>(packageFromEntries(entries(), options.archive)), options);
    }
};

// The blocks of a conversion as short texts: "h2 Title", "p text",
// "image name|alt|bytes", "quote text".
std::vector<std::string> blocksOf(const core::Conversion& conversion) {
    // The last piece of an image is the content type noted in its pptx escapes, or "none" when the
    // block has no escapes, as with a picture whose bytes could not be read.
    std::vector<std::string> out;
    for (const Json& block : conversion.ir["children"].asArray()) {
        const std::string& kind = block["kind"].asString();
        // Takes the first child alone, so an expected text such as "p Deep 7" also shows that the
        // runs of a paragraph were joined into one text node.
        auto firstText = [](const Json& node) { return node["children"].asArray().at(0)["text"].asString(); };
        // The prefix is fixed text; the heading's own level is not read.
        if (kind == "heading") out.push_back("h2 " + firstText(block));
        else if (kind == "paragraph") out.push_back("p " + firstText(block));
        else if (kind == "blockquote") out.push_back("quote " + firstText(block["children"].asArray().at(0)));
        else if (kind == "image")
            out.push_back("image " + block["name"].asString() + "|" + block["alt"].asString() + "|" +
                          (block["escapes"].isNull() ? "none" : block["escapes"]["pptx"]["contentType"].asString()));
        else out.push_back(kind);
    }
    return out;
}

core::Conversion convert(const Deck& deck, bool notes = false) {
    // The model is a temporary that lives until pptxToIr has returned, so the conversion must not
    // point into it.
    return pptxToIr(*deck.read(), Json::Object{{"includeNotes", notes}});
}

using Losses = std::vector<core::Loss>;

TEST(Pptx, TitleAndTextInShapeOrder) {
    Deck deck;
    // On the first slide the title is taken out of its place and put first, and its line break
    // becomes a space. The later ctrTitle shape is then ordinary text, since the slide already has
    // a title.
    deck.slides = {
        // The title placeholder stands after the body; its two lines join.
        {shape(paragraph("First") + "<a:p/>" + paragraph("  ") +
               R"(<a:p><a:pPr lvl="2"/><a:r><a:rPr b="1"/><a:t>Deep </a:t></a:r><a:fld id="f" type="slidenum"><a:t>7</a:t></a:fld></a:p>)") +
         shape(R"(<a:p><a:r><a:t>Two</a:t></a:r><a:br/><a:r><a:t>lines</a:t></a:r></a:p>)", "title") +
         shape(paragraph("Second title is text"), "ctrTitle")},
        // A title of white space only, then no title at all.
        {shape(paragraph(" \t "), "ctrTitle") + shape(paragraph("Body"), "body")},
        {shape(paragraph("No placeholder"))},
    };
    core::Conversion result = convert(deck);
    // The empty paragraph is dropped, but the one with two spaces is kept and prints as "p" and
    // three spaces. "Deep " and the field text "7" join to "Deep 7". The title of white space
    // leaves neither a heading nor a paragraph.
    EXPECT_EQ(blocksOf(result), (std::vector<std::string>{"h2 Two lines", "p First", "p   ", "p Deep 7",
                                                          "p Second title is text", "p Body", "p No placeholder"}));
    // The second slide counts as untitled although it has a title placeholder, because that holds
    // no visible text.
    EXPECT_EQ(result.losses, (Losses{{"slides/untitled", ""}, {"slides/untitled", ""}}));
}

TEST(Pptx, PicturesByContentAndFramesDropped) {
    Deck deck;
    // Both slides use the same relationships. The first two lead to different parts with equal
    // bytes, and rIdX to PNG bytes under an extension that says nothing of the type.
    const std::string media = rel("rIdP", "image", "../media/a.png") + rel("rIdQ", "image", "../media/copy.png") +
                              rel("rIdB", "image", "../media/b.bmp") + rel("rIdX", "image", "../media/x.dat");
    deck.slides = {
        {shape(paragraph("Pictures"), "title") + picture("Logo", R"(r:embed="rIdP")", "Red") + kTable + kChart +
             frame("http://schemas.openxmlformats.org/drawingml/2006/diagram", "") +
             picture("Bitmap", R"(r:embed="rIdB")") + picture("Sniffed", R"(r:embed="rIdX")"),
         media + rel("rIdC", "chart", "../charts/chart1.xml")},
        // The same bytes again, from another part and from the same one.
        {picture("Logo", R"(r:embed="rIdQ")") + picture("Logo", R"(r:embed="rIdP")"), media},
    };
    deck.parts = {{"ppt/media/a.png", kPng},
                  {"ppt/media/copy.png", kPng},
                  {"ppt/media/b.bmp", kBmp},
                  {"ppt/media/x.dat", kPng},
                  {"ppt/charts/chart1.xml", bytesOf(kChartPart)}};
    core::Conversion result = convert(deck);
    // Names are given by content in the order of first use. The PNG bytes come first and become
    // image1.png; the bitmap is the second content and becomes image2.bin, keeping its type
    // image/bmp. x.dat holds the PNG bytes again, so it is image1.png too, as are both pictures of
    // the second slide.
    EXPECT_EQ(blocksOf(result), (std::vector<std::string>{"h2 Pictures", "image image1.png|Red|image/png",
                                                          "image image2.bin||image/bmp",
                                                          "image image1.png||image/png", "image image1.png||image/png",
                                                          "image image1.png||image/png"}));
    // The chart's part is present and its relationship is valid, yet a chart is still dropped. The
    // three frames are reported in shape order.
    EXPECT_EQ(result.losses, (Losses{{"slides/media-dropped", "table"},
                                     {"slides/media-dropped", "chart"},
                                     {"slides/media-dropped", "graphicFrame"},
                                     {"slides/untitled", ""}}));
}

TEST(Pptx, PicturesWithoutBytesAreLosses) {
    Deck deck;
    // Linked, missing, of another type, external, and climbing out of the
    // package towards a part that exists under the clamped path.
    deck.slides = {{picture("Linked", R"(r:link="rIdL")") + picture("Missing", R"(r:embed="rIdM")") +
                        picture("Other", R"(r:embed="rIdO")") + picture("External", R"(r:embed="rIdE")") +
                        picture("", R"(r:embed="rIdU")") + picture("Absent", R"(r:embed="rIdNone")"),
                    rel("rIdL", "image", "https://example.com/a.png", "External") +
                        rel("rIdM", "image", "../media/none.png") + rel("rIdO", "hyperlink", "../media/a.png") +
                        rel("rIdE", "image", "file:///etc/passwd", "External") +
                        rel("rIdU", "image", "../../../../ppt/media/a.png")}};
    // From /ppt/slides/slide1.xml, "../../../../ppt/media/a.png" goes two steps above the root.
    // Clamped, it would name this very part, so the picture has to be refused for leaving the
    // package and not for a missing part. The hyperlink relationship rIdO also leads here and is
    // refused for its type.
    deck.parts = {{"ppt/media/a.png", kPng}};
    core::Conversion result = convert(deck);
    // A picture without bytes keeps its block, so its place on the slide is not lost. An empty
    // name becomes "image", both in the block and in its loss.
    EXPECT_EQ(blocksOf(result),
              (std::vector<std::string>{"image Linked||none", "image Missing||none", "image Other||none",
                                        "image External||none", "image image||none", "image Absent||none"}));
    // One loss for each picture in shape order, then the missing title.
    EXPECT_EQ(result.losses, (Losses{{"image/bytes-unavailable", "Linked"},
                                     {"image/bytes-unavailable", "Missing"},
                                     {"image/bytes-unavailable", "Other"},
                                     {"image/bytes-unavailable", "External"},
                                     {"image/bytes-unavailable", "image"},
                                     {"image/bytes-unavailable", "Absent"},
                                     {"slides/untitled", ""}}));
}

TEST(Pptx, GroupsOnlyWhenTyped) {
    Deck deck;
    // The outer group holds a text box and an inner group, which holds the table; the inner one
    // has no properties of its own and is still read.
    deck.slides = {{shape(paragraph("Title"), "title") +
                    R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="5" name="Group"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)" +
                    shape(paragraph("Inside")) + "<p:grpSp>" + kTable + "</p:grpSp></p:grpSp>" + shape(paragraph("After"))}};
    core::Conversion typed = convert(deck);
    // The group's text stands where the group does, between its neighbours, and the loss below
    // shows that the walk goes on into the inner group.
    EXPECT_EQ(blocksOf(typed), (std::vector<std::string>{"h2 Title", "p Inside", "p After"}));
    EXPECT_EQ(typed.losses, (Losses{{"slides/media-dropped", "table"}}));
    // Empty options leave groups untyped. The whole group is then passed over, and its table is
    // not reported as a loss either.
    core::Conversion untyped = pptxToIr(*deck.read({}), Json::object());
    EXPECT_EQ(blocksOf(untyped), (std::vector<std::string>{"h2 Title", "p After"}));
    EXPECT_TRUE(untyped.losses.empty());
}

TEST(Pptx, NotesOnAndOff) {
    Deck deck;
    // The empty paragraph between the two notes is dropped, and the rest becomes a single quote
    // with a newline. The second slide's notes are blank. The third slide leaves `notes` unset and
    // writes rIdN itself, so the id is not given twice.
    deck.slides = {{shape(paragraph("One"), "title"), "", paragraph("Say hello") + "<a:p/>" + paragraph("Then go")},
                   {shape(paragraph("Two"), "title"), "", paragraph(" ")},
                   // Slide 1's notes claimed again: not repeated.
                   {shape(paragraph("Three"), "title"), rel("rIdN", "notesSlide", "../notesSlides/notesSlide1.xml")}};
    core::Conversion on = convert(deck, true);
    EXPECT_EQ(blocksOf(on), (std::vector<std::string>{"h2 One", "quote Say hello\nThen go", "h2 Two", "h2 Three"}));
    EXPECT_TRUE(on.losses.empty());
    core::Conversion off = convert(deck, false);
    EXPECT_EQ(blocksOf(off), (std::vector<std::string>{"h2 One", "h2 Two", "h2 Three"}));
    // One entry for three slides: blank notes omit nothing, and notes already claimed by slide 1
    // are not counted again for slide 3.
    EXPECT_EQ(off.losses, (Losses{{"slides/notes-omitted", ""}}));
    // Notes slides count as read.
    std::vector<std::string> unmodelled;
    // The model is kept in a variable because the loop runs over one of its members; looping over
    // a member of deck.read() directly could leave the loop with a destroyed model.
    const auto model = deck.read();
    for (const UnmodelledPart& part : model->unmodelledParts) unmodelled.push_back(part.partName);
    // The list must be empty even though this deck has two notes slides and they are not converted
    // here.
    EXPECT_EQ(unmodelled, std::vector<std::string>{});
}

TEST(Pptx, MissingAndRepeatedSlidesAreSkippedInPlace) {
    Deck deck;
    // The two slides take positions 1 and 2. The entries added below come after them in the list
    // and take positions 3 to 7.
    deck.slides = {{shape(paragraph("A"), "title")}, {shape(paragraph("B"), "title")}};
    // Before slide 2: an entry without relationship, one whose part is
    // missing, one whose target climbs out, one listing slide 1 again.
    deck.extraIds = R"(<p:sldId id="300" r:id="rIdGone"/><p:sldId id="301" r:id="rIdX"/>)"
                    R"(<p:sldId id="302" r:id="rIdUp"/><p:sldId id="303" r:id="rIdS1"/><p:sldId id="304"/>)";
    // No slide9.xml exists. The target of rIdUp starts in /ppt and goes two steps above the root;
    // clamped, it would reach slide2.xml, so it must be refused for leaving the package.
    deck.extraRels = rel("rIdX", "slide", "slides/slide9.xml") + rel("rIdUp", "slide", "../../../ppt/slides/slide2.xml");
    core::Conversion result = convert(deck);
    EXPECT_EQ(blocksOf(result), (std::vector<std::string>{"h2 A", "h2 B"}));
    // The numbers are positions in the presentation's list, with skipped entries counted. A
    // repeated slide is named by its part, and an entry without r:id has no id to name.
    EXPECT_EQ(result.losses, (Losses{{"slides/skipped", "slide 3: no relationship rIdGone"},
                                     {"slides/skipped", "slide 4: no part for relationship rIdX"},
                                     {"slides/skipped", "slide 5: no part for relationship rIdUp"},
                                     {"slides/skipped", "slide 6: /ppt/slides/slide1.xml listed twice"},
                                     {"slides/skipped", "slide 7: no relationship"}}));
}

TEST(Pptx, PrefixedAndDefaultNamespacesRead) {
    Deck deck;
    // An empty slide is enough to get the relationship and the list entry for slide1.xml; its
    // content is replaced below.
    deck.slides = {{}};
    deck.parts = {};
    auto entries = deck.entries();
    for (auto& [name, data] : entries)
        if (name == "ppt/slides/slide1.xml")
            data = bytesOf(R"(<sld xmlns="http://schemas.openxmlformats.org/presentationml/2006/main" )"
                           R"(xmlns:x="http://schemas.openxmlformats.org/drawingml/2006/main"><cSld><spTree><sp><nvSpPr>)"
                           R"(<cNvPr id="2" name="T"/><cNvSpPr/><nvPr><ph type="title"/></nvPr></nvSpPr><txBody>)"
                           R"(<x:p><x:r><x:t>Default namespace</x:t></x:r></x:p></txBody></sp></spTree></cSld></sld>)");
    auto model = readPptxPackage(std::make_shared<const Package>(packageFromEntries(entries)));
    // The title is found without any p or a prefix, so elements are matched by their namespace and
    // not by the prefix written.
    EXPECT_EQ(blocksOf(pptxToIr(*model, Json::object())), std::vector<std::string>{"h2 Default namespace"});
}

TEST(Pptx, ErrorsNameTheirCause) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::pair<std::string, Bytes>>&)> edit;
        std::string code;
        // Left empty when just the code is to be compared.
        std::string message;
    };
    // The returned function runs later, so it holds copies of both strings. It changes an entry
    // that exists; with an unknown name the package would stay valid and the case would fail as
    // read.
    auto replace = [](std::string name, std::string text) {
        return [name, text](std::vector<std::pair<std::string, Bytes>>& entries) {
            for (auto& entry : entries)
                if (entry.first == name) entry.second = bytesOf(text);
        };
    };
    // The cases follow the path of the reader: the package's relationships, the presentation, then
    // slide, master and theme. Text that does not parse and a well-formed root of the wrong name
    // have different codes, and a wrong root is named in the message together with the expected
    // one.
    const std::vector<Case> cases = {
        {"no main relationship", replace("_rels/.rels", relsOf("")), "pptx/missing-officeDocument-rel",
         "pptx: no officeDocument relationship"},
        {"main part missing", replace("_rels/.rels", relsOf(rel("rId1", "officeDocument", "ppt/none.xml"))),
         "pptx/missing-presentation-part", "pptx: missing presentation part"},
        {"presentation broken", replace("ppt/presentation.xml", "<p:presentation"), "pptx/invalid-presentation-xml",
         "pptx: failed to parse presentation XML"},
        {"slide broken", replace("ppt/slides/slide1.xml", "<p:sld " + kNs + "><p:cSld>"), "pptx/invalid-part-xml", ""},
        {"slide root", replace("ppt/slides/slide1.xml", "<p:sldLayout " + kNs + "/>"), "pptx/sld-bad-root",
         "pptx p:sld: expected <p:sld>, got <p:sldLayout>"},
        {"master root", replace("ppt/slideMasters/slideMaster1.xml", "<p:sld " + kNs + "/>"), "pptx/sldMaster-bad-root",
         "pptx p:sldMaster: expected <p:sldMaster>, got <p:sld>"},
        {"theme root", replace("ppt/theme/theme1.xml", "<a:themeOverride " + kNs + "/>"), "pptx/theme-bad-root",
         "pptx theme: expected <a:theme>, got <a:themeOverride>"},
    };
    Deck deck;
    deck.slides = {{shape(paragraph("A"), "title")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one case's edit does not carry over to the next.
        auto entries = deck.entries();
        c.edit(entries);
        try {
            readPptxPackage(std::make_shared<const Package>(packageFromEntries(entries)));
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.code(), c.code);
            if (!c.message.empty()) EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Pptx, LimitsRefuseBeforeReading) {
    Deck deck;
    deck.slides = {{shape(paragraph("A"), "title")}, {shape(paragraph("B"), "title")}};
    try {
        // Two listed slides are one more than allowed, and the read must end with an error instead
        // of returning the first slide.
        deck.read({.maxSlides = 1});
        ADD_FAILURE() << "two slides read under a limit of one";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.code(), "pptx/limit-exceeded");
        EXPECT_STREQ(e.what(), "pptx: presentation lists more slides than allowed");
    }
    // The archive limits reach the package reader.
    std::vector<testing::ZipEntrySpec> zip;
    // The declared sizes equal the real ones, which gives a ratio of 1 and a small total, so the
    // count of parts is the one archive limit that can fire.
    for (auto& [name, data] : deck.entries())
        zip.push_back({name, data, static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(data.size())});
    Bytes archive = testing::writeZip(zip);
    try {
        // The archive has 11 entries: five fixed ones, two for each slide, and the presentation
        // with its relationships. The limit of 3 is given as JSON, so this also checks that
        // fromJson passes it on to the archive limits.
        readPptx(archive, ReadOptions::fromJson(Json::Object{{"maxParts", 3}}));
        ADD_FAILURE() << "read beyond maxParts";
    } catch (const ParseError& e) {
        // The error keeps its opc code when it comes through the PPTX reader and can be caught as
        // a ParseError.
        EXPECT_EQ(e.code(), "opc/zip-bomb");
    }
    // The same bytes read well under the default limits, so the refusal above came from the limit
    // and not from a badly written archive.
    EXPECT_EQ(readPptx(archive)->presentation.slides.size(), 2u);
}

}  // namespace
}  // namespace qor::ooxml::pptx
