/*
 * Checks the document tree end to end: building nodes with their defaults, walking them,
 * validating them, rewriting fields and notes, and turning the tree into JSON text and back. Most
 * trees are made by the small helpers below, which go through node(), so members left out of a
 * test carry their defaults; the validation cases start from raw JSON instead, since node() could
 * not produce several of them. Two rules recur in the transformation tests: the input tree stays
 * as it was, and lists that need no change are shared with the result, which is tested by
 * comparing addresses. The last test reaches the same functions through the module runtime.
 */
#include "core/ir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ir_module.h"
#include "fw/error.h"
#include "fw/module_runtime.h"

namespace {

using namespace qor::core;
using qor::fw::Json;
using qor::fw::parseJson;
using ::testing::ElementsAre;

using O = Json::Object;
using A = Json::Array;

// The text is set after the properties are taken over, so it wins over a "text" member in props.
// The rest of a run's members, such as bold or link, are filled in by node().
Json run(std::string text, O props = {}) {
    Json p(std::move(props));
    p.set("text", std::move(text));
    return node("run", p);
}
Json para(A inlines, O props = {}) { return node("paragraph", Json(std::move(props)), std::move(inlines)); }
// The text sits in a run inside a paragraph inside the note, so removing the note must take a
// whole subtree with it. The class is what withoutNotes() later reports in its dropped list.
Json footnote(std::string text, std::string cls = "footnote") {
    return node("note", Json(O{{"class", cls}}), {para({run(std::move(text))})});
}

// The list of block kinds exactly as bad-child messages print it; document, cell and the header
// and footer slots share it. It must stay defined above kValidationCases, whose initialiser joins
// it into messages, because such objects are initialised in the order they are defined within a
// file.
const std::string kBlocks = "[heading, paragraph, list, table, codeBlock, blockquote, hr, image]";

// ---------------------------------------------------------------- schema and construction

TEST(IrSchema, KindsInCanonicalOrder) {
    EXPECT_EQ(IR_VERSION, "radoz-ir/v2");
    // ElementsAre also checks the order. A new kind has to be added here and to the count of 15 in
    // the module test.
    EXPECT_THAT(irKinds(), ElementsAre("document", "heading", "paragraph", "run", "field", "note", "table", "row",
                                       "cell", "list", "listItem", "image", "codeBlock", "blockquote", "hr"));
    // An image is both a block and an inline kind, so it can stand directly in a document or
    // inside a paragraph or heading.
    EXPECT_TRUE(isBlockKind("image"));
    EXPECT_TRUE(isInlineKind("image"));
    EXPECT_FALSE(isBlockKind("run"));
    EXPECT_FALSE(isInlineKind("paragraph"));
    EXPECT_TRUE(isContainerKind("note"));
    EXPECT_FALSE(isContainerKind("codeBlock"));
    // An unknown kind name is simply not a container; unlike node(), the query does not throw for
    // it.
    EXPECT_FALSE(isContainerKind("nope"));
}

TEST(IrNode, HeadingDefaults) {
    // The whole object is compared, so this also shows that no escapes member appears when none
    // was passed.
    EXPECT_EQ(node("heading"),
              Json(O{{"kind", "heading"}, {"level", 1}, {"align", nullptr}, {"breakBefore", false}, {"children", A{}}}));
}

// Ties construction to validation: a default that validate() rejects, or a kind added to the list
// without usable defaults, fails here with the kind's name.
TEST(IrNode, DefaultsOfEveryKindValidate) {
    for (const auto& kind : irKinds()) {
        Json n = node(kind);
        EXPECT_EQ(n["kind"], Json(kind));
        // Container kinds get a children list even when it is empty, because validation reports a
        // missing one as bad-children; leaf kinds must not have the member at all.
        EXPECT_EQ(n.has("children"), isContainerKind(kind)) << kind;
        EXPECT_TRUE(validate(n).ok) << kind;
    }
    Json r = node("run");
    EXPECT_EQ(r, Json(O{{"kind", "run"}, {"text", ""}, {"bold", false}, {"italic", false}, {"strike", false},
                        {"code", false}, {"link", nullptr}, {"size", nullptr}, {"font", nullptr}, {"color", nullptr},
                        {"underline", false}, {"script", nullptr}}));
    EXPECT_EQ(node("field")["name"], Json("page"));
    // A field shares the run's bold, italic, strike and code members but has no link, which is why
    // withFieldsAsRuns() has to add a null one.
    EXPECT_FALSE(node("field").has("link"));
    EXPECT_EQ(node("note")["class"], Json("footnote"));
}

TEST(IrNode, TakesPropertiesIgnoresOthersAndCopiesEscapes) {
    Json escapes(O{{"md", O{{"task", "checked"}}}});
    Json n = node("listItem", Json(O{{"escapes", escapes}, {"stray", 1}}), {para({})});
    // Comparing with the full object shows both halves at once: escapes arrives whole, and the
    // unknown member "stray" is gone.
    EXPECT_EQ(n, Json(O{{"kind", "listItem"}, {"children", A{para({})}}, {"escapes", escapes}}));

    Json h = node("heading", Json(O{{"level", 3}, {"align", "center"}, {"text", "ignored"}}));
    EXPECT_EQ(h["level"], Json(3));
    EXPECT_EQ(h["align"], Json("center"));
    // A heading's words belong in child runs, so "text" is not one of its properties and is
    // ignored like any unknown name.
    EXPECT_FALSE(h.has("text"));

    // Children of leaf kinds are dropped; nothing is validated.
    Json img = node("image", Json(O{{"name", 5}}), {para({})});
    EXPECT_FALSE(img.has("children"));
    // The number is kept although a name must be a string; such a node is only reported once
    // validate() sees it, as in the imageName case below.
    EXPECT_EQ(img["name"], Json(5));

    try {
        // An unknown kind is the one input here that makes node() throw, since there are no
        // defaults to build from. FAIL() covers a call that returns normally.
        node("span");
        FAIL();
    } catch (const qor::fw::Error& e) {
        EXPECT_STREQ(e.what(), "radoz-ir: unknown node kind \"span\"");
    }
}

TEST(IrNode, DocBuildsTheDocumentNode) {
    // Margins are given as null rather than left out: null is a valid value, while a page without
    // the member is rejected, as the pageWithoutMargins case shows.
    Json page(O{{"width", 612}, {"height", 792}, {"orientation", "portrait"}, {"margins", nullptr}});
    Json d = doc({para({run("x")})}, Json(O{{"page", page}}));
    EXPECT_EQ(d["kind"], Json("document"));
    EXPECT_EQ(d["page"], page);
    // A header that was not passed is present as null, not missing.
    EXPECT_EQ(d["header"], Json());
    EXPECT_EQ(d["children"].size(), 1u);
    EXPECT_TRUE(validate(d).ok);
}

// ---------------------------------------------------------------- walk

TEST(IrWalk, VisitsDepthFirstAndStopsBelowAFalseVisit) {
    Json table = node("table", Json::object(),
                      {node("row", Json::object(), {node("cell", Json::object(), {para({run("in cell")})})})});
    // The header holds a run of its own to show that walk() follows children only; "header text"
    // must not turn up in the visited entries.
    Json header(O{{"default", A{para({run("header text")})}}});
    Json d = doc({node("heading", Json::object(), {run("title")}), table, para({run("a"), run("b")})},
                 Json(O{{"header", header}}));

    std::vector<std::string> seen;
    // The parent pointer is null for the root, so it is tested before use. An entry reads depth,
    // kind, parent kind and text, for example "2:run<heading=title".
    walk(d, [&](const Json& n, const Json* parent, int depth) {
        std::string entry = std::to_string(depth) + ":" + n["kind"].asString();
        if (parent) entry += "<" + (*parent)["kind"].asString();
        if (n.has("text")) entry += "=" + n["text"].asString();
        seen.push_back(entry);
        // Returning false keeps walk() out of this node's children but not out of its later
        // siblings: the table itself is recorded at depth 1, its row, cell and "in cell" run are
        // not, and the paragraph after it still is.
        return n["kind"] != Json("table");
    });
    EXPECT_THAT(seen, ElementsAre("0:document", "1:heading<document", "2:run<heading=title", "1:table<document",
                                  "1:paragraph<document", "2:run<paragraph=a", "2:run<paragraph=b"));
}

// ---------------------------------------------------------------- validate

struct Expected {
    // The node passed to validate() is "$"; deeper ones add their position counted from 0, as in
    // "$.children[1]" or "$.header.default[0]".
    std::string path;
    std::string code;
    std::string message;
};

// One row of the validation table. An empty error list means the JSON must validate.
struct ValidationCase {
    // Used as part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    const char* json;
    std::vector<Expected> errors;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure output, instead
// of dumping the bytes of the struct.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class IrValidate : public ::testing::TestWithParam<ValidationCase> {};

// Each case gives a node as JSON and every error, in the order validation
// reports them. Nodes are written out in full so that every property is
// visible; "P" below is a valid empty paragraph.
#define P R"({"kind":"paragraph","children":[]})"
// The extra members are a string literal starting with a comma, joined in before the closing brace
// by literal concatenation; RUN("") adds nothing and leaves out size, font, color, underline and
// script, which is allowed.
#define RUN(extra) R"({"kind":"run","text":"t","bold":false,"italic":false,"strike":false,"code":false,"link":null)" extra "}"
// Margins are missing on purpose, so PAGE("") is an invalid page and the valid cases pass them as
// the extra part.
#define PAGE(extra) R"({"width":612,"height":792,"orientation":"portrait")" extra "}"

// Absent and null are different things in these cases. A run's text, bold and link, a note's mark,
// a heading's level and a row's header must be present, while align, size or underline may be left
// out; yet an underline written as null is an error. A child of the wrong kind gets bad-child and
// is then checked itself: in tableChild the run in a cell is reported once for its place and once
// for its size of -1. A child that is no object gives two errors as well, the first saying "got
// undefined" because it has no kind.
const ValidationCase kValidationCases[] = {
    // Rule 1: not a record.
    {"number", "5", {{"$", "not-an-object", "expected an IR node object, got number"}}},
    {"list", "[]", {{"$", "not-an-object", "expected an IR node object, got array"}}},
    {"null", "null", {{"$", "not-an-object", "expected an IR node object, got null"}}},
    {"text", R"("p")", {{"$", "not-an-object", "expected an IR node object, got string"}}},
    {"flag", "true", {{"$", "not-an-object", "expected an IR node object, got boolean"}}},
    // Rule 2: unknown kind, written as a quoted string; validation stops there.
    {"unknownKind", R"({"kind":"span","children":5})", {{"$", "unknown-kind", R"(unknown node kind "span")"}}},
    {"missingKind", "{}", {{"$", "unknown-kind", "unknown node kind undefined"}}},
    {"numericKind", R"({"kind":3})", {{"$", "unknown-kind", "unknown node kind 3"}}},
    // Rule 3: each property type.
    {"validRun", RUN(R"(,"color":"#ff0000","size":10.5,"font":"Arial","script":"sub","underline":true)"), {}},
    {"upperCaseColor", RUN(R"(,"color":"#FF0000")"), {{"$", "bad-prop", "run.color must be color"}}},
    {"shortColor", RUN(R"(,"color":"#fff")"), {{"$", "bad-prop", "run.color must be color"}}},
    {"missingText", R"({"kind":"run","bold":false,"italic":false,"strike":false,"code":false,"link":null})",
     {{"$", "bad-prop", "run.text must be string"}}},
    {"missingBooleanAndLink", R"({"kind":"run","text":"","italic":false,"strike":false,"code":false})",
     {{"$", "bad-prop", "run.bold must be boolean"}, {"$", "bad-prop", "run.link must be string|null"}}},
    {"sizeZeroFontEmptyScript", RUN(R"(,"size":0,"font":"","script":"superscript","underline":null)"),
     {{"$", "bad-prop", "run.size must be size"},
      {"$", "bad-prop", "run.font must be font"},
      {"$", "bad-prop", "run.underline must be flag"},
      {"$", "bad-prop", "run.script must be script"}}},
    {"levelSeven", R"({"kind":"heading","level":7,"children":[]})", {{"$", "bad-prop", "heading.level must be level"}}},
    {"levelFraction", R"({"kind":"heading","level":2.5,"children":[]})", {{"$", "bad-prop", "heading.level must be level"}}},
    {"levelAbsent", R"({"kind":"heading","children":[]})", {{"$", "bad-prop", "heading.level must be level"}}},
    {"levelAsFloat", R"({"kind":"heading","level":2.0,"children":[]})", {}},
    {"alignAndBreak", R"({"kind":"paragraph","align":"left","breakBefore":"yes","children":[]})",
     {{"$", "bad-prop", "paragraph.align must be align"}, {"$", "bad-prop", "paragraph.breakBefore must be flag"}}},
    {"fieldName", R"({"kind":"field","name":"total","text":"3","bold":false,"italic":false,"strike":false,"code":false})",
     {{"$", "bad-prop", "field.name must be fieldName"}}},
    {"noteClassAndMark", R"({"kind":"note","class":"side","children":[]})",
     {{"$", "bad-prop", "note.class must be noteClass"}, {"$", "bad-prop", "note.mark must be mark"}}},
    {"emptyMark", R"({"kind":"note","class":"endnote","mark":"","children":[]})", {{"$", "bad-prop", "note.mark must be mark"}}},
    {"rowHeader", R"({"kind":"row","children":[]})", {{"$", "bad-prop", "row.header must be boolean"}}},
    {"imageName", R"({"kind":"image","name":null,"alt":""})", {{"$", "bad-prop", "image.name must be string"}}},
    // Page and region records; a bad page stops region validation.
    {"pageWithoutMargins",
     R"({"kind":"document","page":)" PAGE("") R"(,"header":{"default":[5]},"children":[]})",
     {{"$", "bad-prop", "document.page must be page"}}},
    {"pageBadMargin", R"({"kind":"document","page":)" PAGE(R"(,"margins":{"top":0,"right":0,"bottom":-1,"left":0})") R"(,"children":[]})",
     {{"$", "bad-prop", "document.page must be page"}}},
    {"pageZeroWidth", R"({"kind":"document","page":{"width":0,"height":1,"orientation":"portrait","margins":null},"children":[]})",
     {{"$", "bad-prop", "document.page must be page"}}},
    {"pageOrientation", R"({"kind":"document","page":{"width":1,"height":1,"orientation":"square","margins":null},"children":[]})",
     {{"$", "bad-prop", "document.page must be page"}}},
    {"regionWithoutDefault", R"({"kind":"document","footer":{"first":[]},"children":[]})",
     {{"$", "bad-prop", "document.footer must be region"}}},
    {"regionBadSlot", R"({"kind":"document","header":{"default":[],"even":{}},"children":[]})",
     {{"$", "bad-prop", "document.header must be region"}}},
    {"validRegions",
     R"({"kind":"document","page":)" PAGE(R"(,"margins":{"top":72,"right":72,"bottom":72,"left":72})")
     R"(,"header":{"default":[)" P R"(],"first":null},"footer":{"default":[],"even":[)" P R"(]},"children":[]})",
     {}},
    // Rule 4: escapes.
    {"escapesList", R"({"kind":"hr","escapes":[]})", {{"$", "bad-escapes", "hr.escapes must be an object"}}},
    {"escapesNull", R"({"kind":"hr","escapes":null})", {{"$", "bad-escapes", "hr.escapes must be an object"}}},
    // Rule 5: region members must be blocks, and are validated in turn; region
    // errors come before the children's.
    {"regionChildren",
     R"({"kind":"document","header":{"default":[)" RUN("") R"(,{"kind":"hr","children":[]}]},)"
     R"("footer":{"default":[],"first":[7]},"children":[{"kind":"cell","children":[]}]})",
     {{"$.header.default[0]", "bad-child", "header.default accepts " + kBlocks + ", got run"},
      {"$.header.default[1]", "unexpected-children", "hr is a leaf and carries no children"},
      {"$.footer.first[0]", "bad-child", "footer.first accepts " + kBlocks + ", got undefined"},
      {"$.footer.first[0]", "not-an-object", "expected an IR node object, got number"},
      {"$.children[0]", "bad-child", "document accepts " + kBlocks + ", got cell"}}},
    // Rules 6 and 7.
    {"leafWithChildren", R"({"kind":"codeBlock","info":"","text":"","children":[]})",
     {{"$", "unexpected-children", "codeBlock is a leaf and carries no children"}}},
    {"childrenMissing", R"({"kind":"blockquote"})", {{"$", "bad-children", "blockquote.children must be an array"}}},
    {"childrenNotAList", R"({"kind":"list","ordered":true,"children":{}})",
     {{"$", "bad-children", "list.children must be an array"}}},
    // Rule 8: allowed children, each child then validated; paths nest.
    {"tableChild", R"({"kind":"table","children":[)" P R"(,{"kind":"row","header":true,"children":[{"kind":"cell","children":[)" RUN(R"(,"size":-1)") R"(]}]}]})",
     {{"$.children[0]", "bad-child", "table accepts [row], got paragraph"},
      {"$.children[1].children[0].children[0]", "bad-child", "cell accepts " + kBlocks + ", got run"},
      {"$.children[1].children[0].children[0]", "bad-prop", "run.size must be size"}}},
    {"inlineChildren", R"({"kind":"heading","level":1,"children":[)" P R"(,{"kind":"image","name":"a.png","alt":""},null]})",
     {{"$.children[0]", "bad-child", "heading accepts [run, image, field, note], got paragraph"},
      {"$.children[2]", "bad-child", "heading accepts [run, image, field, note], got undefined"},
      {"$.children[2]", "not-an-object", "expected an IR node object, got null"}}},
    {"listChild", R"({"kind":"list","ordered":false,"children":[{"kind":"listItem","children":[{"kind":"list","ordered":true,"children":[)" P R"(]}]}]})",
     {{"$.children[0].children[0].children[0]", "bad-child", "list accepts [listItem], got paragraph"}}},
    // Rule order within one node: props, escapes, then children.
    {"ruleOrder", R"({"kind":"field","name":"pages","text":1,"bold":false,"italic":false,"strike":false,"code":false,"escapes":"x","children":[]})",
     {{"$", "bad-prop", "field.text must be string"},
      {"$", "bad-escapes", "field.escapes must be an object"},
      {"$", "unexpected-children", "field is a leaf and carries no children"}}},
    {"documentPropsBeforeChildren", R"({"kind":"document","header":5,"escapes":[],"children":[7]})",
     {{"$", "bad-prop", "document.header must be region"},
      {"$", "bad-escapes", "document.escapes must be an object"},
      {"$.children[0]", "bad-child", "document accepts " + kBlocks + ", got undefined"},
      {"$.children[0]", "not-an-object", "expected an IR node object, got number"}}},
};

#undef P
#undef RUN
#undef PAGE

TEST_P(IrValidate, ReportsErrorsInOrder) {
    const auto& c = GetParam();
    IrValidation result = validate(parseJson(c.json));
    std::vector<std::string> got, want;
    // Each error becomes one line of text, so a single comparison catches missing, extra,
    // reordered and reworded errors, and a failure prints readable lines.
    for (const auto& e : result.errors) got.push_back(e.path + " | " + e.code + " | " + e.message);
    for (const auto& e : c.errors) want.push_back(e.path + " | " + e.code + " | " + e.message);
    EXPECT_EQ(got, want);
    // The ok flag must agree with the list: true exactly when no error is expected.
    EXPECT_EQ(result.ok, c.errors.empty());
}

// Names each test after its case, so one can be picked by a filter such as
// Rules/IrValidate.ReportsErrorsInOrder/levelSeven.
INSTANTIATE_TEST_SUITE_P(Rules, IrValidate, ::testing::ValuesIn(kValidationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- transformations

TEST(IrFieldsAsRuns, TurnsFieldsIntoRunsEverywhere) {
    Json field = node("field", Json(O{{"name", "pages"}, {"text", "12"}, {"bold", true}, {"color", "#00ff00"}}));
    // Its text is a number, which a run may not hold, and it carries escapes; the first must be
    // replaced and the second kept.
    Json oddField = node("field", Json(O{{"text", 3}, {"escapes", O{{"x", 1}}}}));
    Json untouched = para({run("plain")});
    // One field sits in the body and one in a footer slot, next to a null slot that must pass
    // through without being treated as a list.
    Json d = doc({para({run("page "), field}), untouched},
                 Json(O{{"footer", O{{"default", A{para({oddField})}}, {"first", nullptr}}}}));

    Json out = withFieldsAsRuns(d);
    // The run takes over text, bold and color; the field's name "pages" has no place in it and
    // disappears.
    Json expected = run("12", O{{"bold", true}, {"color", "#00ff00"}});
    EXPECT_EQ(out["children"].asArray()[0]["children"].asArray()[1], expected);
    Json footerRun = out["footer"]["default"].asArray()[0]["children"].asArray()[0];
    // The text 3 became an empty string and the link was added as null, while escapes stayed. That
    // is why the result validates below although the input would not.
    EXPECT_EQ(footerRun, Json(O{{"kind", "run"}, {"text", ""}, {"bold", false}, {"italic", false}, {"strike", false},
                                {"code", false}, {"link", nullptr}, {"size", nullptr}, {"font", nullptr},
                                {"color", nullptr}, {"underline", false}, {"script", nullptr}, {"escapes", O{{"x", 1}}}}));
    EXPECT_TRUE(validate(out).ok);

    // The input is unchanged, and unchanged lists are shared, not copied.
    EXPECT_EQ(d["children"].asArray()[0]["children"].asArray()[1]["kind"], Json("field"));
    // Addresses are compared, not contents: a rewrite that copied equal lists would pass an
    // equality test but fail here.
    EXPECT_EQ(&out["children"].asArray()[1]["children"].asArray(), &untouched["children"].asArray());
    Json noFields = doc({untouched});
    // With no field anywhere even the top list is the same one. Only the address of the
    // temporary's list is used, and noFields keeps that list alive.
    EXPECT_EQ(&withFieldsAsRuns(noFields)["children"].asArray(), &noFields["children"].asArray());
}

TEST(IrWithoutNotes, RemovesNotesAndParagraphsLeftEmpty) {
    // The paragraphs cover the distinct outcomes: this one is left empty by the removal and goes,
    // the next loses its note and keeps its text, and the one after was empty from the start and
    // stays.
    Json onlyNote = para({footnote("gone")});
    Json textAndNote = para({run("kept"), footnote("also gone")});
    Json emptyPara = para({});
    Json headingWithNote = node("heading", Json::object(), {node("note", Json(O{{"class", "endnote"}}), {})});
    // The outer note goes as a whole and counts once, under its default class "footnote"; its
    // contents are not searched for more.
    Json nested = node("note", Json::object(), {para({footnote("inner")})});  // inner note is not counted
    Json untouched = para({run("plain")});
    Json d = doc({onlyNote, textAndNote, emptyPara, headingWithNote, para({nested, run("x")}), untouched},
                 Json(O{{"header", O{{"default", A{para({footnote("h", "endnote")})}}}}}));

    NotesRemoved result = withoutNotes(d);
    // The classes come in document order, body before header: the note alone in its paragraph, the
    // one after "kept", the heading's endnote, the outer nested note, then the header's endnote.
    EXPECT_THAT(result.dropped, ElementsAre("footnote", "footnote", "endnote", "footnote", "endnote"));
    const auto& blocks = result.ir["children"].asArray();
    // Six blocks went in and only the paragraph that held nothing but a note was removed, so the
    // later indexes are one lower than in the input.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0], para({run("kept")}));
    EXPECT_EQ(blocks[1], emptyPara) << "a paragraph that was empty stays";
    EXPECT_EQ(blocks[2], node("heading")) << "an empty heading stays";
    EXPECT_EQ(blocks[3], para({run("x")}));
    // The header's only paragraph was emptied by the removal and dropped, but its default slot
    // stays as an empty list.
    EXPECT_EQ(result.ir["header"]["default"].size(), 0u);
    // The last paragraph had no note, so its list of children is shared with the input although
    // the list around it was rebuilt.
    EXPECT_EQ(&blocks[4]["children"].asArray(), &untouched["children"].asArray());
    EXPECT_EQ(d["children"].size(), 6u) << "the input is unchanged";

    Json plain = doc({untouched});
    NotesRemoved none = withoutNotes(plain);
    EXPECT_TRUE(none.dropped.empty());
    // When nothing is dropped the body list itself is handed back, not an equal copy.
    EXPECT_EQ(&none.ir["children"].asArray(), &plain["children"].asArray());
}

TEST(IrWithoutNotes, PartEdgeCase) {
    // A removed paragraph directly before a changed one: the first goes, the second must neither
    // be skipped nor lose its text.
    NotesRemoved result = withoutNotes(doc({para({footnote("n")}), para({run("text"), footnote("m")})}));
    EXPECT_THAT(result.dropped, ElementsAre("footnote", "footnote"));
    EXPECT_EQ(result.ir["children"], Json(A{para({run("text")})}));

    // A single paragraph with text before the note: the note is counted once and the paragraph is
    // not the reason for a second entry.
    NotesRemoved once = withoutNotes(doc({para({run("a"), footnote("n")})}));
    EXPECT_THAT(once.dropped, ElementsAre("footnote"));
}

// ---------------------------------------------------------------- JSON form

Json pictureDoc() {
    // Seven bytes, including a zero and a 255, so that treating them as text or stopping at the
    // zero would show. Seven is not a multiple of three, which makes the base64 form end in
    // padding.
    Json escapes(O{{"docx", O{{"bytes", Json::binary(Json::Bytes{0x89, 'P', 'N', 'G', 0, 1, 255})},
                             {"contentType", "image/png"}}}});
    Json image = node("image", Json(O{{"name", "image1.png"}, {"alt", "A chart"}, {"escapes", escapes}}));
    Json item = node("listItem", Json(O{{"escapes", O{{"md", O{{"task", "checked"}}}}}}), {para({run("done")})});
    Json page(O{{"width", 595.5}, {"height", 842}, {"orientation", "portrait"},
                {"margins", O{{"top", 72}, {"right", 72}, {"bottom", 72}, {"left", 72}}}});
    // The same image also goes into the header, because reading has to restore picture bytes in
    // header and footer slots as well as in the body.
    Json header(O{{"default", A{para({image})}}, {"first", nullptr}});
    // The title has quotes and a line break, which the JSON text must escape and read back
    // unchanged.
    return doc({node("heading", Json(O{{"level", 2}}), {run("Title \"x\"\n")}), para({image}),
                node("list", Json::object(), {item})},
               Json(O{{"page", page}, {"header", header}}));
}

TEST(IrJson, RoundTripKeepsPictureBytes) {
    Json original = pictureDoc();
    for (int indent : {0, 2}) {
        std::string text = writeIrJson(original, indent);
        // The seven bytes in base64: 89 50 4E gives "iVBO", 47 00 01 gives "RwAB" and FF gives
        // "/w==". A space follows the colon only in the indented form.
        EXPECT_NE(text.find("\"bytes\":" + std::string(indent ? " " : "") + "\"iVBORwAB/w==\""), std::string::npos) << text;
        Json back = readIrJson(text);
        EXPECT_EQ(back, original);
        const Json& bytes = back["children"].asArray()[1]["children"].asArray()[0]["escapes"]["docx"]["bytes"];
        // JSON has no binary type, so the bytes were a string in the text; reading must turn them
        // back into a binary value before asBinary() is used on it.
        ASSERT_TRUE(bytes.isBinary());
        EXPECT_EQ(bytes.asBinary(), (Json::Bytes{0x89, 'P', 'N', 'G', 0, 1, 255}));
        EXPECT_TRUE(back["header"]["default"].asArray()[0]["children"].asArray()[0]["escapes"]["docx"]["bytes"].isBinary());
        // Writing the tree again gives the very same text, so the order of members and the form of
        // numbers survive a round trip.
        EXPECT_EQ(writeIrJson(back, indent), text);
    }
}

TEST(IrJson, WithBinaryEscapesTouchesOnlyPictureBytes) {
    // Three escapes that differ in one respect each: a picture format with base64 text, "md" with
    // the same text, and a picture format whose bytes are null.
    Json tree = parseJson(R"({"kind":"image","name":"","alt":"","escapes":{"pdf":{"bytes":"AAE="},"md":{"bytes":"AAE="},"odt":{"bytes":null}}})");
    Json out = withBinaryEscapes(tree);
    // "AAE=" decodes to the two bytes 0 and 1.
    EXPECT_EQ(out["escapes"]["pdf"]["bytes"], Json::binary(Json::Bytes{0, 1}));
    // The text under "md" would decode just as well, but it is not picture data and stays a
    // string.
    EXPECT_EQ(out["escapes"]["md"]["bytes"], Json("AAE="));
    EXPECT_EQ(out["escapes"]["odt"]["bytes"], Json());
    EXPECT_EQ(tree["escapes"]["pdf"]["bytes"], Json("AAE=")) << "the input is unchanged";
}

TEST(IrJson, InvalidDocumentsFailWithEveryError) {
    // Two errors in separate children, so the test can tell the message, which names only the
    // first, from the context, which lists both.
    const char* text = R"({"kind":"document","children":[{"kind":"heading","level":9,"children":[]},{"kind":"hr","children":[]}]})";
    try {
        readIrJson(text);
        FAIL() << "no error";
    } catch (const qor::fw::Error& e) {
        EXPECT_EQ(e.code(), "radoz-ir/invalid");
        EXPECT_STREQ(e.what(), "radoz-ir: invalid IR document: $.children[0]: heading.level must be level (and 1 more)");
        // Callers that need more than the first error read it here: each entry has the path, code
        // and message that validate() gives.
        EXPECT_EQ(e.context()["errors"],
                  parseJson(R"([{"path":"$.children[0]","code":"bad-prop","message":"heading.level must be level"},)"
                            R"({"path":"$.children[1]","code":"unexpected-children","message":"hr is a leaf and carries no children"}])"));
    }

    try {
        // The document's shape is valid and only the bytes cannot be decoded. This fails with the
        // same error code as a validation error, and the path leads to the image node.
        readIrJson(R"({"kind":"document","children":[{"kind":"paragraph","children":[{"kind":"image","name":"","alt":"","escapes":{"odt":{"bytes":"*not base64*"}}}]}]})");
        FAIL() << "no error";
    } catch (const qor::fw::Error& e) {
        EXPECT_EQ(e.code(), "radoz-ir/invalid");
        // With a single error the message has no "(and 1 more)" at its end.
        EXPECT_STREQ(e.what(), "radoz-ir: invalid IR document: $.children[0].children[0]: image.escapes.odt.bytes must be base64 text");
        EXPECT_EQ(e.context()["errors"].asArray().at(0)["code"], Json("bad-escapes"));
    }

    try {
        readIrJson("{\"kind\":");
        FAIL() << "no error";
    } catch (const qor::fw::Error& e) {
        // Text that is not JSON fails in the parser, before there is a tree to validate, and keeps
        // the parser's own code rather than "radoz-ir/invalid".
        EXPECT_EQ(e.code(), "json/parse-error");
    }
}

// ---------------------------------------------------------------- module

TEST(IrModule, RegistersAsAFormatModule) {
    qor::fw::ModuleRuntime rt;
    rt.registerModule(irModuleDefinition());
    auto snapshot = rt.snapshot();
    // A fresh runtime holds just what was registered, so the snapshot shows that the definition
    // brings in no other module; the empty dependency list below says the same.
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].name, "radozIr");
    EXPECT_EQ(snapshot[0].version, "0.0.0");
    EXPECT_EQ(snapshot[0].type, std::nullopt);
    EXPECT_TRUE(snapshot[0].dependencies.empty());

    auto ir = rt.resolveAs<IrModule>("radozIr");
    EXPECT_EQ(ir->irVersion(), "radoz-ir/v2");
    EXPECT_EQ(ir->kinds().size(), 15u);
    // One small document goes through the module's own methods, to show that they lead to the same
    // behaviour as the free functions tested above.
    Json d = ir->doc({ir->node("hr")});
    EXPECT_TRUE(ir->validate(d).ok);
    EXPECT_EQ(ir->readIrJson(ir->writeIrJson(d)), d);
    // Resolving the name again returns the same instance, not a new one.
    EXPECT_EQ(rt.resolve("radozIr"), ir);
}

}  // namespace
