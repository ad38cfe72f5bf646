/*
 * Turns a syntax tree into an HTML string in one pass. renderHtml makes an HtmlWriter for the
 * call, whose render loop takes walker events and hands them to enter, which writes opening markup
 * and leaf content, and leave, which writes closing markup; both append to one output string.
 * Between events the writer keeps the depth of nested images, which silences tags inside alt text,
 * and two footnote counters, which open the list of notes once and close it when the Document is
 * left. The options decide what happens to raw HTML and link destinations on the way out.
 */
#include "md/render_html.h"

#include <algorithm>

#include "md/common.h"
#include "md/errors.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

// Matched in any case by isFilteredTag, which also checks the character after the name, so "title"
// does not catch "<titles>".
constexpr std::string_view kFilteredTags[] = {"title",   "textarea", "style",  "xmp",      "iframe",
                                              "noembed", "noframes", "script", "plaintext"};
constexpr std::string_view kDataImageTypes[] = {"png", "jpeg", "jpg", "gif", "webp", "svg+xml", "bmp", "ico", "avif", "apng"};

// Trees built by hand may carry any level; the tag stays h1 to h6.
int headingLevel(const Node& heading) { return heading.level < 1 ? 1 : heading.level > 6 ? 6 : heading.level; }

const char* alignName(Align align) {
    switch (align) {
        case Align::Left: return "left";
        case Align::Center: return "center";
        case Align::Right: return "right";
        default: return nullptr;
    }
}

// One writer serves one render: render moves the output out, and the counters are not reset. It
// holds a reference to the options, which must outlive it.
class HtmlWriter {
public:
    HtmlWriter(const HtmlOptions& options) : options_(options) {}
    std::string render(const Node& root);

private:
    // Starts a new line unless the output is empty or already at one, so callers may ask for it
    // before and after a block without making blank lines.
    void cr() {
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    }
    void text(std::string_view s) { appendEscapedHtml(out_, s); }
    // Writes markup only outside images, while text writes everywhere; that split leaves the bare
    // text of an image's children as its alt attribute. Code that appends to out_ directly
    // bypasses this check.
    void tag(std::string_view s) {
        if (altDepth_ == 0) out_ += s;
    }
    void rawHtml(const Node& node);
    // A refused destination writes nothing, so the caller's attribute comes out empty, as in
    // href="", and the link text still appears.
    void url(std::string_view destination) {
        if (options_.safe && isDangerousUrl(destination, options_.allowDataImage)) return;
        appendEncodedUrl(out_, destination);
    }
    void enter(const Node& node);
    void leave(const Node& node);
    void cell(const Node& cell, bool entering);
    void footnoteReference(const Node& reference);
    void footnoteDefinition(const Node& definition, bool entering);
    bool footnoteBackrefs(const Node& definition);
    // Paragraphs directly in an item of a tight list get no p tags. Both enter and leave ask here,
    // so the tags stay paired.
    static bool inTightList(const Node& paragraph) {
        const Node* item = paragraph.parent();
        return item && item->type == NodeType::Item && item->parent() && item->parent()->extra().list.tight;
    }

    const HtmlOptions& options_;
    std::string out_;
    int altDepth_ = 0;  // inside an image: only plain text is written, as the alt attribute
    // The first counts definitions entered; the second holds that count as it was when
    // back-references were last written. They are equal once the current definition has its links.
    int footnotesOpened_ = 0, footnoteBackrefsWritten_ = 0;
};

std::string HtmlWriter::render(const Node& root) {
    Walker walker(const_cast<Node*>(&root));
    while (auto event = walker.next()) {
        if (event->entering) enter(*event->node);
        else leave(*event->node);
    }
    return std::move(out_);
}

void HtmlWriter::rawHtml(const Node& node) {
    // With safe on, only trusted nodes pass, and they pass unfiltered; the tag filter works only
    // with safe off and disallowedRawHtml on.
    if (options_.safe && !node.trusted()) return;
    if (options_.safe || !options_.disallowedRawHtml) {
        out_ += node.literal;
        return;
    }
    const std::string_view s = node.literal;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Escaping just the "<" makes the tag show as text: "<script>" becomes "&lt;script>".
        if (s[i] == '<' && isFilteredTag(s, i)) out_ += "&lt;";
        else out_ += s[i];
    }
}

