// Hostile text: safe mode, the tag filter, limits, the sanitiser and the URL
// policy; and the front matter extension.
#include <gtest/gtest.h>

#include <string>

#include "md/errors.h"
#include "md/md.h"

namespace {

using namespace qor::md;

// Checks what the engine lets through and what it refuses when the text is hostile. Markdown
// passes through parsing, where a broken limit raises ContractError, then rendering, where safe
// mode, the tag filter and the URL policy act, and last through the sanitiser if the options ask
// for it. The sanitiser, the URL check and the node budget are also called on their own. This
// helper uses a new engine and default options unless given others, so a case shows the effect of
// just the options it sets.
std::string render(std::string_view markdown, MdOptions options = {}) { return createMd(options)->renderHtml(markdown); }

// Switches off safe mode alone. The tag filter has its own option and stays on, which the tests of
// that filter rely on.
MdOptions unsafe() {
    MdOptions options;
    options.html.safe = false;
    return options;
}

TEST(SafeMode, RawHtmlIsDroppedAndDangerousDestinationsBlanked) {
    // The script is a raw block and goes with its content. The inline tags are dropped one by one,
    // so the x between them remains.
    EXPECT_EQ(render("<script>alert(1)</script>\n\na <b>x</b>"), "<p>a x</p>\n");
    const char* dangerous[] = {"javascript:alert(1)", "VBScript:x", "FILE:///etc/passwd", "data:text/html,x",
                               "%20javascript:x"};
    for (const char* url : dangerous) {
        const std::string html = render(std::string("[a](") + url + ")");
        if (std::string_view(url).starts_with("%")) {
            // The %20 is three ordinary characters, so the destination does not start with the
            // script scheme and is not blanked. Only that is checked, not the exact output.
            EXPECT_NE(html, "<p><a href=\"\">a</a></p>\n") << "percent-escaped blank is no white space";
        } else {
            EXPECT_EQ(html, "<p><a href=\"\">a</a></p>\n") << url;
        }
    }
    EXPECT_EQ(render("![p](data:image/png;base64,AA)"), "<p><img src=\"\" alt=\"p\" /></p>\n");
    MdOptions images;
    images.html.allowDataImage = true;
    EXPECT_EQ(render("![p](data:image/png;base64,AA)", images), "<p><img src=\"data:image/png;base64,AA\" alt=\"p\" /></p>\n");
    // The option admits certain image types, not data URLs in general: png passes and svg is still
    // blanked. The img element and its alt text stay either way.
    EXPECT_EQ(render("![p](data:image/svg;base64,AA)", images), "<p><img src=\"\" alt=\"p\" /></p>\n");
}

TEST(SafeMode, TrustedNodesAreWrittenEvenInSafeMode) {
    const auto doc = createMd()->parse("a");
    // Markup given to these two helpers is written as it stands with safe mode on, so Markdown
    // from a user must not be passed to them.
    doc->firstChild()->appendChild(trustedHtmlInline("<kbd>k</kbd>"));
    doc->appendChild(trustedHtmlBlock("<div>d</div>"));
    EXPECT_EQ(createMd()->render(doc.get()), "<p>a<kbd>k</kbd></p>\n<div>d</div>\n");
}

TEST(SafeMode, TagFilterDisarmsTheDisallowedTags) {
    // Only the opening "<" is escaped, which is enough to stop the tag. Names match in any case
    // but as a whole, so <scripts> is left alone.
    EXPECT_EQ(render("a <TITLE>x</title> <Xmp> <em> <scripts>", unsafe()),
              "<p>a &lt;TITLE>x&lt;/title> &lt;Xmp> <em> <scripts></p>\n");
    MdOptions raw = unsafe();
    raw.html.disallowedRawHtml = false;
    EXPECT_EQ(render("<iframe src=x>", raw), "<iframe src=x>\n");
}

TEST(SafeMode, CallOptionsAreLaidOverTheInstance) {
    const auto md = createMd();
    const auto doc = md->parse("<i>x</i>");
    // The tree keeps the raw tags even though they are not printed here; the second render of the
    // same tree brings them out.
    EXPECT_EQ(md->render(doc.get()), "<p>x</p>\n");
    RenderOptions call;
    call.safe = false;
    EXPECT_EQ(md->render(doc.get(), call), "<p><i>x</i></p>\n");
    // Fields left unset in the call options keep the engine's values. The false set above is still
    // in force here.
    call.softbreak = "<br />";
    EXPECT_EQ(md->renderHtml("a\nb", call), "<p>a<br />b</p>\n");
    try {
        md->render(nullptr);
        FAIL() << "no error for a null root";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.code(), "md/render-invalid-root");
    }
}

