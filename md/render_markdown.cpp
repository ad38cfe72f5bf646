// The Markdown printer: writes a tree back as Markdown by the printing rules
// that the converter's Markdown writer also follows, so the two agree byte
// for byte: ATX headings, fenced code, "-" bullets, tight lists, pipe tables,
// "*" emphasis and backslash escapes for the characters that could start markup.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "md/common.h"
#include "md/limits.h"
#include "md/md.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

// Where inline content is printed. Only in a Paragraph do breaks start a new line; a heading and a
// table cell must each fit on one line, so breaks in them become blanks.
enum class InlineContext { Paragraph, Heading, Cell };

// Always gives at least one piece: empty text gives one empty line, and "a" with a line feed gives
// "a" and an empty line. The pieces are views into the text, so callers keep the string in a
// variable while they loop.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

// Whether the text at `at` ("&" then an optional "#", letters or digits, and
// ";") would read as a character reference.
bool startsReference(std::string_view text, std::size_t at) {
    // Names are not looked up, so "&foo;" counts whether or not such a reference exists; the extra
    // backslash does no harm, as it reads back as a plain "&". "&#;" fails because end equals
    // start.
    std::size_t end = at + 1;
    if (end < text.size() && text[end] == '#') ++end;
    const std::size_t start = end;
    while (end < text.size() && end - start < 32 && isAsciiAlnum(static_cast<unsigned char>(text[end]))) ++end;
    return end > start && end < text.size() && text[end] == ';';
}

void appendEscapedText(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            // These are escaped wherever they stand, since they can start or end inline markup.
            // Characters that matter only at a line start, such as "#", "-" and "+", are left to
            // guardLine.
            case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '~':
                out += '\\';
                break;
            case '&':
                if (startsReference(text, i)) out += '\\';  // "&amp;" in text stays literal
                break;
            default: break;
        }
        out += c;
    }
}

std::size_t longestBacktickRun(std::string_view text) {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '`') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] == '`') ++i;
        longest = std::max(longest, i - start);
    }
    return longest;
}

// Longest backtick run that could close a fence: at a line start after at
// most three spaces.
std::size_t longestFenceRun(std::string_view content) {
    std::size_t longest = 0;
    for (const auto line : splitLines(content)) {
        std::size_t indent = 0;
        while (indent < 3 && indent < line.size() && line[indent] == ' ') ++indent;
        std::size_t run = 0;
        while (indent + run < line.size() && line[indent + run] == '`') ++run;
        longest = std::max(longest, run);
    }
    return longest;
}

