/*
 * Checks the Markdown that irToMd makes from IR documents, along with the losses, anchors and
 * picture assets it reports. Small builders nest Json nodes from runs up to a document, and body()
 * prints a list of blocks without front matter, so the expected strings hold nothing but the
 * blocks' own Markdown. Output is mostly compared byte for byte, and losses as an ordered list of
 * strings, so a change in spacing, escaping or loss order shows up as a failure. One test feeds
 * MarkdownStream block by block and holds it to the same budget and loss results as irToMd, and
 * another has the Markdown engine read the writer's emphasis back.
 */
#include "core/md_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fw/error.h"
#include "md/md.h"

namespace {

using qor::core::irToMd;
using qor::core::Loss;
using qor::core::MarkdownResult;
using qor::fw::Json;

// ---- small IR builders

Json run(std::string text, Json props = Json::object()) {
    // The kind and text are set after the caller's props, so props can add formatting, a link or a
    // code flag but cannot replace these two.
    props.set("kind", "run");
    props.set("text", std::move(text));
    return props;
}
// Shared base of the block builders. As in run(), kind and children are written last and win over
// the same keys in props.
Json container(const char* kind, Json::Array children, Json props = Json::object()) {
    props.set("kind", kind);
    props.set("children", Json(std::move(children)));
    return props;
}
Json para(Json::Array inlines) { return container("paragraph", std::move(inlines)); }
// The whole string becomes the text of one run, line breaks included. A "\n" in it therefore
// reaches the writer inside a run and is printed as a hard break, not as a new paragraph.
Json para(std::string text) { return para({run(std::move(text))}); }
Json heading(int level, std::string text) {
    // The level goes in unchecked, which lets a test pass 9 and see the writer clamp it to six
    // hashes.
    return container("heading", {run(std::move(text))}, Json::Object{{"level", level}});
}
Json image(std::string name, std::string alt = "") {
    return Json::Object{{"kind", "image"}, {"name", std::move(name)}, {"alt", std::move(alt)}};
}
Json cell(Json::Array blocks) { return container("cell", std::move(blocks)); }
Json row(Json::Array cells) { return container("row", std::move(cells)); }
// The props carry the task state, under escapes, md, task. An item built without them prints with
// a plain list marker.
Json item(Json::Array blocks, Json props = Json::object()) { return container("listItem", std::move(blocks), props); }
Json list(Json::Array items, bool ordered = false) {
    return container("list", std::move(items), Json::Object{{"ordered", ordered}});
}
Json document(Json::Array blocks, Json props = Json::object()) { return container("document", std::move(blocks), props); }

// Front matter is written when the options do not mention it, so a test that compares the whole
// output has to switch it off.
const Json kNoFrontMatter = Json::Object{{"frontMatter", "none"}};

// The source record is empty, so every loss in the result comes from printing the blocks and none
// is carried over from a conversion.
MarkdownResult body(Json::Array blocks) { return irToMd(document(std::move(blocks)), Json::object(), kNoFrontMatter); }

// Joins each code and detail with a blank and keeps the order of the result, so one comparison
// checks codes, details and sequence together. Equal losses stay separate entries.
std::vector<std::string> lossCodes(const MarkdownResult& result) {
    std::vector<std::string> codes;
    for (const Loss& loss : result.losses) codes.push_back(loss.code + " " + loss.detail);
    return codes;
}

// Binary mode keeps line endings as they are on disk, which a byte for byte comparison needs. A
// file that cannot be opened gives an empty string instead of an error, so a wrong path shows up
// later, in the parsing or the comparison.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- the worked example of a converted report

TEST(MdWriter, WorkedExampleComesOutByteForByte) {
    // The record holds the three arguments of irToMd under ir, source and opts. QOR_SOURCE_DIR has
    // to be a string literal, as it is joined to the path by literal concatenation.
    Json record = qor::fw::parseJson(readText(QOR_SOURCE_DIR "/examples/quarterly-report.ir.json"));
    MarkdownResult result = irToMd(record["ir"], record["source"], record["opts"]);
    EXPECT_EQ(result.markdown, readText(QOR_SOURCE_DIR "/core/tests/worked_example.md"));
    EXPECT_TRUE(result.lossy);
    // ASSERT instead of EXPECT, because the next line reads assets[0] and must not run on an empty
    // list.
    ASSERT_EQ(result.assets.size(), 1u);
    EXPECT_EQ(result.assets[0].name, "Picture 1");
}

// ---- printing rules, one block at a time

struct BodyCase {
    // Printed when a case fails; it plays no part in the comparison.
    const char* name;
    Json block;
    const char* markdown;
};

// Each case prints a document of a single block, so the expected text ends in one line break with
// no separator. Where a line would start a block by accident, one backslash at the deciding
// character is enough: "1. first" becomes "1\. first", and "===" becomes "\===". Seven hashes are
// no heading in CommonMark, so that line stays as it is.
TEST(MdWriter, PrintsBlocks) {
    // These props are reused by several runs. Neighbouring runs that share a format share one
    // wrapper: bold "a" followed by bold italic "b" keeps the bold open and gives "**a*b***", not
    // two wrappers side by side.
    const Json bold = Json::Object{{"bold", true}};
    const Json italic = Json::Object{{"italic", true}};
    // Some expected widths are derived. The code block containing four backticks needs a fence of
    // five. The tenth list item has the marker "10. ", four characters wide, so its second
    // paragraph is indented by four blanks. In tables the header is filled up to the widest row,
    // since it fixes the column count, while a short body row stays short.
    const BodyCase cases[] = {
        {"ordered marker", para("1. first"), "1\\. first\n"},
        {"bullet marker", para("- item"), "\\- item\n"},
        {"asterisks", para("***"), "\\*\\*\\*\n"},
        {"setext underline", para("==="), "\\===\n"},
        {"spaced thematic break", para("--- -"), "\\--- -\n"},
        {"heading marker", para("## not a heading"), "\\## not a heading\n"},
        {"seven hashes stay", para("####### x"), "####### x\n"},
        {"special characters", para("a_b*c [d] <e> `f` ~g~ \\"), "a\\_b\\*c \\[d\\] \\<e\\> \\`f\\` \\~g\\~ \\\\\n"},
        {"character reference kept literal", para("AT&amp;T & co &#38;"), "AT\\&amp;T & co \\&#38;\n"},
        {"four leading blanks are not code", para("    indented"), "indented\n"},
        {"hard break", para("one\ntwo"), "one\\\ntwo\n"},
        {"guard after a hard break", para("one\n- two"), "one\\\n\\- two\n"},
        {"trailing breaks dropped", para({run("end\n\n", bold)}), "**end**\n"},
        {"bold italic struck", para({run("x", Json::Object{{"bold", true}, {"italic", true}, {"strike", true}})}),
         "***~~x~~***\n"},
        {"neighbouring bold runs share a wrapper", para({run("a", bold), run("b", bold)}), "**ab**\n"},
        {"nested formatting", para({run("a", bold), run("b", Json::Object{{"bold", true}, {"italic", true}})}),
         "**a*b***\n"},
        {"blanks move outside emphasis", para({run("see"), run(" this ", italic), run("now")}),
         "see *this* now\n"},
        {"empty emphasis vanishes", para({run("", bold), run("x")}), "x\n"},
        {"link", para({run("site", Json::Object{{"link", "https://example.com/a(b)"}})}),
         "[site](https://example.com/a\\(b\\))\n"},
        {"code span with backticks", para({run("a ` b", Json::Object{{"code", true}})}), "``a ` b``\n"},
        {"code span padded", para({run("`x", Json::Object{{"code", true}})}), "`` `x ``\n"},
        {"picture with a blank", image("Picture 1", "chart"), "![chart](<Picture 1>)\n"},
        {"picture with parentheses", image("a(1).png"), "![](a\\(1\\).png)\n"},
        {"picture destination escapes", image("a<b>\nc d"), "![](<a\\<b\\>%0Ac d>)\n"},
        {"heading", heading(3, "Title"), "### Title\n"},
        {"heading level clamped", heading(9, "Deep"), "###### Deep\n"},
        {"heading closing hashes kept", heading(1, "Issue #"), "# Issue \\#\n"},
        {"rule", Json::Object{{"kind", "hr"}}, "---\n"},
        {"code block", Json::Object{{"kind", "codeBlock"}, {"info", "csv"}, {"text", "a,b\n"}}, "```csv\na,b\n```\n"},
        {"code fence longer than content", Json::Object{{"kind", "codeBlock"}, {"text", "x\n````\ny"}},
         "`````\nx\n````\ny\n`````\n"},
        {"empty code block", Json::Object{{"kind", "codeBlock"}, {"text", ""}}, "```\n```\n"},
        {"block quote", container("blockquote", {para("a"), para("b")}), "> a\n>\n> b\n"},
        {"bullet list", list({item({para("a")}), item({para("b"), list({item({para("c")})})})}),
         "- a\n- b\n  - c\n"},
        {"ordered list indents by marker width",
         list({item({para("a")}), item({para("b")}), item({para("c")}), item({para("d")}), item({para("e")}),
               item({para("f")}), item({para("g")}), item({para("h")}), item({para("i")}),
               item({para("j"), para("k")})},
              true),
         "1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n10. j\n\n    k\n"},
        {"task items",
         list({item({para("done")}, Json::Object{{"escapes", Json::Object{{"md", Json::Object{{"task", "checked"}}}}}}),
               item({para("todo")},
                    Json::Object{{"escapes", Json::Object{{"md", Json::Object{{"task", "unchecked"}}}}}})}),
         "- [x] done\n- [ ] todo\n"},
        {"table", container("table", {row({cell({para("A")}), cell({para("B")})}), row({cell({para("1")})})}),
         "| A | B |\n| --- | --- |\n| 1 |\n"},
        {"table header carries every column",
         container("table", {row({cell({para("A")})}), row({cell({para("1")}), cell({para("2")})})}),
         "| A |  |\n| --- | --- |\n| 1 | 2 |\n"},
        {"table cell bar escaped", container("table", {row({cell({para("a|b")})})}), "| a\\|b |\n| --- |\n"},
    };
    // The case name goes into the message, as the loop gives every failure the same line.
    for (const auto& c : cases) {
        EXPECT_EQ(body({c.block}).markdown, c.markdown) << c.name;
    }
}

// An empty document prints nothing at all, not even a line break. With empty options the front
// matter appears and counts the blocks; the body starts right after its closing "---", and the two
// blocks are parted by one blank line.
TEST(MdWriter, SeparatesBlocksAndCountsThem) {
    MarkdownResult empty = irToMd(document({}), Json::object(), kNoFrontMatter);
    EXPECT_EQ(empty.markdown, "");
    MarkdownResult two = irToMd(document({para("a"), heading(2, "b")}), Json::object(), Json::object());
    EXPECT_NE(two.markdown.find("blocks: 2\n"), std::string::npos);
    EXPECT_TRUE(two.markdown.ends_with("---\na\n\n## b\n"));
}

// Punctuation at the edge of a formatted run beside a word would keep the
// delimiters from counting: it moves outside, and the engine reads emphasis.
TEST(MdWriter, DelimitersBesideWordsStayEmphasis) {
    // In CommonMark a closing delimiter after punctuation does not count when a letter follows, so
    // the colon of "Note:" leaves the bold. A dash alone has nothing left to format and loses its
    // delimiters. In "b." the full stop stays inside, because a blank follows the run.
    const Json bold = Json::Object{{"bold", true}}, italic = Json::Object{{"italic", true}};
    const struct {
        Json::Array inlines;
        const char* markdown;
    } cases[] = {
        {{run("Note:", bold), run("text")}, "**Note**:text\n"},
        {{run("a"), run("(b)", italic), run("c")}, "a(*b*)c\n"},
        {{run("x"), run("\xE2\x80\x94", bold), run("y")}, "x\xE2\x80\x94y\n"},
        {{run("a."), run("b.", bold), run(" c")}, "a.**b.** c\n"},
        {{run("caf\xC3\xA9"), run("\xC2\xBFs\xC3\xAD?", italic)}, "caf\xC3\xA9\xC2\xBF*s\xC3\xAD?*\n"},
    };
    const auto md = qor::md::createMd();
    for (const auto& c : cases) {
        const std::string markdown = body({para(c.inlines)}).markdown;
        EXPECT_EQ(markdown, c.markdown);
        // None of the texts contains an asterisk, so one in the HTML would be a delimiter that the
        // engine took for plain text.
        EXPECT_EQ(md->renderHtml(markdown).find('*'), std::string::npos) << markdown;
    }
}

TEST(MdWriter, ListsInARowStayApart) {
    // The same markers would make one list of them; a list of the other kind,
    // or one after another block, starts over with the usual markers.
    const Json a = list({item({para("a")})}), b = list({item({para("b")})}, true);
    // Bullets alternate between "-" and "*", numbers between "1." and "1)". The third bullet list
    // can use "-" again, since it only has to differ from the list directly before it.
    EXPECT_EQ(body({a, a, a, b, b, para("p"), a}).markdown, "- a\n\n* a\n\n- a\n\n1. b\n\n1) b\n\np\n\n- a\n");
    // Nested lists follow the same rule at their own level: the first one uses "-" although the
    // outer list does too. Here no blank line parts the two, so the change of marker alone keeps
    // them separate.
    EXPECT_EQ(body({list({item({para("x"), a, a})})}).markdown, "- x\n  - a\n  * a\n");
}

TEST(MdWriter, AnchorsFollowSlugRules) {
    // Repeated slugs get a suffix counting from 1, whatever their level, so three times "Intro"
    // gives intro, intro-1 and intro-2. A heading that leaves no usable character falls back to
    // "section". The literal before "ber uns" is split because b and e are hex digits and would be
    // read as part of the \x9C escape.
    MarkdownResult result = body({heading(1, "Intro"), heading(2, "Intro"), heading(2, "Intro"),
                                  heading(1, "\xC3\x9C" "ber uns"), heading(3, "?!"), heading(1, "\xEF\xAC\x81le 2")});
    std::vector<std::string> anchors;
    for (const auto& a : result.anchors) anchors.push_back(std::to_string(a.level) + ":" + a.anchor);
    EXPECT_EQ(anchors, (std::vector<std::string>{"1:intro", "2:intro-1", "2:intro-2", "1:uber-uns", "3:section",
                                                  "1:file-2"}));
}

// The expected order is not plain document order. Losses from the source come first, then dropped
// regions, then one entry per dropped note, and after these the losses met while printing the
// blocks from top to bottom. That is why both footnotes, though last in the document, stand before
// the missing link target.
TEST(MdWriter, RecordsLossesInOrder) {
    // Two footnotes: one alone in its paragraph, one after text.
    Json note = container("note", {para("n")}, Json::Object{{"class", "footnote"}, {"mark", nullptr}});
    // The task state is put on an item whose only block is a heading, and this is the case in
    // which the marker is given up and recorded as "[x]".
    Json task = Json::Object{{"escapes", Json::Object{{"md", Json::Object{{"task", "checked"}}}}}};
    Json doc = document(
        {para({run("x", Json::Object{{"link", ""}})}),
         container("table", {row({cell({para("a\nb"), list({item({para("p")}), item({para("q")})}),
                                        Json::Object{{"kind", "hr"}}})})}),
         list({item({heading(1, "h")}, task)}), Json::Object{{"kind", "mystery"}}, para({note}),
         para({run("t"), note})},
        Json::Object{{"header", Json::Object{{"default", Json::array()}}}});
    // A loss that the conversion reported earlier; the writer has to pass it on ahead of its own.
    Json source = Json::Object{{"losses", Json::Array{Json::Object{{"code", "image/dropped"}, {"detail", "chart"}}}}};
    MarkdownResult result = irToMd(doc, source, kNoFrontMatter);
    EXPECT_EQ(lossCodes(result), (std::vector<std::string>{
                                     "image/dropped chart",
                                     "layout/region-dropped header",
                                     "note/dropped footnote",
                                     "note/dropped footnote",
                                     "link/target-missing x",
                                     "inline/linebreak-degraded hard break",
                                     "inline/flattened table cell list",
                                     "block/dropped table cell hr",
                                     "list/task-marker-dropped [x]",
                                     "block/dropped mystery",
                                 }));
    // A table cell is a single line: the break between a and b becomes a blank, the list items are
    // joined by "; ", and the rule leaves no trace.
    EXPECT_NE(result.markdown.find("| a b p; q |"), std::string::npos);
    // The note after "t" vanishes without leaving a blank or a mark behind.
    EXPECT_TRUE(result.markdown.ends_with("t\n"));
}

// Text from a document may hold control characters (a terminal would obey
// ESC [2J) and, through an IR record, lone surrogates or broken UTF-8; the
// Markdown stays UTF-8 with nothing a terminal acts on, and says so.
TEST(MdWriter, ControlCharactersAndIllFormedTextAreReplaced) {
    // The NUL is appended as a character because a string literal converted to std::string would
    // end there. The bytes C2 9B are well-formed UTF-8 for the control character U+009B, whereas
    // ED A0 80 encodes a surrogate and FF never occurs in UTF-8.
    const std::string text = std::string("a\x1b[2Jb") + '\0' + "c\x1b\tok\xC2\x9B|\xED\xA0\x80|\xFF";
    const MarkdownResult result = body({para(text)});
    // Each control character becomes one U+FFFD. The surrogate's three bytes are replaced one by
    // one, giving three, and FF adds a fourth. The tab stays, and the bracket after ESC is escaped
    // like any other.
    EXPECT_EQ(result.markdown,
              "a\xEF\xBF\xBD\\[2Jb\xEF\xBF\xBD" "c\xEF\xBF\xBD\tok\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\n");
    // Four control characters are counted, but ESC occurs twice and is listed once, in order of
    // first appearance. Each kind of replacement gives one loss with a total, not one loss per
    // character.
    EXPECT_EQ(lossCodes(result), (std::vector<std::string>{"text/control-replaced 4 control characters (U+001B, U+0000, U+009B)",
                                                           "text/invalid-utf8 4 ill-formed sequences"}));
    EXPECT_TRUE(result.lossy);
    // A tab is a control character too, but it is kept and must not be reported.
    EXPECT_TRUE(lossCodes(body({para("tab\tonly")})).empty());
}

// Compact front matter groups losses by code and detail together: three "Fancy" entries become one
// with count 3, and the entry with an empty detail stays on its own. A title of blanks is left
// out, while a sourceBytes of 0 is a real value and is printed.
TEST(MdWriter, FrontMatterModes) {
    Json losses = Json::array();
    for (int i = 0; i < 3; ++i) losses.push(Json::Object{{"code", "style/dropped"}, {"detail", "Fancy"}});
    losses.push(Json::Object{{"code", "style/dropped"}, {"detail", ""}});
    Json source = Json::Object{{"sourceName", "a b.docx"}, {"sourceBytes", 0}, {"title", "  "}, {"losses", losses}};
    MarkdownResult compact = irToMd(document({para("x")}), source, Json::Object{{"frontMatter", "compact"}});
    EXPECT_EQ(compact.markdown,
              "---\nprofile: v1\nir: radoz-ir/v2\nsourceName: \"a b.docx\"\nsourceBytes: 0\nblocks: 1\nlossy: true\n"
              "losses:\n  - { code: style/dropped, detail: Fancy, count: 3 }\n"
              "  - { code: style/dropped, detail: \"\", count: 1 }\n---\nx\n");
    // Grouping affects the printed front matter alone; the result still lists all four losses.
    EXPECT_EQ(compact.losses.size(), 4u);
    // Switching the front matter off changes the text and nothing else: losses from the source
    // still make the result lossy, and anchors are still collected.
    MarkdownResult none = irToMd(document({heading(1, "H")}), source, kNoFrontMatter);
    EXPECT_EQ(none.markdown, "# H\n");
    EXPECT_TRUE(none.lossy);
    EXPECT_EQ(none.anchors.size(), 1u);
}

TEST(MdWriter, PictureAssetsOncePerName) {
    Json withBytes = image("p.png");
    // Both escapes carry bytes for the same picture. The expected asset has those under docx,
    // although pptx is set first here.
    withBytes.set("escapes", Json::Object{{"pptx", Json::Object{{"bytes", Json::binary(Json::Bytes{9})}}},
                                          {"docx", Json::Object{{"bytes", Json::binary(Json::Bytes{1, 2})}}}});
    // "p.png" appears twice, first inside a paragraph with bytes and then as a block without. It
    // yields one asset, which keeps its bytes.
    MarkdownResult result = body({para({withBytes}), image("p.png"), image("q.png")});
    ASSERT_EQ(result.assets.size(), 2u);
    ASSERT_TRUE(result.assets[0].bytes);
    EXPECT_EQ(*result.assets[0].bytes, (std::vector<std::uint8_t>{1, 2}));
    // A picture without bytes is still listed, with a null pointer, so callers have to test it
    // before reading.
    EXPECT_FALSE(result.assets[1].bytes);
}

// The budget counts bytes of text, not markup or separators: the two paragraphs count 6 + 8 = 14,
// although the printed Markdown is longer.
TEST(MdWriter, OutputBudget) {
    Json doc = document({para("123456"), para("12345678")});
    auto truncate = [](int bytes) {
        return Json::Object{{"frontMatter", "none"},
                            {"outputBudget", Json::Object{{"bytes", bytes}, {"overflow", "truncate"}}}};
    };
    // With 10 bytes the first paragraph fits and the second would make 14. It is dropped whole, as
    // a paragraph is not cut in the middle.
    MarkdownResult cut = irToMd(doc, Json::object(), truncate(10));
    EXPECT_EQ(cut.markdown, "123456\n");
    EXPECT_EQ(lossCodes(cut), (std::vector<std::string>{"doc/truncated kept 6 bytes of text; 1 blocks and 0 table rows dropped"}));

    Json table = document({container("table", {row({cell({para("aaaa")})}), row({cell({para("bbbb")})}),
                                                 row({cell({para("cc")})})}),
                           para("z")});
    // Tables are cut between rows. The first row takes 4 of the 5 bytes and the second would make
    // 8, so it and the row after it are dropped. The paragraph "z" would still fit, at 4 + 1 = 5,
    // but nothing is printed after the cut.
    MarkdownResult rows = irToMd(table, Json::object(), truncate(5));
    EXPECT_EQ(rows.markdown, "| aaaa |\n| --- |\n");
    EXPECT_EQ(rows.losses[0].detail, "kept 4 bytes of text; 1 blocks and 2 table rows dropped");

    // EXPECT_THROW checks the type alone, so the inner handler compares the message and throws
    // again; without the rethrow the outer check would see no exception. The options name no
    // overflow, which means that passing the budget fails.
    EXPECT_THROW(
        {
            try {
                irToMd(doc, Json::object(), Json::Object{{"outputBudget", Json::Object{{"bytes", 10}}}});
            } catch (const qor::fw::Error& e) {
                EXPECT_STREQ(e.what(), "radoz: output too large");
                throw;
            }
        },
        qor::fw::Error);
    // The limit is inclusive: exactly 14 bytes of text pass a budget of 14.
    EXPECT_NO_THROW(irToMd(doc, Json::object(), Json::Object{{"outputBudget", Json::Object{{"bytes", 14}}}}));
}

// Blocks written one at a time as a converter hands them on: the budget
// fails the block that passes it, before later ones are even made, and a
// block cut away still has its notes counted, as in a whole document.
TEST(MdWriter, StreamEnforcesTheBudgetAsBlocksCome) {
    // The first two blocks use up exactly 14 bytes and are accepted. One more byte fails inside
    // add(), without waiting for finish().
    qor::core::MarkdownStream stream(Json::Object{{"frontMatter", "none"}, {"outputBudget", Json::Object{{"bytes", 14}}}});
    stream.add(para("123456"));
    stream.add(para("12345678"));
    EXPECT_THROW(stream.add(para("9")), qor::fw::Error);

    Json note = container("note", {para("n")}, Json::Object{{"class", "footnote"}, {"mark", nullptr}});
    Json doc = document({para("123456"), para({run("ab"), note}), para({note})});
    // The first paragraph fills the 6 bytes exactly, so the second, with 2 more, starts the cut.
    const Json opts = Json::Object{{"frontMatter", "none"}, {"outputBudget", Json::Object{{"bytes", 6}, {"overflow", "truncate"}}}};
    qor::core::MarkdownStream cut(opts);
    for (const Json& block : doc["children"].asArray()) cut.add(block);
    // finish() gets the whole document after its blocks were added one by one; they must be the
    // same blocks in the same order for the result to match irToMd.
    MarkdownResult streamed = cut.finish(doc, Json::object());
    EXPECT_EQ(streamed.markdown, "123456\n");
    // Two blocks follow the kept one, yet the loss counts one: the last holds nothing but a note,
    // which has no text to print while footnotes are off. The truncation is listed before the
    // notes.
    EXPECT_EQ(lossCodes(streamed),
              (std::vector<std::string>{"doc/truncated kept 6 bytes of text; 1 blocks and 0 table rows dropped",
                                        "note/dropped footnote", "note/dropped footnote"}));
    EXPECT_EQ(lossCodes(irToMd(doc, Json::object(), opts)), lossCodes(streamed));
}

// With `footnotes` each note is a reference where it stood and a definition
// at the end: numbered in order, a custom mark kept where it makes a label.
TEST(MdWriter, NotesAsFootnotes) {
    // A null mark asks for a number. The class changes nothing in the output, so footnotes and
    // endnotes share one numbering.
    auto note = [](Json::Array blocks, Json mark = nullptr, const char* cls = "footnote") {
        return container("note", std::move(blocks), Json::Object{{"class", cls}, {"mark", std::move(mark)}});
    };
    const Json withFootnotes = Json::Object{{"frontMatter", "none"}, {"footnotes", true}};
    struct Case {
        Json::Array blocks;
        std::string markdown;
    };
    // In the second case "*" serves as a label once. "a b" contains a blank and is numbered 1, the
    // repeated "*" is already taken and becomes 2, and the empty note becomes 3 with nothing after
    // its colon. Custom labels use up no number. Further blocks of a definition are indented by
    // four blanks.
    const Case cases[] = {
        {{para({run("a"), note({para("one")}), run(" b"), note({para("two")}, nullptr, "endnote")})},
         "a[^1] b[^2]\n\n[^1]: one\n\n[^2]: two\n"},
        {{para({run("x"), note({para("star")}, "*"), note({para("spaced")}, "a b"), note({para("again")}, "*"),
                note({})})},
         "x[^*][^1][^2][^3]\n\n[^*]: star\n\n[^1]: spaced\n\n[^2]: again\n\n[^3]:\n"},
        {{heading(1, "T"), para({run("n"), note({para("p"), list({item({para("i")}), item({para("j")})})})})},
         "# T\n\nn[^1]\n\n[^1]: p\n\n    - i\n    - j\n"},
        {{para({run("outer"), note({para({run("inner"), note({para("deep")}, "2")})})}), para({note({para("last")})})},
         // A note inside a note is met when its definition is written; its
         // mark "2" is taken by then.
         "outer[^1]\n\n[^2]\n\n[^1]: inner[^3]\n\n[^2]: last\n\n[^3]: deep\n"},
        // A field beside the note: the paragraph is rebuilt with the field
        // as a run, and the definition is read from the rebuilt note.
        {{para({note({para({run("noted "), run("a very long text that lives on the heap")})}),
                Json::Object{{"kind", "field"}, {"text", "7"}}})},
         "[^1]7\n\n[^1]: noted a very long text that lives on the heap\n"},
    };
    for (const Case& c : cases) {
        MarkdownResult result = irToMd(document(c.blocks), Json::object(), withFootnotes);
        EXPECT_EQ(result.markdown, c.markdown);
        // A note written as a footnote is kept, so it must not be reported as a loss.
        EXPECT_TRUE(result.losses.empty()) << result.markdown;
    }
    // Notes in headers and footers go with them.
    Json regions = document({para({run("body"), note({para("kept")})})},
                            Json::Object{{"header", Json::Object{{"default", Json::Array{para({note({para("h")})})}}}}});
    // Here the body note is kept, and the single dropped note is the one in the header.
    MarkdownResult kept = irToMd(regions, Json::object(), withFootnotes);
    EXPECT_EQ(kept.markdown, "body[^1]\n\n[^1]: kept\n");
    EXPECT_EQ(lossCodes(kept), (std::vector<std::string>{"layout/region-dropped header", "note/dropped footnote"}));
    // The same document with footnotes off loses both notes, hence two entries after the region.
    MarkdownResult dropped = irToMd(regions, Json::object(), kNoFrontMatter);
    EXPECT_EQ(dropped.markdown, "body\n");
    EXPECT_EQ(lossCodes(dropped), (std::vector<std::string>{"layout/region-dropped header", "note/dropped footnote",
                                                            "note/dropped footnote"}));
}

// A budget needs bytes as a positive whole number, may add a known overflow mode and accepts no
// other key. The document is empty, so the error can come from the options alone: they are checked
// even when there is nothing to print.
TEST(MdWriter, RefusesBadOptions) {
    struct Case {
        Json opts;
        const char* message;
    };
    const Case cases[] = {
        {Json::Object{{"frontMatter", "yaml"}}, "radoz: bad front matter"},
        {Json::Object{{"frontMatter", "none"}, {"outputBudget", Json::Object{{"bytes", 0}}}}, "radoz: bad output budget"},
        {Json::Object{{"outputBudget", Json::Object{{"bytes", 1.5}}}}, "radoz: bad output budget"},
        {Json::Object{{"outputBudget", Json::Object{{"bytes", 5}, {"overflow", "drop"}}}}, "radoz: bad output budget"},
        {Json::Object{{"outputBudget", Json::Object{{"bytes", 5}, {"extra", 1}}}}, "radoz: bad output budget"},
        {Json::Object{{"outputBudget", Json::Object{{"overflow", "throw"}}}}, "radoz: bad output budget"},
        {Json::Object{{"footnotes", "yes"}}, "radoz: bad footnotes"},
    };
    for (const auto& c : cases) {
        try {
            irToMd(document({}), Json::object(), c.opts);
            // Reached when irToMd accepts the options; the message names the error that should
            // have come.
            ADD_FAILURE() << c.message;
        } catch (const qor::fw::Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A value that is not a record gives an empty body, not a failure.
    EXPECT_EQ(irToMd(Json("text"), Json::object(), kNoFrontMatter).markdown, "");
}

}  // namespace