TEST(Limits, EachLimitFailsWithItsKind) {
    struct Case {
        const char* kind;
        std::string markdown;
        MdOptions options;
        const char* message;
    };
    // One record per case, each with a single limit tightened, so that no other limit can fail
    // first.
    MdOptions nodes, depth, url, padding;
    nodes.maxNodes = 5;
    depth.maxDepth = 4;
    url.maxUrlLength = 10;
    padding.maxTablePadding = 3;
    const Case cases[] = {
        {"maxNodes", "a *b* c *d* e", nodes, "md.parse: node count exceeded limit (5)"},
        {"maxDepth", "*a **b [c *d*](e)**", depth, "md.parse: nesting depth exceeded limit (4)"},
        {"maxUrlLength", "[a](https://example.com/long)", url, "md.parse: URL length exceeded limit (10)"},
        // Two short rows under a three-column header: two empty cells each.
        {"maxTablePadding", "|a|b|c|\n|-|-|-|\n|x|\n|y|", padding, "md.parse: table padding exceeded limit (3)"},
    };
    for (const auto& c : cases) {
        try {
            createMd(c.options)->parse(c.markdown);
            // Unlike FAIL, this does not leave the test, so the remaining limits are still tried.
            ADD_FAILURE() << "no error for " << c.kind;
        } catch (const ContractError& e) {
            EXPECT_EQ(e.code(), "md/limit-exceeded");
            EXPECT_STREQ(e.what(), c.message);
            // The error also carries the option's name as the first value of its context, so a
            // caller need not read the message.
            EXPECT_EQ(e.context().asObject().at(0).second.asString(), c.kind);
        }
    }
}

TEST(Limits, OptionRecordsSwitchLimitsOffOrFallBack) {
    using qor::fw::Json;
    // JSON has no number for infinity, so the string stands for "no limit". A negative number is
    // not taken as a limit and gives the default, while 20 is used as it is.
    const MdOptions off = mdOptionsFromJson(Json(Json::Object{{"maxNodes", "Infinity"}, {"maxDepth", -3}, {"maxUrlLength", 20}}));
    EXPECT_EQ(off.maxNodes, std::nullopt);
    EXPECT_EQ(off.maxDepth, std::optional<std::size_t>(kDefaultMaxDepth));
    EXPECT_EQ(off.maxUrlLength, std::optional<std::size_t>(20));
    std::string many;
    // Each repetition makes an emphasis node, its text and the blank after it, about 180,000 nodes
    // in all.
    for (int i = 0; i < 60000; ++i) many += "*a* ";
    EXPECT_THROW(createMd()->parse(many), ContractError);
    EXPECT_NO_THROW(createMd(off)->parse(many));
}

// A wide header over many one-cell rows: each row would be padded to the
// header's width, turning 80 KB of Markdown into gigabytes of HTML.
TEST(Limits, WideHeaderOverShortRowsIsRefusedBeforeRendering) {
    std::string markdown = "|";
    for (int i = 0; i < 20000; ++i) markdown += "a|";
    markdown += "\n|";
    for (int i = 0; i < 20000; ++i) markdown += "-|";
    markdown += "\n";
    for (int i = 0; i < 10000; ++i) markdown += "x\n";
    MdOptions options;
    // With the node limit off, the error can come only from the padding limit: 10,000 rows that
    // lack 19,999 cells each would need 199,990,000.
    options.maxNodes = std::nullopt;
    try {
        createMd(options)->renderHtml(markdown);
        FAIL() << "no error";
    } catch (const ContractError& e) {
        EXPECT_STREQ(e.what(), "md.parse: table padding exceeded limit (1000000)");
    }
    // Padding within the limit renders as before.
    EXPECT_EQ(render("|a|b|\n|-|-|\n|x|"),
              "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>x</td>\n<td></td>\n</tr>\n</tbody>\n</table>\n");
}

TEST(Engine, UseInstallsOnceAndRejectsNull) {
    const auto md = createMd();
    // The two calls count as one extension, and use() returns the engine so that calls can be
    // chained.
    md->use(frontMatterExtension()).use(frontMatterExtension());
    EXPECT_EQ(md->extensions().size(), 1u);
    try {
        md->use(nullptr);
        FAIL() << "no error";
    } catch (const ContractError& e) {
        EXPECT_EQ(e.code(), "md/use-bad-extension");
        EXPECT_STREQ(e.what(), "md.use: extension must be { name, install(md) }");
    }
}

TEST(FrontMatter, IsCutOffAndKept) {
    const auto md = createMd();
    md->use(frontMatterExtension());
    // A byte order mark before the opening fence and blanks after the closing one do not stop the
    // block from being recognised.
    const auto doc = md->parse("\xEF\xBB\xBF---\ntitle: x\n---  \n# H\n");
    EXPECT_EQ(md->render(doc.get()), "<h1>H</h1>\n");
    // Data keeps its entries in order and the front matter is the last one. Its value holds the
    // format first and then the text without the fences.
    const auto& fm = doc->extra().data.asObject().back();
    EXPECT_EQ(fm.first, "frontmatter");
    EXPECT_EQ(fm.second.asObject().at(0).second.asString(), "yaml");
    EXPECT_EQ(fm.second.asObject().at(1).second.asString(), "title: x");
    // No closing fence, or too short: parsed whole.
    EXPECT_EQ(md->renderHtml("+++\na = 1\n"), "<p>+++\na = 1</p>\n");
    EXPECT_FALSE(md->parse("---\n---")->extra().data.asObject().back().second.isNull());  // seven characters: empty block
    // The last entry is there but null when nothing was cut off, so code that reads it must test
    // the value.
    EXPECT_TRUE(md->parse("---\n--")->extra().data.asObject().back().second.isNull());
    EXPECT_EQ(md->renderHtml(";;;\n{}\n;;;\nbody"), "<p>body</p>\n");
}