void appendCodeSpan(std::string& out, std::string_view code) {
    // One backtick more than the longest run inside, so the content cannot close the span early:
    // "a``b" is fenced by three.
    const std::string fence(longestBacktickRun(code) + 1, '`');
    const auto padded = [](char c) { return c == '`' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // A reader of Markdown strips one blank from each side of a span that has both, so the padding
    // keeps an edge backtick from joining the fence and an edge blank from being lost: the code
    // "`x" is written as "`` `x ``".
    const bool pad = !code.empty() && (padded(code.front()) || padded(code.back()));
    out += fence;
    if (pad) out += ' ';
    out += code;
    if (pad) out += ' ';
    out += fence;
}

void appendTitle(std::string& out, std::string_view title) {
    if (title.empty()) return;
    out += " \"";
    for (const char c : title) {
        // A bare quote would end the title and a bare backslash could escape the next character,
        // so both get a backslash of their own.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// A paragraph line that would read as a block start gets a backslash:
// setext underlines, ordered and bullet markers, ATX heading markers.
std::string guardLine(std::string_view line) {
    // Up to three leading spaces do not stop a block marker, so the checks run on the text after
    // them and the spaces are kept in head.
    std::size_t indent = 0;
    while (indent < 3 && indent < line.size() && line[indent] == ' ') ++indent;
    const std::string_view rest = line.substr(indent);
    const std::string head(line.substr(0, indent));
    const auto blankOrEnd = [&](std::size_t i) { return i >= rest.size() || isSpaceOrTab(rest[i]); };
    // Only "-" and blanks ("--- -" too), or "=" then blanks: setext underline or thematic break.
    if (!rest.empty() && rest[0] == '-' && rest.find_first_not_of("- \t") == std::string_view::npos)
        return head + "\\" + std::string(rest);
    if (!rest.empty() && rest[0] == '=') {
        const std::size_t run = rest.find_first_not_of('=');
        if (run == std::string_view::npos || rest.find_first_not_of(" \t", run) == std::string_view::npos)
            return head + "\\" + std::string(rest);
    }
    // An ordered marker has at most nine digits. Scanning stops at ten, which is enough to leave
    // "1234567890." as plain text. The backslash goes before the delimiter, as in "1\. a", because
    // a backslash before a digit is not an escape.
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 10 && isAsciiDigit(rest[digits])) ++digits;
    if (digits >= 1 && digits <= 9 && digits < rest.size() && (rest[digits] == '.' || rest[digits] == ')') && blankOrEnd(digits + 1))
        return head + std::string(rest.substr(0, digits)) + "\\" + std::string(rest.substr(digits));
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+' || rest[0] == '*') && blankOrEnd(1))
        return head + "\\" + std::string(rest);
    std::size_t hashes = 0;
    while (hashes < rest.size() && rest[hashes] == '#') ++hashes;
    if (hashes >= 1 && hashes <= 6 && blankOrEnd(hashes)) return head + "\\" + std::string(rest);
    return std::string(line);
}

// Prints bottom up: each block method returns the Markdown of its subtree as a string, and an
// enclosing quote, list item or note then adds its prefix or indentation line by line. Nesting
// thus needs no shared indentation state; the one data member is depth_, counted by block and
// inlineNode together.
class MarkdownPrinter {
public:
    // Guards the recursion of the printer on trees deeper than any parse allows by default.
    struct DepthGuard {
        // When the limit is passed the constructor throws, so the destructor does not run and
        // depth_ stays raised; the printer is given up with the exception.
        explicit DepthGuard(int& depth) : depth_(depth) {
            if (++depth_ > kMaxPrintDepth)
                throw RenderError("renderMarkdown: nesting depth exceeded limit (" + std::to_string(kMaxPrintDepth) + ")",
                                  "md/limit-exceeded");
        }
        ~DepthGuard() { --depth_; }
        int& depth_;
    };

    std::string document(const Node& root) {
        std::string body = blocks(root, "\n\n");
        // Blocks are joined without a final line feed, so it is added once here; an empty document
        // gives an empty string.
        if (!body.empty()) body += '\n';
        return body;
    }

private:
    std::string blocks(const Node& parent, std::string_view separator) {
        std::string out;
        const Node* previous = nullptr;
        // Three bullet lists in a row print with "-", "*" and "-". An ordered list after a bullet
        // list takes its usual marker, as the types differ.
        bool previousAlternate = false;
        for (const Node* child = parent.firstChild(); child; child = child->next()) {
            // A list right after a list of its kind would continue it: every
            // other list of such a run takes the other marker.
            const bool alternate = child->type == NodeType::List && previous && previous->type == NodeType::List &&
                                   previous->extra().list.type == child->extra().list.type && !previousAlternate;
            std::string printed = block(*child, alternate);
            // Types that print nothing leave no doubled separator, and previous stays at the last
            // block printed, so two lists with such a node between them still count as neighbours.
            if (printed.empty() && child->type != NodeType::Paragraph && child->type != NodeType::CodeBlock) continue;
            if (!out.empty()) out += separator;
            out += printed;
            previous = child;
            previousAlternate = alternate;
        }
        return out;
    }

    std::string block(const Node& node, bool alternateMarkers = false) {
        const DepthGuard guard(depth_);
        switch (node.type) {
            case NodeType::Document: return blocks(node, "\n\n");
            case NodeType::Heading: {
                const int level = std::clamp(node.level, 1, 6);
                std::string content = inlines(node, InlineContext::Heading);
                // A closing run of "#" after a blank would be read as the closing sequence.
                const std::size_t kept = content.find_last_not_of('#') + 1;  // 0 when all are "#"
                // "a #" becomes "a \#" and "##" becomes "\##"; "C#" stays, since the run follows
                // no blank.
                if (kept < content.size() && (kept == 0 || isSpaceOrTab(content[kept - 1])))
                    content.insert(kept, "\\");
                return std::string(static_cast<std::size_t>(level), '#') + " " + content;
            }
            case NodeType::Paragraph: {
                std::string out;
                const std::string text = inlines(node, InlineContext::Paragraph);
                for (const auto line : splitLines(text)) {
                    if (!out.empty()) out += '\n';
                    out += guardLine(line);
                }
                return out;
            }
            case NodeType::ThematicBreak: return "---";
            case NodeType::CodeBlock: return codeBlock(node);
            case NodeType::HtmlBlock: return node.literal;
            case NodeType::BlockQuote: {
                std::string out;
                const std::string content = blocks(node, "\n\n");
                for (const auto line : splitLines(content)) {
                    if (!out.empty()) out += '\n';
                    // An empty quote still prints ">", because splitLines gives one empty line for
                    // empty content.
                    out += line.empty() ? ">" : "> " + std::string(line);
                }
                return out;
            }
            case NodeType::List: return list(node, alternateMarkers);
            case NodeType::Table: return table(node);
            case NodeType::FootnoteDef: return footnoteDefinition(node);
            default: return {};
        }
    }

    std::string codeBlock(const Node& node) {
        const std::size_t longest = longestFenceRun(node.literal);
        // A run of four in the content gives a fence of five; runs shorter than three cannot close
        // a fence, so three backticks do.
        const std::string fence(longest >= 3 ? longest + 1 : 3, '`');
        std::string_view content = node.literal;
        // One final line feed is taken off here and put back below, so the closing fence stands on
        // its own line whether or not the literal ended with one.
        if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
        std::string out = fence + node.extra().info + "\n";
        if (!content.empty()) {
            out += content;
            out += '\n';
        }
        return out + fence;
    }

    // "[^label]: " before the first line, the further lines indented by four.
    std::string footnoteDefinition(const Node& node) {
        std::string out = "[^";
        out.append(node.literal).append("]:");
        const std::string content = blocks(node, "\n\n");
        bool first = true;
        for (const auto line : splitLines(content)) {
            if (first) {
                // An empty note prints just "[^x]:", and blank lines further down stay empty
                // instead of carrying four spaces.
                if (!line.empty()) out += " " + std::string(line);
                first = false;
                continue;
            }
            out += '\n';
            if (!line.empty()) out += "    " + std::string(line);
        }
        return out;
    }

    // Markers "-" and "1.", or "*" and "1)" for a list that follows one of its kind.
    std::string list(const Node& node, bool alternateMarkers) {
        std::string out;
        // Only the first item's number comes from the list; the rest count up, so a start of 3
        // gives "3.", "4." and so on.
        std::int64_t number = node.extra().list.start.value_or(1);
        const bool ordered = node.extra().list.type == ListType::Ordered;
        for (const Node* item = node.firstChild(); item; item = item->next()) {
            std::string marker = ordered ? std::to_string(number++) + (alternateMarkers ? ") " : ". ")
                                         : (alternateMarkers ? "* " : "- ");
            // Measured before the task box is added: the box belongs to the content, so lines
            // after "- [x] a" are indented by two and lines after "10. a" by four.
            const std::string indent(marker.size(), ' ');
            if (item->checked) marker += *item->checked ? "[x] " : "[ ] ";
            // Blocks of an item follow each other without blank lines; further
            // lines are indented to the content column.
            std::string lines;
            const std::string content = blocks(*item, "\n");
            for (const auto line : splitLines(content)) {
                if (lines.empty()) {
                    lines = marker + std::string(line);
                    continue;
                }
                lines += '\n';
                if (!line.empty()) lines += indent + std::string(line);
            }
            // An item without children prints its marker without the trailing blank: "-", or "- [
            // ]" for an open task.
            if (!item->firstChild()) lines = marker.substr(0, marker.find_last_not_of(' ') + 1);
            if (!out.empty()) out += '\n';
            out += lines;
        }
        return out;
    }

    std::string table(const Node& node) {
        std::vector<std::string> rows;
        std::size_t columns = 0;
        for (const Node* row = node.firstChild(); row; row = row->next()) {
            std::string line = "|";
            std::size_t cells = 0;
            for (const Node* cell = row->firstChild(); cell; cell = cell->next(), ++cells) {
                line += ' ';
                line += cellText(*cell);
                line += " |";
            }
            columns = std::max(columns, cells);
            rows.push_back(std::move(line));
        }
        if (rows.empty()) return {};
        std::string delimiter = "|";
        for (std::size_t i = 0; i < columns; ++i) delimiter += " --- |";
        // The first row is printed as the header row whatever its isHeader says, since a pipe
        // table has its delimiter line right after the first row.
        std::string out = rows[0] + "\n" + delimiter;
        for (std::size_t i = 1; i < rows.size(); ++i) out += "\n" + rows[i];
        return out;
    }

    // Inside a cell "|" is escaped, code spans included, and line feeds become blanks.
    std::string cellText(const Node& cell) {
        std::string out;
        // Soft and hard breaks are blanks already through the Cell context; line feeds still found
        // here come from literals, such as those of code spans.
        for (const char c : inlines(cell, InlineContext::Cell)) {
            if (c == '|') out += "\\|";
            else out += c == '\n' ? ' ' : c;
        }
        return out;
    }

    std::string inlines(const Node& parent, InlineContext context) {
        std::string out;
        for (const Node* child = parent.firstChild(); child; child = child->next()) {
            if (child->type != NodeType::Text) {
                inlineNode(out, *child, context);
                continue;
            }
            // Neighbouring text nodes are escaped as one text: the parser
            // splits "&amp;" written as "\&amp;" into "&" and "amp;".
            std::string text = child->literal;
            // Moves child along with the run, so the outer loop continues after the last merged
            // node and no text is printed twice.
            while (child->next() && child->next()->type == NodeType::Text) {
                child = child->next();
                text += child->literal;
            }
            appendEscapedText(out, text);
        }
        return out;
    }

    void inlineNode(std::string& out, const Node& node, InlineContext context) {
        const DepthGuard guard(depth_);
        switch (node.type) {
            case NodeType::Code: appendCodeSpan(out, node.literal); return;
            case NodeType::Softbreak: out += context == InlineContext::Paragraph ? '\n' : ' '; return;
            case NodeType::Linebreak: out += context == InlineContext::Paragraph ? "\\\n" : " "; return;
            case NodeType::HtmlInline: out += node.literal; return;
            case NodeType::FootnoteRef: out.append("[^").append(node.literal).append("]"); return;
            case NodeType::Emph: wrap(out, node, context, "*"); return;
            case NodeType::Strong: wrap(out, node, context, "**"); return;
            case NodeType::Strikethrough: wrap(out, node, context, "~~"); return;
            case NodeType::Link:
            case NodeType::Image:
                out += node.type == NodeType::Image ? "![" : "[";
                out += inlines(node, context);
                out += "](";
                appendLinkDestination(out, node.extra().destination);
                appendTitle(out, node.extra().title);
                out += ')';
                return;
            default:
                // Types without a case of their own keep the printed content of their children;
                // one without children writes nothing.
                out += inlines(node, context);
                return;
        }
    }

    void wrap(std::string& out, const Node& node, InlineContext context, std::string_view mark) {
        out += mark;
        // The context goes down unchanged, so a soft break inside emphasis in a heading is still
        // printed as a blank.
        out += inlines(node, context);
        out += mark;
    }

    int depth_ = 0;
};

}  // namespace

std::string printMarkdown(const Node& document) { return MarkdownPrinter().document(document); }

}  // namespace qor::md
