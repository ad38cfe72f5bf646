// GitHub's footnotes: references, definitions, numbering by first reference,
// back-references; compared with cmark-gfm's library (footnotes on) where it
// is installed, and reprinted by the Markdown printer without change.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "html_normalize.h"
#include "md/md.h"

#ifdef QOR_HAVE_CMARK_GFM
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#endif

namespace {

using namespace qor::md;

// Documents that exercise one rule each.
const char* const kDocuments[] = {
    "Text[^1] and more[^two].\n\n[^1]: First.\n[^two]: Second.\n",
    // Numbered by first reference, whatever the order of the definitions.
    "B[^b] then A[^a].\n\n[^a]: Alpha.\n\n[^b]: Beta.\n",
    // Labels match as link labels do: case and inner blanks do not count.
    "See[^Note].\n\n[^note]: Matched without case.\n",
    // A reference to nothing stays text; an unused definition is dropped.
    "Dangling[^nope].\n\n[^unused]: Never shown.\n",
    // The first of two definitions of a label counts.
    "Twice[^x].\n\n[^x]: First one.\n\n[^x]: Second one.\n",
    // Three references to one note: back-references for each.
    "One[^n], two[^n], three[^n].\n\n[^n]: Shared.\n",
    // A note of several blocks: paragraphs, a list, code, a quote, a table.
    "Body[^long].\n\n[^long]: First paragraph.\n\n    - item one\n    - item two\n\n    ```\n    code here\n    ```\n\n    > quoted\n\n"
    "    | a | b |\n    | - | - |\n    | 1 | 2 |\n",
    // A definition that ends in code gets its back-reference after it.
    "Code[^c].\n\n[^c]:\n        only code\n",
    // Lazy continuation, and a definition interrupting a paragraph.
    "Lazy[^l].\n\n[^l]: starts here\nand continues lazily.\nafter\n[^m]: interrupts\n\nUse[^m].\n",
    // References in headings, emphasis, list items, table cells and links' neighbours.
    "# Head[^h]\n\n*emph[^h]*\n\n- item[^i]\n\n| c[^i] |\n| - |\n\n[link](/u)[^h]\n\n[^h]: Head note.\n[^i]: Item note.\n",
    // Definitions inside containers are moved to the end.
    "> Quote[^q].\n>\n> [^q]: Inside the quote.\n\nAfter.\n",
    // "![^" is "!" before a reference; brackets and odd labels.
    "Bang![^1] [^] [^ spaced] [^a*b*].\n\n[^1]: One.\n",
    // Labels that need escaping in addresses.
    "Odd[^\"<a>&'].\n\n[^\"<a>&']: Escaped.\n",
    // A reference inside a note links to a note the text numbered.
    "Text[^a] and[^b].\n\n[^a]: See also[^b].\n\n[^b]: Other.\n",
};

// cmark-gfm 0.29.0.gfm.6 labels every back-reference "Back to content" and
// numbers none (newer releases, and this engine, number them); it also
// writes "'" in addresses as a character reference.
std::string comparable(std::string html) {
    static const std::regex labels(R"( data-footnote-backref-idx="[^"]*"| aria-label="[^"]*")");
    static const std::regex quote("&#x27;");
    return spectest::normalizeHtml(std::regex_replace(std::regex_replace(html, labels, ""), quote, "'"));
}

TEST(Footnotes, MatchCmarkGfm) {
#ifndef QOR_HAVE_CMARK_GFM
    GTEST_SKIP() << "cmark-gfm's library is not installed";
#else
    MdOptions options;
    options.html.safe = false;
    const auto md = createMd(options);
    cmark_gfm_core_extensions_ensure_registered();
    const int flags = CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
    for (const char* document : kDocuments) {
        cmark_parser* parser = cmark_parser_new(flags);
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, document, std::char_traits<char>::length(document));
        cmark_node* tree = cmark_parser_finish(parser);
        char* rendered = cmark_render_html(tree, flags, cmark_parser_get_syntax_extensions(parser));
        const std::string theirs = rendered;
        free(rendered);
        cmark_node_free(tree);
        cmark_parser_free(parser);
        EXPECT_EQ(comparable(md->renderHtml(document)), comparable(theirs)) << document;
    }
#endif
}

TEST(Footnotes, ReprintedWithoutChange) {
    MdOptions options;
    options.html.safe = false;
    const auto md = createMd(options);
    for (const char* document : kDocuments) {
        const std::string printed = md->renderMarkdown(document);
        EXPECT_EQ(md->renderHtml(printed), md->renderHtml(document)) << document << "--- printed\n" << printed;
        EXPECT_EQ(md->renderMarkdown(printed), printed) << document;
    }
}

TEST(Footnotes, OffReadsLinkReferences) {
    MdOptions options;
    options.footnotes = false;
    EXPECT_EQ(createMd(options)->renderHtml("A[^1].\n\n[^1]: /target\n"), "<p>A<a href=\"/target\">^1</a>.</p>\n");
}

TEST(Footnotes, SafeModeKeepsNotesAndEscapesLabels) {
    const std::string html = createMd()->renderHtml("X[^<s>].\n\n[^<s>]: <script>alert(1)</script> note\n");
    EXPECT_NE(html.find("<a href=\"#fn-%3Cs%3E\" id=\"fnref-%3Cs%3E\" data-footnote-ref>1</a>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
}

}  // namespace
