// Block and inline parsing beyond the published examples: the GFM passes,
// this engine's own rules (tight/loose lists, definitions, limits) and the
// inline options.
#include <gtest/gtest.h>

#include <string>

#include "md/ast_manipulation.h"
#include "md/block_parser.h"
#include "md/errors.h"
#include "md/md.h"

namespace {

using namespace qor::md;

// Each test feeds short Markdown to the engine and checks the HTML, the node tree or the error
// that comes back. The usual route is createMd(), which finds the blocks first and then reads
// inline markup from their text; other tests call parseBlocks or InlineParser directly to look at
// one stage alone. The helper here builds a new engine for each call, so no options or state pass
// from one case to the next. Node pointers taken from a tree are usable only while the document
// that owns them is alive.
std::string html(std::string_view markdown, MdOptions options = {}) { return createMd(options)->renderHtml(markdown); }

// The result can be null, so callers assert on it before they dereference it.
Node* first(Node& root, NodeType type) {
    return findFirst(root, [type](const Node& n) { return n.type == type; });
}

TEST(BlockParser, TableWithAlignmentsAndAShortRow) {
    const auto doc = createMd()->parse("| a | b |\n|:-- | --:|\n| 1 |\n");
    Node* table = first(*doc, NodeType::Table);
    ASSERT_NE(table, nullptr);
    // This has to be a fatal check: the next two lines index the vector and would read past its
    // end if a column were lost.
    ASSERT_EQ(table->extra().align.size(), 2u);
    EXPECT_EQ(table->extra().align[0], Align::Left);
    EXPECT_EQ(table->extra().align[1], Align::Right);
    // The body row has one cell under two columns. The second td is filled in for the output and
    // still takes its column's alignment.
    EXPECT_EQ(html("| a | b |\n|:-- | --:|\n| 1 |\n"),
              "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n</tr>\n</thead>\n"
              "<tbody>\n<tr>\n<td align=\"left\">1</td>\n<td align=\"right\"></td>\n</tr>\n</tbody>\n</table>\n");
}

TEST(BlockParser, TableRulesOfThisEngine) {
    struct Case {
        const char* markdown;
        const char* html;
    } cases[] = {
        // a table must begin a paragraph
        {"text\n| a | b |\n| - | - |\n", "<p>text\n| a | b |\n| - | - |</p>\n"},
        // header only: no tbody
        {"| a |\n| - |\n", "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n"},
        // dashes without a pipe under one line: setext heading
        {"a | b\n---\n", "<h2>a | b</h2>\n"},
        // cell count mismatch between header and delimiter row: no table
        {"| a | b |\n| - |\n", "<p>| a | b |\n| - |</p>\n"},
        // escaped pipes stay in the cell, also inside code
        {"| `a\\|b` |\n| - |\n", "<table>\n<thead>\n<tr>\n<th><code>a|b</code></th>\n</tr>\n</thead>\n</table>\n"},
        // extra cells are dropped
        {"| a |\n| - |\n| 1 | 2 |\n",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n</tbody>\n</table>\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(html(c.markdown), c.html) << c.markdown;
}

TEST(BlockParser, WideHeaderOverManyShortRowsAddsNoPaddingNodes) {
    std::string markdown = "|" + std::string(2000, 'a') + "\n";
    markdown.clear();
    for (int i = 0; i < 2000; ++i) markdown += "|a";
    markdown += "\n";
    for (int i = 0; i < 2000; ++i) markdown += "|-";
    markdown += "\n";
    // Header cells and their texts give about 4,000 nodes, and 2,000 rows of row, cell and text
    // give 6,000 more, so the tree stays near 10,000 as long as missing cells are not made into
    // nodes.
    for (int i = 0; i < 2000; ++i) markdown += "x\n";
    MdOptions options;
    options.maxNodes = 20000;  // 2000 x 2000 padded cells would be four million nodes
    // Each row lacks 1,999 cells, 3,998,000 in all. With the default padding limit left on, the
    // parse would throw for that reason and hide what is tested.
    options.maxTablePadding = std::nullopt;  // what rendering would add is not in question here
    EXPECT_NO_THROW(createMd(options)->parse(markdown));
}

TEST(BlockParser, TaskListItems) {
    // The change of marker splits this into three lists, and findAll gathers their four items in
    // document order. A capital X and a tab after the bracket are accepted; [y] is plain text, so
    // its state stays unset, which differs from false.
    const auto doc = createMd()->parse("- [x] done\n- [ ] open\n1. [X]\tordered\n- [y] no\n");
    const auto items = findAll(*doc, [](const Node& n) { return n.type == NodeType::Item; });
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]->checked, std::optional<bool>(true));
    EXPECT_EQ(items[1]->checked, std::optional<bool>(false));
    EXPECT_EQ(items[2]->checked, std::optional<bool>(true));
    EXPECT_EQ(items[3]->checked, std::nullopt);
    EXPECT_TRUE(doc->firstChild()->extra().list.tight);
    // The path is item, paragraph, text. The marker and the blank after it are gone from the
    // literal.
    EXPECT_EQ(items[0]->firstChild()->firstChild()->literal, "done");
    EXPECT_EQ(html("- [x] done\n- [ ] open\n"),
              "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n"
              "<li><input type=\"checkbox\" disabled=\"\" /> open</li>\n</ul>\n");
}

TEST(BlockParser, NulBecomesReplacementCharacter) {
    // The length is given because a view made from the bare literal would end at the NUL. The
    // expected text is split before "b" because b is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(html(std::string_view("a\0b", 3)), "<p>a\xEF\xBF\xBD" "b</p>\n");
}

TEST(BlockParser, DepthLimitNamesTheLimit) {
    BlockParseOptions options;
    options.maxDepth = 3;
    EXPECT_NO_THROW(parseBlocks("> > a\n", options));  // the paragraph is at depth 3
    try {
        // Depth counts from the document at 0, so the fourth quote would sit at 4, one more than
        // allowed.
        parseBlocks("> > > > a\n", options);
        // Without this line a parse that raises nothing would pass the test unnoticed.
        FAIL() << "no depth error";
    } catch (const ContractError& e) {
        EXPECT_EQ(e.code(), "md/limit-exceeded");
        EXPECT_STREQ(e.what(), "md.parse: nesting depth exceeded limit (3)");
    }
}

TEST(BlockParser, ListTightness) {
    struct Case {
        const char* markdown;
        bool tight;
    } cases[] = {
        {"- a\n- b\n", true},
        {"- a\n\n\n\n- b\n", false},
        {"- a\n\n  b\n- c\n", false},
        {"-     code\n\n- b\n", false},        // trailing blank lines of indented code separate
        {"- a\n- b\n\n  [r]: /u\n- c\n", false},  // a definition's lines still separate
        {"- a\n  - b\n\n- c\n", false},
        {"- ```\n  x\n\n\n  ```\n- b\n", true},  // blank lines inside code do not separate items
    };
    for (const auto& c : cases) {
        const auto doc = createMd()->parse(c.markdown);
        // For nested input this is the outer list. In the "- b" case the blank line follows the
        // inner item, yet it makes the outer list loose.
        Node* list = first(*doc, NodeType::List);
        ASSERT_NE(list, nullptr) << c.markdown;
        EXPECT_EQ(list->extra().list.tight, c.tight) << c.markdown;
    }
}

TEST(BlockParser, BlankLineRunsInListsKeepCodeContent) {
    EXPECT_EQ(html("- ```\n  a\n\n\n\n  b\n  ```\n"), "<ul>\n<li>\n<pre><code>a\n\n\n\nb\n</code></pre>\n</li>\n</ul>\n");
    // Of the five blanks after the dash, one belongs to the marker and four indent the code. The
    // last line therefore needs six: two to stay in the item and four for the code.
    EXPECT_EQ(html("-     a\n\n\n      b\n"), "<ul>\n<li>\n<pre><code>a\n\n\nb\n</code></pre>\n</li>\n</ul>\n");
}

TEST(BlockParser, FirstDefinitionWinsAndIsStoredInData) {
    // The reference stands before its definitions and resolves all the same, so links can be
    // settled only after the blocks have been read. Labels match without regard to case, which
    // makes [X] and [x] the same key.
    const auto doc = createMd()->parse("[x]\n\n[X]: /first\n[x]: /second\n");
    // A second engine renders the tree, so the tree itself must carry all that rendering needs.
    EXPECT_EQ(createMd()->render(doc.get()), "<p><a href=\"/first\">x</a></p>\n");
    EXPECT_EQ(doc->extra().data.asObject().at(0).first, "refmap");
}

TEST(BlockParser, WithoutInlineParserBlocksHoldTheirRawText) {
    const auto result = parseBlocks("# *a*\n\nb  \nc\n");
    EXPECT_EQ(result.document->firstChild()->firstChild()->literal, "*a*");
    // The two blanks before the line feed must survive this stage, because they are what inline
    // parsing turns into a hard break.
    EXPECT_EQ(result.document->lastChild()->firstChild()->literal, "b  \nc");
}

TEST(BlockParser, SourcePositions) {
    const auto doc = createMd()->parse("# h\n\n> a\n> b\n");
    const SourcePos quote = doc->lastChild()->sourcepos;
    EXPECT_EQ(quote.startLine, 3);
    EXPECT_EQ(quote.endLine, 4);
    EXPECT_EQ(doc->firstChild()->sourcepos.startColumn, 1);
}

TEST(InlineParser, StrikethroughCounts) {
    const auto doc = createMd()->parse("~~old~~ ~new~");
    const auto strikes = findAll(*doc, [](const Node& n) { return n.type == NodeType::Strikethrough; });
    ASSERT_EQ(strikes.size(), 2u);
    EXPECT_EQ(strikes[0]->delimiterCount, 2);
    EXPECT_EQ(strikes[1]->delimiterCount, 1);
    EXPECT_EQ(html("a ~~~old~~~"), "<p>a ~~~old~~~</p>\n");
    // Opening and closing runs must have the same length, and a run of three, as in the case
    // above, never strikes.
    EXPECT_EQ(html("~a~~"), "<p>~a~~</p>\n");
}

TEST(InlineParser, ExtendedAutolinks) {
    struct Case {
        const char* markdown;
        const char* html;
    } cases[] = {
        {"See www.example.com.", "<p>See <a href=\"http://www.example.com\">www.example.com</a>.</p>\n"},
        {"(https://x.org/a)", "<p>(<a href=\"https://x.org/a\">https://x.org/a</a>)</p>\n"},
        {"https://x.org/a_(b)", "<p><a href=\"https://x.org/a_(b)\">https://x.org/a_(b)</a></p>\n"},
        {"mail me@x.org now", "<p>mail <a href=\"mailto:me@x.org\">me@x.org</a> now</p>\n"},
        {"me@x.org- ", "<p>me@x.org-</p>\n"},
        {"[https://x.org](/y)", "<p><a href=\"/y\">https://x.org</a></p>\n"},
        {"http://a.b/c&hl;", "<p><a href=\"http://a.b/c\">http://a.b/c</a>&amp;hl;</p>\n"},
    };
    // The cases fix where a bare link ends: a final full stop, an unmatched closing parenthesis
    // and a tail shaped like an entity stay outside, while a balanced pair stays in. Text already
    // inside a link gets no second one.
    for (const auto& c : cases) EXPECT_EQ(html(c.markdown), c.html) << c.markdown;
    MdOptions off;
    off.inlines.extendedAutolinks = false;
    EXPECT_EQ(html("www.example.com", off), "<p>www.example.com</p>\n");
}

TEST(InlineParser, SmartQuotesAndDashes) {
    MdOptions options;
    options.inlines.smart = true;
    EXPECT_EQ(html("'a' \"b\" don't", options), "<p>\xE2\x80\x98" "a\xE2\x80\x99 \xE2\x80\x9C" "b\xE2\x80\x9D don\xE2\x80\x99t</p>\n");
    // Dashes have their own flag; smart stays set from above and makes the ellipsis. Two hyphens
    // give an en dash, three an em dash, four two en dashes, and those inside the address are left
    // alone.
    options.inlines.smartDashes = true;
    EXPECT_EQ(html("a--b a---b a----b wait... see https://x.org/a--b", options),
              "<p>a\xE2\x80\x93" "b a\xE2\x80\x94" "b a\xE2\x80\x93\xE2\x80\x93" "b wait\xE2\x80\xA6 see "
              "<a href=\"https://x.org/a--b\">https://x.org/a--b</a></p>\n");
}

TEST(InlineParser, CharacterReferences) {
    // A named reference needs its semicolon. Zero and 1114112, which is 0x110000 and one past the
    // last code point, become U+FFFD, while 0x80 maps to the euro sign as in HTML.
    EXPECT_EQ(html("&copy; &copy &#0; &#x80; &#1114112;"),
              "<p>\xC2\xA9 &amp;copy \xEF\xBF\xBD \xE2\x82\xAC \xEF\xBF\xBD</p>\n");
}

TEST(InlineParser, MathSpansNeedTheFlag) {
    InlineParser parser;
    RefMap refmap;
    auto paragraph = makeNode(NodeType::Paragraph);
    paragraph->stringContent = "$a+b$ and $$c$$ and $ $";
    parser.parse(*paragraph, refmap, InlineFlags{true});
    EXPECT_EQ(paragraph->firstChild()->type, NodeType::MathInline);
    EXPECT_EQ(paragraph->firstChild()->literal, "a+b");
    // The node between the two formulas is the text " and ", hence the two steps.
    EXPECT_EQ(paragraph->firstChild()->next()->next()->type, NodeType::MathBlock);
}

}  // namespace