void HtmlWriter::enter(const Node& node) {
    switch (node.type) {
        case NodeType::Paragraph:
            if (inTightList(node)) return;
            cr();
            tag("<p>");
            return;
        case NodeType::Heading:
            cr();
            tag("<h" + std::to_string(headingLevel(node)) + ">");
            return;
        case NodeType::ThematicBreak:
            cr();
            tag("<hr />");
            cr();
            return;
        case NodeType::BlockQuote:
            cr();
            tag("<blockquote>");
            cr();
            return;
        case NodeType::List:
            cr();
            if (node.extra().list.type == ListType::Ordered) {
                if (node.extra().list.start && *node.extra().list.start != 1) tag("<ol start=\"" + std::to_string(*node.extra().list.start) + "\">");
                else tag("<ol>");
            } else {
                tag("<ul>");
            }
            cr();
            return;
        case NodeType::Item:
            tag("<li>");
            if (node.checked) tag(*node.checked ? "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> "
                                                : "<input type=\"checkbox\" disabled=\"\" /> ");
            return;
        case NodeType::CodeBlock: {
            cr();
            const std::string_view info = node.extra().info;
            // The language is the first word of the info string: "js title" gives the class
            // "language-js", and a word already starting with "language-" is not prefixed twice.
            // With no blank found, substr takes the whole string.
            const std::string_view word = info.substr(0, info.find_first_of(" \t\n"));
            if (word.empty()) {
                tag("<pre><code>");
            } else {
                out_ += "<pre><code class=\"";
                if (!word.starts_with("language-")) out_ += "language-";
                text(word);
                out_ += "\">";
            }
            text(node.literal);
            tag("</code></pre>");
            cr();
            return;
        }
        case NodeType::HtmlBlock:
            cr();
            rawHtml(node);
            cr();
            return;
        case NodeType::Text: text(node.literal); return;
        case NodeType::Softbreak:
            if (altDepth_) out_ += '\n';
            else out_ += options_.softbreak;
            return;
        case NodeType::Linebreak:
            if (altDepth_) out_ += '\n';
            else out_ += "<br />\n";
            return;
        case NodeType::Code:
            tag("<code>");
            text(node.literal);
            tag("</code>");
            return;
        case NodeType::HtmlInline:
            if (!altDepth_) rawHtml(node);
            return;
        case NodeType::Emph: tag("<em>"); return;
        case NodeType::Strong: tag("<strong>"); return;
        case NodeType::Strikethrough: tag("<del>"); return;
        case NodeType::Link:
            if (altDepth_) return;
            out_ += "<a href=\"";
            url(node.extra().destination);
            out_ += '"';
            if (!node.extra().title.empty()) {
                out_ += " title=\"";
                text(node.extra().title);
                out_ += '"';
            }
            out_ += '>';
            return;
        case NodeType::Image:
            // Only the outermost image writes its tag. For an image within an image the depth goes
            // 0, 1, 2 on entering and 1, 0 on leaving, so the inner one adds just its text to the
            // outer alt attribute, which leave closes when the depth is back to 0.
            if (altDepth_++) return;
            out_ += "<img src=\"";
            url(node.extra().destination);
            out_ += "\" alt=\"";
            return;
        case NodeType::Table:
            cr();
            tag("<table>");
            cr();
            return;
        case NodeType::TableRow:
            // The tree has no node for thead or tbody, so they are derived from the rows: a header
            // row is wrapped in thead, and the first row that follows it, or that opens the table,
            // opens tbody.
            if (node.isHeader) {
                tag("<thead>");
                cr();
            } else if (!node.prev() || node.prev()->isHeader) {
                tag("<tbody>");
                cr();
            }
            tag("<tr>");
            cr();
            return;
        case NodeType::TableCell: cell(node, true); return;
        case NodeType::FootnoteRef: footnoteReference(node); return;
        case NodeType::FootnoteDef: footnoteDefinition(node, true); return;
        default: return;  // types without an HTML form write nothing
    }
}