TEST(Sanitizer, KeepsAllowedMarkupOnly) {
    struct Case {
        const char* html;
        const char* clean;
    } cases[] = {
        {"<p onclick=\"x()\" class=\"c\">a</p>", "<p class=\"c\">a</p>"},
        {"<script>x</script><b>b</b>", "<b>b</b>"},
        {"a<style>", "a"},
        {"<!-- c --><i>i</i>", "<i>i</i>"},
        {"<a href=\"javascript&#58alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"https://e.org\" target=\"_blank\">x</a>",
         "<a href=\"https://e.org\" target=\"_blank\" rel=\"noopener noreferrer\">x</a>"},
        {"<img src=\"data:image/png;base64,AA\" alt='a b'>", "<img alt=\"a b\" />"},
        {"<font color=red>t</font><br>", "t<br />"},
        {"<td style=\"x\" align=\"left\">", "<td align=\"left\">"},
        {"", ""},
    };
    // A disallowed tag such as font loses only its markup, while script and style lose their
    // content too, up to the end of the input if they are never closed. The &#58 case shows that
    // references are decoded before the URL is judged, even without a semicolon.
    for (const auto& c : cases) EXPECT_EQ(sanitizeHtml(c.html), c.clean) << c.html;
    SanitizeOptions options;
    // This set replaces the default one, so p is no longer allowed; its content is kept.
    options.allowedTags = std::set<std::string>{"em"};
    EXPECT_EQ(sanitizeHtml("<p><em>x</em></p>", options), "<em>x</em>");
    // The script tags are still removed, because they are not in the set; only their text now
    // stays.
    options.dropDangerousContent = false;
    EXPECT_EQ(sanitizeHtml("<script>x</script>", options), "x");
}

TEST(Sanitizer, RunsAfterRenderingWhenAsked) {
    MdOptions options = unsafe();
    // With safe mode off the renderer writes the span and its handler, and the sanitiser then
    // takes the handler out of the finished HTML.
    options.sanitize = true;
    EXPECT_EQ(render("<span onmouseover=x>a</span> [l](https://x.org)", options),
              "<p><span>a</span> <a href=\"https://x.org\">l</a></p>\n");
}

TEST(UrlPolicy, Decisions) {
    struct Case {
        const char* url;
        bool safe;
    } cases[] = {
        {"", true}, {"#top", true}, {"/a", true}, {"?q", true}, {"./a", true}, {"a/b:c", true}, {"page", true},
        {"https://x", true}, {"MAILTO:a@b", true}, {"tel:1", true}, {"java\tscript:x", false}, {"jar:x", false},
        {"data:image/png;base64,x", false}, {"irc://x", false}, {" javascript:x", false},
    };
    // Schemes must be known to pass, so jar: and irc: fail without being named as bad. A colon
    // after a slash, as in a/b:c, starts no scheme, and a tab or leading blank does not hide one.
    for (const auto& c : cases) EXPECT_EQ(isSafeUrl(c.url), c.safe) << c.url;
    EXPECT_TRUE(isSafeUrl("data:image/gif,x", UrlPolicy{true, {}}));
}

}  // namespace

// The names resolve here because the using directive in the unnamed namespace above also reaches
// the enclosing scope.
TEST(Limits, NodeBudgetStopsAParseAsItMakesNodes) {
    {
        // The first number is how many nodes may still be made, the second only the figure the
        // message reports. That is why the error below says 7 after two nodes.
        NodeBudget outer(2, 7);
        // The node is dropped at once but stays charged: the budget counts nodes made, not nodes
        // alive.
        makeNode(NodeType::Text);
        {
            NodeBudget inner(0, 3);
            // The inner budget replaces the outer one while it lives. Its failure costs the outer
            // nothing, so one node is left for the line after this block.
            EXPECT_THROW(makeNode(NodeType::Text), ContractError);
        }
        makeNode(NodeType::Text);
        try {
            makeNode(NodeType::Text);
            ADD_FAILURE() << "the spent budget let a node through";
        } catch (const ContractError& e) {
            EXPECT_STREQ(e.what(), "md.parse: node count exceeded limit (7)");
        }
    }
    EXPECT_NO_THROW(makeNode(NodeType::Text));  // no budget outside a parse

    // A text that would make millions of nodes fails with the limit, and a
    // parse without a limit is not charged.
    MdOptions few;
    few.maxNodes = 50;
    std::string links;
    for (int i = 0; i < 200000; ++i) links += "www.a.b a@b.c ";
    EXPECT_THROW(createMd(few)->parse(links), ContractError);
    MdOptions none;
    none.maxNodes = std::nullopt;
    EXPECT_NO_THROW(createMd(none)->parse("a *b* c"));
}
