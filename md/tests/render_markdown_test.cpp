// The Markdown printer: the printing rules the converter's writer shares, and
// round trips (print, parse again, compare the HTML).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "html_normalize.h"
#include "md/md.h"
#include "spec_examples.h"

namespace {

using namespace qor::md;

std::string reprint(std::string_view markdown) { return createMd()->renderMarkdown(markdown); }

TEST(RenderMarkdown, PrintingRules) {
    struct Case {
        const char* markdown;
        const char* printed;
    } cases[] = {
        {"", ""},
        {"Title\n=====\n\ntext", "# Title\n\ntext\n"},
        {"1\\. one", "1\\. one\n"},
        {"\\- item", "\\- item\n"},
        {"\\*\\*\\*", "\\*\\*\\*\n"},
        {"\\+ a\n\\## b\n\\#######c", "\\+ a\n\\## b\n#######c\n"},
        {"a\\\n\\---\n", "a\\\n\\---\n"},
        {"  \\===", "\\===\n"},
        {"a\n\\-- -\n\\--- -", "a\n\\-- -\n\\--- -\n"},
        {"*a* **b** ~~c~~ `d`", "*a* **b** ~~c~~ `d`\n"},
        {"`` a`b ``", "``a`b``\n"},
        {"`` `a ``", "`` `a ``\n"},
        {"` `` `", "``` `` ```\n"},
        {"a_b [c] 1 < 2 > 0 \\\\ ~e", "a\\_b \\[c\\] 1 \\< 2 \\> 0 \\\\ \\~e\n"},
        {"![p](a\\(1\\))", "![p](a\\(1\\))\n"},
        {"[l](/u \"t\\\"q\")", "[l](/u \"t\\\"q\")\n"},
        {"***", "---\n"},
        {"    code\n", "```\ncode\n```\n"},
        {"~~~ py\n````\n~~~", "`````py\n````\n`````\n"},
        {"~~~\n   ```\n~~~", "````\n   ```\n````\n"},
        {"# a \\#\n## \\##\n### a#", "# a \\#\n\n## \\##\n\n### a#\n"},
        {"\\&amp; &#35; & &x", "\\&amp; # & &x\n"},
        {"```\n```", "```\n```\n"},
        {"> a\n>\n> b\n\nc", "> a\n>\n> b\n\nc\n"},
        {"* a\n* b\n\n      code", "- a\n- b\n  ```\n  code\n  ```\n"},
        {"3. x\n4. y", "3. x\n4. y\n"},
        {"- [x] a\n- [ ] b\n  - c", "- [x] a\n- [ ] b\n  - c\n"},
        {"-\n- a", "-\n- a\n"},
        {"- a\n\n* b\n\n+ c\n\n1. d\n\n1) e\n\n1. f", "- a\n\n* b\n\n- c\n\n1. d\n\n1) e\n\n1. f\n"},
        {"| a | b |\n|:-|-:|\n| x\\|y | `p\\|q` |\n| z |", "| a | b |\n| --- | --- |\n| x\\|y | `p\\|q` |\n| z |\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(reprint(c.markdown), c.printed) << c.markdown;
}

TEST(RenderMarkdown, DestinationsWithBlanksOrControlsAreAngled) {
    const auto doc = makeNode(NodeType::Document);
    Node* paragraph = doc->appendChild(makeNode(NodeType::Paragraph));
    for (const char* destination : {"Picture 1", "a<b>\\c", "x\r\ny\nz", "(p)"}) {
        Node* image = paragraph->appendChild(makeNode(NodeType::Image));
        image->editExtra().destination = destination;
        image->appendChild(makeText("alt"));
    }
    EXPECT_EQ(printMarkdown(*doc), "![alt](<Picture 1>)![alt](<a\\<b\\>\\\\c>)![alt](<x%0Ay%0Az>)![alt](\\(p\\))\n");
}

TEST(RenderMarkdown, TreesTooDeepToPrintFail) {
    MdOptions unlimited;
    unlimited.maxDepth = std::nullopt;
    const auto md = createMd(unlimited);
    const auto deep = md->parse(std::string(20000, '>') + " a\n");
    try {
        md->renderMarkdown(*deep);
        FAIL() << "no error";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.code(), "md/limit-exceeded");
    }
    EXPECT_NO_THROW(md->renderHtml(*deep));  // the HTML renderer does not recurse
}

// Printed examples must parse back to the same HTML, except where the
// printing rules cannot express the tree.
TEST(RenderMarkdown, CommonMarkExamplesRoundTrip) {
    const auto examples = spectest::loadExamples("commonmark/spec-tests.json");
    ASSERT_FALSE(examples.empty());
    MdOptions options;
    options.html.safe = false;
    options.html.disallowedRawHtml = false;
    options.inlines.extendedAutolinks = false;
    const auto md = createMd(options);
    // Trees the printing rules cannot express, by reason.
    const std::set<int> inexpressible = {
        // loose lists and items of several blocks: printed tight, their blocks merge
        4, 5, 108, 109, 254, 256, 258, 259, 262, 263, 264, 270, 271, 273, 274, 277, 286, 287, 288, 290, 306, 307,
        309, 311, 313, 314, 315, 316, 317, 319, 324, 325, 326,
        // a line feed or tab from a numeric reference is printed as such
        39, 40,
        // a thematic break as an item's first block prints "- ---", itself a thematic break
        61,
        // backticks in the info string of a backtick fence
        146,
        // nested emphasis prints as "**", strong emphasis
        461, 463,
        // a literal "!" before a link turns the link into an image
        593,
    };
    int same = 0;
    for (const auto& example : examples) {
        const std::string html = md->renderHtml(example.markdown);
        const std::string printed = md->renderMarkdown(example.markdown);
        const bool roundTrips = spectest::normalizeHtml(html) == spectest::normalizeHtml(md->renderHtml(printed));
        same += roundTrips;
        if (inexpressible.count(example.number)) {
            EXPECT_FALSE(roundTrips) << "example " << example.number << " round-trips now: drop it from the list";
        } else {
            EXPECT_TRUE(roundTrips) << "example " << example.number << "\n--- markdown\n" << example.markdown
                                    << "--- printed\n" << printed;
        }
    }
    std::printf("round trip: %d of %zu examples\n", same, examples.size());
}

}  // namespace