void HtmlWriter::leave(const Node& node) {
    switch (node.type) {
        case NodeType::Paragraph:
            if (inTightList(node)) return;
            // Only the last paragraph of a note takes the back-references, before its closing tag,
            // so that they sit at the end of its text.
            if (node.parent() && node.parent()->type == NodeType::FootnoteDef && !node.next()) {
                out_ += ' ';
                footnoteBackrefs(*node.parent());
            }
            tag("</p>");
            cr();
            return;
        case NodeType::Heading:
            tag("</h" + std::to_string(headingLevel(node)) + ">");
            cr();
            return;
        case NodeType::BlockQuote:
            cr();
            tag("</blockquote>");
            cr();
            return;
        case NodeType::List:
            cr();
            tag(node.extra().list.type == ListType::Ordered ? "</ol>" : "</ul>");
            cr();
            return;
        case NodeType::Item:
            tag("</li>");
            cr();
            return;
        case NodeType::Emph: tag("</em>"); return;
        case NodeType::Strong: tag("</strong>"); return;
        case NodeType::Strikethrough: tag("</del>"); return;
        case NodeType::Link: tag("</a>"); return;
        case NodeType::Image:
            if (--altDepth_) return;
            out_ += '"';
            if (!node.extra().title.empty()) {
                out_ += " title=\"";
                text(node.extra().title);
                out_ += '"';
            }
            out_ += " />";
            return;
        case NodeType::Table:
            // Mirrors the opening of tbody: a table with only a header row never opened one, so
            // none is closed.
            if (node.lastChild() && !node.lastChild()->isHeader) {
                tag("</tbody>");
                cr();
            }
            tag("</table>");
            cr();
            return;
        case NodeType::TableRow: {
            // Rows hold only the cells written; short rows get empty cells here.
            const Node* table = node.parent();
            std::size_t cells = 0;
            for (const Node* c = node.firstChild(); c; c = c->next()) ++cells;
            // For a table with three columns and a row with one cell, two empty cells follow, each
            // with its column's alignment. Cells beyond the alignment list are kept.
            if (table)
                for (std::size_t i = cells; i < table->extra().align.size(); ++i) {
                    Node padding(NodeType::TableCell);
                    padding.isHeader = node.isHeader;
                    padding.cellAlign = table->extra().align[i];
                    cell(padding, true);
                    cell(padding, false);
                }
            tag("</tr>");
            cr();
            if (node.isHeader) {
                tag("</thead>");
                cr();
            }
            return;
        }
        case NodeType::TableCell: cell(node, false); return;
        case NodeType::FootnoteDef: footnoteDefinition(node, false); return;
        case NodeType::Document:
            if (footnotesOpened_) out_ += "</ol>\n</section>\n";
            return;
        default: return;
    }
}

// The note's number, linking to its definition; the second and later
// references to one note get ids of their own for the back-references.
void HtmlWriter::footnoteReference(const Node& reference) {
    const std::string number = std::to_string(reference.extra().footnoteNumber);
    if (altDepth_) {
        text(number);
        return;
    }
    out_ += "<sup class=\"footnote-ref\"><a href=\"#fn-";
    appendEncodedUrl(out_, reference.literal);
    out_ += "\" id=\"fnref-";
    appendEncodedUrl(out_, reference.literal);
    // The first reference keeps the plain id "fnref-x" and the third gets "fnref-x-3";
    // footnoteBackrefs builds the same suffix, and the two must stay alike or the links back
    // break.
    if (reference.extra().footnoteUse > 1) out_.append(1, '-').append(std::to_string(reference.extra().footnoteUse));
    out_ += "\" data-footnote-ref>" + number + "</a></sup>";
}

// Definitions come last in the tree: the first one opens the list of notes.
void HtmlWriter::footnoteDefinition(const Node& definition, bool entering) {
    if (!entering) {
        if (footnoteBackrefs(definition)) out_ += '\n';
        out_ += "</li>\n";
        return;
    }
    if (!footnotesOpened_++) out_ += "<section class=\"footnotes\" data-footnotes>\n<ol>\n";
    out_ += "<li id=\"fn-";
    appendEncodedUrl(out_, definition.literal);
    out_ += "\">\n";
}

// A link back to each reference, once per definition: after its last
// paragraph, or after its last block when that is no paragraph.
bool HtmlWriter::footnoteBackrefs(const Node& definition) {
    // May be reached twice for one definition: on leaving its last paragraph and on leaving the
    // definition itself. The first call brings the two counters level, so the second returns false
    // and writes nothing.
    if (footnoteBackrefsWritten_ >= footnotesOpened_) return false;
    footnoteBackrefsWritten_ = footnotesOpened_;
    // The shown number counts definitions in tree order, so they must stand in the order of their
    // footnoteNumber to agree with the references.
    const std::string index = std::to_string(footnotesOpened_);
    for (int use = 1; use <= std::max(1, definition.extra().footnoteUse); ++use) {
        std::string suffix;
        if (use > 1) suffix.append(1, '-').append(std::to_string(use));
        if (use > 1) out_ += ' ';
        out_ += "<a href=\"#fnref-";
        appendEncodedUrl(out_, definition.literal);
        out_ += suffix + "\" class=\"footnote-backref\" data-footnote-backref data-footnote-backref-idx=\"" + index +
                suffix + "\" aria-label=\"Back to reference " + index + suffix + "\">\u21A9";
        if (use > 1) out_ += "<sup class=\"footnote-ref\">" + std::to_string(use) + "</sup>";
        out_ += "</a>";
    }
    return true;
}

void HtmlWriter::cell(const Node& node, bool entering) {
    const char* name = node.isHeader ? "th" : "td";
    if (!entering) {
        tag(std::string("</") + name + ">");
        cr();
        return;
    }
    tag(std::string("<") + name);
    if (const char* align = alignName(node.cellAlign)) tag(std::string(" align=\"") + align + "\"");
    tag(">");
}

}  // namespace

bool isDataImageUrl(std::string_view lower) {
    if (!lower.starts_with("data:image/")) return false;
    // Skips the 11 characters of "data:image/". The type must then end at ";" or ",":
    // "data:image/png;base64" passes and "data:image/pngx;" does not.
    const std::string_view rest = lower.substr(11);
    for (const auto type : kDataImageTypes)
        if (rest.starts_with(type) && rest.size() > type.size() && (rest[type.size()] == ';' || rest[type.size()] == ','))
            return true;
    return false;
}

bool isDangerousUrl(std::string_view url, bool allowDataImage) {
    std::size_t i = 0;
    while (i < url.size() && (isSpaceOrTab(url[i]) || isLineEnd(url[i]) || url[i] == '\f')) ++i;
    const std::string_view rest = url.substr(i);
    if (startsWithNoCase(rest, "javascript:") || startsWithNoCase(rest, "vbscript:") || startsWithNoCase(rest, "file:"))
        return true;
    if (!startsWithNoCase(rest, "data:")) return false;
    if (!allowDataImage) return true;
    // The first 32 bytes are enough: the longest accepted start, "data:image/svg+xml;", has 19,
    // and the rest of a long picture is not copied.
    std::string lower(rest.substr(0, 32));
    for (auto& c : lower) c = asciiLower(c);
    return !isDataImageUrl(lower);
}

bool isFilteredTag(std::string_view s, std::size_t pos) {
    std::size_t i = pos + 1;
    if (i < s.size() && s[i] == '/') ++i;
    for (const auto name : kFilteredTags) {
        if (!startsWithNoCase(s.substr(i), name)) continue;
        // A name counts only when it ends here: at the end of the text, a blank, a line end, a
        // form feed, ">" or "/". An unfinished "<script" at the end of the text counts too.
        const std::size_t end = i + name.size();
        if (end == s.size()) return true;
        const char c = s[end];
        if (c == '>' || c == '/' || isSpaceOrTab(c) || isLineEnd(c) || c == '\f') return true;
    }
    return false;
}

std::string renderHtml(const Node* root, const HtmlOptions& options) {
    if (!root)
        throw RenderError("renderHtml: invalid AST root (expected document node, got null)", "md/render-invalid-root");
    return HtmlWriter(options).render(*root);
}

}  // namespace qor::md
