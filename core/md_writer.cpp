#include "core/md_writer.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "core/md_footnotes.h"
#include "core/md_front_matter.h"
#include "core/md_node.h"
#include "core/md_print.h"
#include "core/md_scan.h"
#include "core/text.h"
#include "fw/error.h"
#include "fw/utf8.h"
#include "md/common.h"
#include "md/unicode.h"

namespace qor::core {

namespace {

using fw::Error;

// ---------------------------------------------------------------- options

enum class FrontMatter { Full, Compact, None };

struct WriterOptions {
    FrontMatter frontMatter = FrontMatter::Full;
    std::int64_t budget = kDefaultOutputBudget;
    bool truncate = false;
    bool footnotes = false;  // notes as footnotes rather than left out
};

WriterOptions readOptions(const Json& opts) {
    WriterOptions options;
    if (const Json* mode = opts.find("frontMatter")) {
        if (*mode == Json("full")) options.frontMatter = FrontMatter::Full;
        else if (*mode == Json("compact")) options.frontMatter = FrontMatter::Compact;
        else if (*mode == Json("none")) options.frontMatter = FrontMatter::None;
        else throw Error("radoz: bad front matter");
    }
    if (const Json* budget = opts.find("outputBudget")) {
        if (!isValidOutputBudget(*budget)) throw Error("radoz: bad output budget");
        options.budget = (*budget)["bytes"].asInt();
        options.truncate = (*budget)["overflow"] == Json("truncate");
    }
    if (const Json* footnotes = opts.find("footnotes")) {
        if (!footnotes->isBool()) throw Error("radoz: bad footnotes");
        options.footnotes = footnotes->asBool();
    }
    return options;
}

// ---------------------------------------------------------------- budget

bool regionsHoldNotes(const Json& document) {
    for (const char* region : {"header", "footer"}) {
        const Json& record = document[region];
        if (!record.isObject()) continue;
        for (const auto& [slot, blocks] : record.asObject()) {
            if (!blocks.isArray()) continue;
            TreeScan scan;
            for (const Json& block : blocks.asArray()) scanTree(block, scan);
            if (scan.notes) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- inline tree

struct Inline {
    enum class Type { Text, Code, Break, Image, Strong, Emph, Strike, Link, Footnote } type;
    // Text, code, destination of links and pictures, or footnote label: a view
    // into the IR or into a text the writer keeps until the inlines are printed.
    std::string_view text;
    std::string_view alt;
    std::vector<Inline> children;
};

bool isContainer(const Inline& in) {
    return in.type == Inline::Type::Strong || in.type == Inline::Type::Emph || in.type == Inline::Type::Strike ||
           in.type == Inline::Type::Link;
}

void printInlines(const std::vector<Inline>& inlines, std::string& out) {
    for (const Inline& in : inlines) {
        switch (in.type) {
            case Inline::Type::Text: appendEscapedText(out, in.text); break;
            case Inline::Type::Code: appendCodeSpan(out, in.text); break;
            case Inline::Type::Break: out += "\\\n"; break;
            case Inline::Type::Footnote: out.append("[^").append(in.text).append(1, ']'); break;
            case Inline::Type::Image:
                out += "![";
                appendEscapedText(out, in.alt);
                out += "](";
                md::appendLinkDestination(out, in.text);
                out += ')';
                break;
            case Inline::Type::Strong: out += "**"; printInlines(in.children, out); out += "**"; break;
            case Inline::Type::Emph: out += "*"; printInlines(in.children, out); out += "*"; break;
            case Inline::Type::Strike: out += "~~"; printInlines(in.children, out); out += "~~"; break;
            case Inline::Type::Link:
                out += "[";
                printInlines(in.children, out);
                out += "](";
                md::appendLinkDestination(out, in.text);
                out += ')';
                break;
        }
    }
}

// Length of the blank prefix (spaces, tabs, no-break spaces) of text.
std::size_t blankPrefix(std::string_view s) {
    std::size_t i = 0;
    for (;;) {
        if (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        else if (s.substr(i, 2) == "\xC2\xA0") i += 2;
        else return i;
    }
}

std::size_t blankSuffix(std::string_view s) {
    std::size_t i = 0;
    for (;;) {
        std::string_view rest = s.substr(0, s.size() - i);
        if (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) ++i;
        else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "\xC2\xA0") i += 2;
        else return i;
    }
}

// Drops hard breaks and blank text at the end of a paragraph, also from
// inside a trailing emphasis or link, which goes too when left empty.
void trimTrailingBreaks(std::vector<Inline>& inlines) {
    while (!inlines.empty()) {
        Inline& last = inlines.back();
        if (last.type == Inline::Type::Break ||
            (last.type == Inline::Type::Text && blankPrefix(last.text) == last.text.size())) {
            inlines.pop_back();
            continue;
        }
        if (isContainer(last)) {
            trimTrailingBreaks(last.children);
            if (last.children.empty()) {
                inlines.pop_back();
                continue;
            }
        }
        break;
    }
}

// One IR inline with the formatting that decides its wrapping; its content
// is a range of the paragraph's pieces.
struct Atom {
    bool bold = false, italic = false, strike = false;
    std::optional<std::string_view> link;
    std::size_t first = 0, count = 0;
};

constexpr int kLinkLevel = 0, kStrongLevel = 1, kEmphLevel = 2, kStrikeLevel = 3, kLevels = 4;

bool activeAt(const Atom& atom, int level) {
    switch (level) {
        case kLinkLevel: return atom.link.has_value();
        case kStrongLevel: return atom.bold;
        case kEmphLevel: return atom.italic;
        case kStrikeLevel: return atom.strike;
        default: return false;
    }
}

bool isFormatted(const Atom& atom) { return atom.link || atom.bold || atom.italic || atom.strike; }

bool sameAt(const Atom& a, const Atom& b, int level) {
    if (activeAt(a, level) != activeAt(b, level)) return false;
    return level != kLinkLevel || a.link == b.link;
}

// Wraps `inner` in emphasis, strong emphasis or strikethrough. Blanks and
// breaks at its edges move outside: "** bold **" would not be emphasis.
void wrapDelimited(Inline::Type type, std::vector<Inline> inner, std::vector<Inline>& out) {
    std::vector<Inline> before, after;
    while (!inner.empty()) {
        Inline& first = inner.front();
        if (first.type == Inline::Type::Break) {
            before.push_back(std::move(first));
            inner.erase(inner.begin());
            continue;
        }
        if (first.type == Inline::Type::Text) {
            std::size_t blank = blankPrefix(first.text);
            if (blank) before.push_back({Inline::Type::Text, first.text.substr(0, blank), {}, {}});
            first.text.remove_prefix(blank);
            if (first.text.empty()) {
                inner.erase(inner.begin());
                continue;
            }
        }
        break;
    }
    while (!inner.empty()) {
        Inline& last = inner.back();
        if (last.type == Inline::Type::Break) {
            after.insert(after.begin(), std::move(last));
            inner.pop_back();
            continue;
        }
        if (last.type == Inline::Type::Text) {
            std::size_t blank = blankSuffix(last.text);
            if (blank) after.insert(after.begin(), {Inline::Type::Text, last.text.substr(last.text.size() - blank), {}, {}});
            last.text.remove_suffix(blank);
            if (last.text.empty()) {
                inner.pop_back();
                continue;
            }
        }
        break;
    }
    for (auto& in : before) out.push_back(std::move(in));
    if (!inner.empty()) out.push_back({type, {}, {}, std::move(inner)});
    for (auto& in : after) out.push_back(std::move(in));
}

// Builds the inline tree of consecutive atoms. Runs that share a link,
// strong emphasis, emphasis or strikethrough share one wrapper, so that
// neighbouring bold runs print as one "**...**" and not as "**a****b**",
// which Markdown would not read as emphasis.
void groupAtoms(std::span<Atom> atoms, std::span<Inline> pieces, int level, std::vector<Inline>& out) {
    if (level == kLevels) {
        for (Atom& atom : atoms)
            for (Inline& in : pieces.subspan(atom.first, atom.count)) out.push_back(std::move(in));
        return;
    }
    std::size_t i = 0;
    while (i < atoms.size()) {
        std::size_t j = i + 1;
        while (j < atoms.size() && sameAt(atoms[i], atoms[j], level)) ++j;
        std::span<Atom> range = atoms.subspan(i, j - i);
        if (!activeAt(atoms[i], level)) {
            groupAtoms(range, pieces, level + 1, out);
        } else {
            std::vector<Inline> inner;
            inner.reserve(range.back().first + range.back().count - range.front().first);
            groupAtoms(range, pieces, level + 1, inner);
            if (level == kLinkLevel) {
                if (!inner.empty()) out.push_back({Inline::Type::Link, *atoms[i].link, {}, std::move(inner)});
            } else {
                Inline::Type type = level == kStrongLevel ? Inline::Type::Strong
                                    : level == kEmphLevel ? Inline::Type::Emph
                                                          : Inline::Type::Strike;
                wrapDelimited(type, std::move(inner), out);
            }
        }
        i = j;
    }
}

// ---------------------------------------------------------------- flanking

// Delimiters count as emphasis only if they flank: "**" does not open before
// punctuation when a word character comes first, nor close after punctuation
// when a word character follows, so "**a.**b" shows its asterisks. Such
// punctuation at a wrapper's edge moves outside it.
enum class CharClass { Space, Punct, Word };

CharClass classOf(char32_t cp) {
    if (md::isUnicodeWhitespace(cp)) return CharClass::Space;
    return md::isUnicodePunctuation(cp) ? CharClass::Punct : CharClass::Word;
}

// The class of the first or last character an inline prints; Space when it
// prints nothing, which never breaks a neighbour's delimiters.
CharClass edgeClass(const Inline& in, bool last) {
    switch (in.type) {
        case Inline::Type::Text: {
            if (in.text.empty()) return CharClass::Space;
            std::size_t length = 0;
            return classOf(last ? md::decodeUtf8Before(in.text, in.text.size()) : md::decodeUtf8(in.text, 0, length));
        }
        case Inline::Type::Break: return last ? CharClass::Space : CharClass::Punct;
        default: return CharClass::Punct;  // backticks, brackets, parentheses, delimiters
    }
}

// Splits the punctuation at the start (or end) of `text` off and returns it.
std::string_view takePunctuation(std::string_view& text, bool atEnd) {
    std::size_t cut = atEnd ? text.size() : 0;
    for (;;) {
        std::size_t length = 1;
        if (atEnd) {
            if (cut == 0) break;
            const char32_t cp = md::decodeUtf8Before(text, cut);
            if (classOf(cp) != CharClass::Punct) break;
            std::size_t start = cut - 1;
            while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
            cut = start;
        } else {
            if (cut == text.size() || classOf(md::decodeUtf8(text, cut, length)) != CharClass::Punct) break;
            cut += length;
        }
    }
    std::string_view taken = atEnd ? text.substr(cut) : text.substr(0, cut);
    text = atEnd ? text.substr(0, cut) : text.substr(cut);
    return taken;
}

bool isDelimited(const Inline& in) {
    return in.type == Inline::Type::Strong || in.type == Inline::Type::Emph || in.type == Inline::Type::Strike;
}

void keepDelimitersFlanking(std::vector<Inline>& inlines) {
    if (std::none_of(inlines.begin(), inlines.end(), isDelimited)) {
        for (Inline& in : inlines)
            if (isContainer(in)) keepDelimitersFlanking(in.children);
        return;
    }
    std::vector<Inline> out;
    out.reserve(inlines.size());
    for (std::size_t i = 0; i < inlines.size(); ++i) {
        Inline& in = inlines[i];
        if (isContainer(in)) keepDelimitersFlanking(in.children);
        if (!isDelimited(in) || in.children.empty()) {
            out.push_back(std::move(in));
            continue;
        }
        std::vector<Inline>& inner = in.children;
        const bool wordBefore = !out.empty() && edgeClass(out.back(), true) == CharClass::Word;
        const bool wordAfter = i + 1 < inlines.size() && edgeClass(inlines[i + 1], false) == CharClass::Word;
        if (wordBefore && inner.front().type == Inline::Type::Text && edgeClass(inner.front(), false) == CharClass::Punct) {
            out.push_back({Inline::Type::Text, takePunctuation(inner.front().text, false), {}, {}});
            if (inner.front().text.empty()) inner.erase(inner.begin());
        }
        std::string_view after;
        if (wordAfter && !inner.empty() && inner.back().type == Inline::Type::Text &&
            edgeClass(inner.back(), true) == CharClass::Punct) {
            after = takePunctuation(inner.back().text, true);
            if (inner.back().text.empty()) inner.pop_back();
        }
        if (!inner.empty()) out.push_back(std::move(in));
        if (!after.empty()) out.push_back({Inline::Type::Text, after, {}, {}});
    }
    inlines = std::move(out);
}

// Line feeds of run text: CR LF and lone CR count as LF.
std::string normalizeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---------------------------------------------------------------- writer

enum class InlineContext { Paragraph, Heading, Cell };

// What a printed block is, for the rules that depend on the previous block.
enum class BlockShape { Paragraph, Heading, List, Table, Code, Quote, Rule };

// The shape of a block kind; none for kinds the writer drops.
std::optional<BlockShape> blockShape(NodeKind kind) {
    switch (kind) {
        case NodeKind::Paragraph:
        case NodeKind::Image: return BlockShape::Paragraph;
        case NodeKind::Heading: return BlockShape::Heading;
        case NodeKind::List: return BlockShape::List;
        case NodeKind::Table: return BlockShape::Table;
        case NodeKind::CodeBlock: return BlockShape::Code;
        case NodeKind::Blockquote: return BlockShape::Quote;
        case NodeKind::Hr: return BlockShape::Rule;
        default: return std::nullopt;
    }
}

class Writer {
    // A list right after a list of its kind would continue it: every other
    // list of such a run takes the other marker.
    class ListRun {
    public:
        bool follows(const Json& node) const {
            return nodeKind(node) == NodeKind::List && previous_ == listType(node) && !previousAlternate_;
        }
        void printed(const Json& node, bool alternate) {
            previous_ = nodeKind(node) == NodeKind::List ? listType(node) : Previous::NotList;
            previousAlternate_ = alternate;
        }

    private:
        enum class Previous { NotList, Bulleted, Ordered };
        static Previous listType(const Json& node) {
            return flagMember(node, "ordered") ? Previous::Ordered : Previous::Bulleted;
        }
        Previous previous_ = Previous::NotList;
        bool previousAlternate_ = false;
    };

public:
    explicit Writer(bool footnotes = false) { footnotes_.kept = footnotes; }

    std::vector<Loss> losses;
    std::vector<Asset> assets;
    std::vector<Anchor> anchors;

    // Blocks of a document or block quote, separated by blank lines, as they
    // are appended one by one.
    struct Blocks {
        std::string out;
        std::size_t count = 0;  // blocks that printed something
        ListRun lists;
    };
    void append(Blocks& into, const Json& child) {
        const bool alternate = into.lists.follows(child);
        const std::size_t mark = into.out.size();
        if (into.count) into.out += "\n\n";
        if (!block(child, into.out, alternate)) {
            into.out.resize(mark);
            return;
        }
        ++into.count;
        into.lists.printed(child, alternate);
    }
    static std::string close(Blocks& blocks) {
        if (blocks.count) blocks.out += '\n';
        return std::move(blocks.out);
    }
    std::string document(const Json::Array& blocks) {
        Blocks into;
        for (const Json& child : blocks) append(into, child);
        return close(into);
    }

    // The definitions of the footnotes referenced so far, each after a blank
    // line; notes met inside them join the end of the queue.
    std::string footnoteDefinitions() {
        std::string out;
        for (std::size_t i = 0; i < footnotes_.queue.size(); ++i) {
            auto [label, note] = footnotes_.queue[i];
            out += '\n' + footnoteDefinition(label, document(childNodes(note)));
        }
        return out;
    }

private:
    // Appends the block to `out`; false when it prints nothing.
    bool block(const Json& node, std::string& out, bool alternateMarkers = false) {
        const std::string_view kind = kindText(node);
        const NodeKind known = kindNamed(kind);
        const std::optional<BlockShape> shape = blockShape(known);
        if (!shape) {
            losses.push_back({"block/dropped", std::string(kind)});
            return false;
        }
        switch (*shape) {
            case BlockShape::Heading: heading(node, out); break;
            case BlockShape::Paragraph:
                if (known == NodeKind::Image) printInlines({picture(node)}, out);
                else paragraph(node, out);
                break;
            case BlockShape::List: list(node, alternateMarkers, out); break;
            case BlockShape::Table: return table(node, out);
            case BlockShape::Code: appendCodeBlock(out, node); break;
            case BlockShape::Quote: blockquote(node, out); break;
            case BlockShape::Rule: out += "---"; break;
        }
        return true;
    }

    void heading(const Json& node, std::string& out) {
        std::int64_t level = node["level"].isInteger() ? node["level"].asInt() : 1;
        level = std::clamp<std::int64_t>(level, 1, 6);
        std::string text;
        for (const Json& child : childNodes(node))
            if (nodeKind(child) == NodeKind::Run) text += stringMember(child, "text");
        std::string slug = headingSlug(text);
        int repeat = slugRepeats_[slug]++;
        anchors.push_back({static_cast<int>(level), repeat ? slug + "-" + std::to_string(repeat) : slug});

        std::string_view content = printed(inlines(childNodes(node), InlineContext::Heading));
        // A closing run of "#" after a blank would be read as the closing sequence.
        std::size_t hashes = 0;
        while (hashes < content.size() && content[content.size() - 1 - hashes] == '#') ++hashes;
        const std::size_t cut = content.size() - hashes;
        out.append(static_cast<std::size_t>(level), '#').append(1, ' ').append(content.substr(0, cut));
        if (hashes && (cut == 0 || content[cut - 1] == ' ' || content[cut - 1] == '\t')) out += '\\';
        out.append(content.substr(cut));
    }

    void paragraph(const Json& node, std::string& out) {
        std::vector<Inline>& content = inlines(childNodes(node), InlineContext::Paragraph);
        trimTrailingBreaks(content);
        appendGuardedParagraph(out, printed(content));
    }

    // Inlines printed into a buffer kept for the next ones; valid until then.
    std::string_view printed(const std::vector<Inline>& content) {
        printedInlines_.clear();
        printInlines(content, printedInlines_);
        ownedTexts_.clear();
        return printedInlines_;
    }

    // Written straight into the document: code blocks hold whole sheets, and
    // a copy of one costs as much as writing it.
    static void appendCodeBlock(std::string& out, const Json& node) {
        std::string_view text = stringMember(node, "text");
        if (text.ends_with('\n')) text.remove_suffix(1);
        std::string info(stringMember(node, "info"));
        std::replace(info.begin(), info.end(), '\n', ' ');
        std::replace(info.begin(), info.end(), '\r', ' ');
        std::string fence = codeFence(text);
        out.reserve(out.size() + 2 * fence.size() + info.size() + text.size() + 2);
        out.append(fence).append(info).append(1, '\n').append(text);
        if (!text.empty()) out += '\n';
        out.append(fence);
    }

    void blockquote(const Json& node, std::string& out) {
        std::string inner = document(childNodes(node));
        if (!inner.empty() && inner.back() == '\n') inner.pop_back();
        std::size_t start = 0;
        for (;;) {
            std::size_t end = inner.find('\n', start);
            std::string_view line = std::string_view(inner).substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (line.empty()) out += '>';
            else out.append("> ").append(line);
            if (end == std::string::npos) break;
            out += '\n';
            start = end + 1;
        }
    }

    // Tight list items. Inside an item, a block that the previous block
    // would swallow (a paragraph after a paragraph or table, say) is kept
    // apart by a blank line.
    static bool needsBlankLine(BlockShape previous, BlockShape next) {
        bool swallowing = previous == BlockShape::Paragraph || previous == BlockShape::Table ||
                          previous == BlockShape::Quote || previous == BlockShape::List;
        bool swallowed = next == BlockShape::Paragraph || next == BlockShape::Table || next == BlockShape::Rule;
        return swallowing && swallowed;
    }

    // Markers "-" and "1.", or "*" and "1)" for a list that follows one of its kind.
    void list(const Json& node, bool alternateMarkers, std::string& out) {
        bool ordered = flagMember(node, "ordered");
        int number = 0;
        bool firstItem = true;
        std::string body;
        for (const Json& item : childNodes(node)) {
            if (nodeKind(item) != NodeKind::ListItem) {
                losses.push_back({"block/dropped", std::string(kindText(item))});
                continue;
            }
            std::string marker = ordered ? std::to_string(++number) + (alternateMarkers ? ") " : ". ")
                                         : (alternateMarkers ? "* " : "- ");
            body.clear();
            std::optional<BlockShape> previous, first;
            ListRun lists;
            for (const Json& child : childNodes(item)) {
                const bool alternate = lists.follows(child);
                const std::optional<BlockShape> shape = blockShape(nodeKind(child));
                const std::size_t mark = body.size();
                if (previous && shape) body += needsBlankLine(*previous, *shape) ? "\n\n" : "\n";
                if (!block(child, body, alternate)) {
                    body.resize(mark);
                    continue;
                }
                lists.printed(child, alternate);
                if (!first) first = shape;
                previous = shape;
            }
            std::string task = taskMarker(item);
            if (!task.empty()) {
                if (first == BlockShape::Paragraph) body.insert(0, task == "[x]" ? "[x] " : "[ ] ");
                else losses.push_back({"list/task-marker-dropped", task});
            }
            if (!firstItem) out += '\n';
            firstItem = false;
            appendIndentedItem(out, marker, body);
        }
    }

    static std::string taskMarker(const Json& item) {
        const Json& state = item["escapes"]["md"]["task"];
        if (state == Json("checked")) return "[x]";
        if (state == Json("unchecked")) return "[ ]";
        return {};
    }

    // The marker, then the body with every further line that is not blank
    // indented to the marker's width.
    static void appendIndentedItem(std::string& out, std::string_view marker, std::string_view body) {
        out.append(marker);
        std::size_t start = 0;
        bool firstLine = true;
        for (;;) {
            std::size_t end = body.find('\n', start);
            std::string_view line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!firstLine) {
                out += '\n';
                if (!line.empty()) out.append(marker.size(), ' ');
            }
            out.append(line);
            firstLine = false;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }

    // Rows are written as they come; the header row is widened to the widest
    // row, since a row wider than the header would keep the whole table
    // from being read as one. False when no row has a cell.
    bool table(const Json& node, std::string& out) {
        std::size_t columns = 0;
        for (const Json& row : childNodes(node))
            if (nodeKind(row) == NodeKind::Row) columns = std::max(columns, childNodes(row).size());
        bool header = true;
        for (const Json& row : childNodes(node)) {
            if (nodeKind(row) != NodeKind::Row) {
                losses.push_back({"block/dropped", std::string(kindText(row))});
                continue;
            }
            if (columns == 0) continue;
            if (!header) out += '\n';
            out += '|';
            std::size_t cells = 0;
            for (const Json& cell : childNodes(row)) {
                out += ' ';
                appendCellText(out, cell);
                out += " |";
                ++cells;
            }
            if (!header) continue;
            for (; cells < columns; ++cells) out += "  |";
            out += "\n|";
            for (std::size_t i = 0; i < columns; ++i) out += " --- |";
            header = false;
        }
        return columns != 0;
    }

    void appendCellText(std::string& out, const Json& cell) {
        std::vector<Inline> content;
        auto separate = [&](std::string_view separator) {
            if (!content.empty()) content.push_back({Inline::Type::Text, separator, {}, {}});
        };
        for (const Json& child : childNodes(cell)) {
            const std::string_view kind = kindText(child);
            const NodeKind known = kindNamed(kind);
            if (known == NodeKind::Paragraph || known == NodeKind::Heading) {
                std::vector<Inline>& part = inlines(childNodes(child), InlineContext::Cell);
                if (part.empty()) continue;
                separate(" ");
                for (auto& in : part) content.push_back(std::move(in));
            } else if (known == NodeKind::Image) {
                separate(" ");
                content.push_back(picture(child));
            } else if (known == NodeKind::List || known == NodeKind::Table) {
                losses.push_back({"inline/flattened", "table cell " + std::string(kind)});
                std::vector<std::vector<Inline>> pieces;
                flatten(child, pieces);
                bool firstPiece = true;
                for (auto& piece : pieces) {
                    if (firstPiece) separate(" ");
                    else content.push_back({Inline::Type::Text, "; ", {}, {}});
                    firstPiece = false;
                    for (auto& in : piece) content.push_back(std::move(in));
                }
            } else {
                losses.push_back({"block/dropped", "table cell " + std::string(kind)});
            }
        }
        // A cell is one line of the table, and its pipes are not column ends.
        std::string_view text = printed(content);
        for (std::size_t plain = 0;;) {
            std::size_t special = text.find_first_of("|\n", plain);
            out.append(text.substr(plain, special == std::string_view::npos ? std::string_view::npos : special - plain));
            if (special == std::string_view::npos) break;
            out += text[special] == '|' ? "\\|" : " ";
            plain = special + 1;
        }
    }

    // Paragraphs, headings, pictures and code of a block nested in a table
    // cell, depth first.
    void flatten(const Json& node, std::vector<std::vector<Inline>>& pieces) {
        std::string_view kind = kindText(node);
        if (kind == "paragraph" || kind == "heading") {
            pieces.push_back(std::move(inlines(childNodes(node), InlineContext::Cell)));
        } else if (kind == "image") {
            pieces.push_back({picture(node)});
        } else if (kind == "codeBlock") {
            std::string text;
            bool blank = false;
            for (char c : stringMember(node, "text")) {
                bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
                if (white && !blank) text += ' ';
                if (!white) text += c;
                blank = white;
            }
            pieces.push_back({{Inline::Type::Text, own(std::move(text)), {}, {}}});
        } else if (kind == "list" || kind == "listItem" || kind == "blockquote" || kind == "table" || kind == "row" ||
                   kind == "cell") {
            for (const Json& child : childNodes(node)) flatten(child, pieces);
        }
    }

    Inline picture(const Json& image) {
        std::string name(stringMember(image, "name"));
        if (assetNames_.insert(name).second) assets.push_back({"image", name, pictureBytes(image)});
        return {Inline::Type::Image, stringMember(image, "name"), stringMember(image, "alt"), {}};
    }

    std::shared_ptr<const std::vector<std::uint8_t>> pictureBytes(const Json& image) {
        const Json& escapes = image["escapes"];
        for (std::string_view format : PICTURE_SOURCES) {
            const Json* source = escapes.find(format);
            if (!source) continue;
            const Json& bytes = (*source)["bytes"];
            if (bytes.isBinary()) {
                // Images sharing one buffer share one asset buffer too.
                auto& shared = assetBuffers_[&bytes.asBinary()];
                if (!shared) shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.asBinary());
                return shared;
            }
            if (bytes.isString()) {
                try {
                    return std::make_shared<const std::vector<std::uint8_t>>(fw::base64Decode(bytes.asString()));
                } catch (const Error&) {
                    return nullptr;
                }
            }
            return nullptr;
        }
        return nullptr;
    }

    // The inlines of an IR paragraph, heading or cell, valid until the next
    // call: the vectors are kept between calls, so that a paragraph
    // allocates nothing once they have grown.
    std::vector<Inline>& inlines(const Json::Array& children, InlineContext context) {
        atoms_.clear();
        pieces_.clear();
        for (const Json& child : children) {
            const std::string_view kind = kindText(child);
            const NodeKind known = kindNamed(kind);
            Atom atom{.first = pieces_.size()};
            if (known == NodeKind::Run) {
                runAtom(child, context, atom);
            } else if (known == NodeKind::Image) {
                pieces_.push_back(picture(child));
            } else if (known == NodeKind::Note && footnotes_.kept) {
                pieces_.push_back({Inline::Type::Footnote, own(footnoteReference(child)), {}, {}});
            } else {
                losses.push_back({"block/dropped", "inline " + std::string(kind)});
                continue;
            }
            atom.count = pieces_.size() - atom.first;
            atoms_.push_back(atom);
        }
        // Most paragraphs, cells and headings are plain text: nothing to group.
        if (std::none_of(atoms_.begin(), atoms_.end(), isFormatted)) return pieces_;
        grouped_.clear();
        grouped_.reserve(pieces_.size());
        groupAtoms(atoms_, pieces_, 0, grouped_);
        keepDelimitersFlanking(grouped_);
        return grouped_;
    }

    void runAtom(const Json& run, InlineContext context, Atom& atom) {
        bool code = false;
        std::string_view raw;
        const Json* link = nullptr;
        // One pass over the members: runs are the most numerous nodes.
        for (const auto& [name, value] : run.asObject()) {
            const std::string_view key = name.view();
            if (isText(key, "text")) raw = value.isString() ? std::string_view(value.asString()) : std::string_view();
            else if (isText(key, "bold")) atom.bold = value == Json(true);
            else if (isText(key, "italic")) atom.italic = value == Json(true);
            else if (isText(key, "strike")) atom.strike = value == Json(true);
            else if (isText(key, "code")) code = value == Json(true);
            else if (isText(key, "link")) link = &value;
        }
        std::string_view text = raw;
        if (raw.find('\r') != std::string_view::npos) text = own(normalizeLineEnds(raw));
        if (link && link->isString()) {
            if (!link->asString().empty()) atom.link = link->asString();
            else losses.push_back({"link/target-missing", std::string(raw)});
        }
        if (code) {
            // Markdown reads a line end inside a code span as a space.
            if (text.find('\n') != std::string_view::npos) {
                std::string span(text);
                std::replace(span.begin(), span.end(), '\n', ' ');
                text = own(std::move(span));
            }
            if (!text.empty()) pieces_.push_back({Inline::Type::Code, text, {}, {}});
            return;
        }
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find('\n', start);
            std::string_view piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!piece.empty()) pieces_.push_back({Inline::Type::Text, piece, {}, {}});
            if (end == std::string::npos) break;
            if (context == InlineContext::Paragraph) {
                pieces_.push_back({Inline::Type::Break, {}, {}, {}});
            } else {
                pieces_.push_back({Inline::Type::Text, " ", {}, {}});
                losses.push_back({"inline/linebreak-degraded", "hard break"});
            }
            start = end + 1;
        }
    }

    // A text made while building inlines, kept until they are printed.
    std::string_view own(std::string text) { return ownedTexts_.emplace_back(std::move(text)); }

    std::string footnoteReference(const Json& note) {
        std::string label = footnotes_.labels.next(stringMember(note, "mark"));
        footnotes_.queue.emplace_back(label, note);
        return label;
    }

    struct Footnotes {
        bool kept = false;
        FootnoteLabels labels;
        // Label and note in reference order; the note is held, as its block may
        // be gone by the time the definitions are written.
        std::vector<std::pair<std::string, Json>> queue;
    } footnotes_;
    std::set<std::string> assetNames_;
    std::map<const std::vector<std::uint8_t>*, std::shared_ptr<const std::vector<std::uint8_t>>> assetBuffers_;
    std::map<std::string, int> slugRepeats_;
    std::string printedInlines_;
    std::vector<Atom> atoms_;
    std::vector<Inline> pieces_;
    std::vector<Inline> grouped_;
    std::deque<std::string> ownedTexts_;  // stable addresses: inlines view them
};

// Markdown is UTF-8 for every reader and safe on a terminal: text with
// control characters (an escape sequence from a document, a NUL) or ill-formed
// sequences has them replaced, each kind recorded as a loss.
void repairText(std::string& text, std::vector<Loss>& losses) {
    fw::utf8::OutputRepairs repairs;
    if (!fw::utf8::repairForOutput(text, repairs)) return;
    if (repairs.controls) {
        std::string detail = std::to_string(repairs.controls) + " control character" + (repairs.controls > 1 ? "s" : "") + " (";
        constexpr std::size_t kNamed = 8;
        for (std::size_t i = 0; i < repairs.controlKinds.size() && i < kNamed; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(repairs.controlKinds[i]));
            detail += (i ? ", " : "") + std::string(name);
        }
        if (repairs.controlKinds.size() > kNamed) detail += ", ...";
        losses.push_back({"text/control-replaced", detail + ")"});
    }
    if (repairs.illFormed)
        losses.push_back({"text/invalid-utf8", std::to_string(repairs.illFormed) + " ill-formed sequence" +
                                                   (repairs.illFormed > 1 ? "s" : "")});
}

// A loss member of the source description as text.
std::string lossText(const Json& value) {
    return value.isString() ? value.asString() : fw::writeJson(value);
}

// The classes of the notes in headers and footers, which go with them even
// when the body's notes are kept.
std::vector<std::string> regionNotes(const Json& document) {
    if (!regionsHoldNotes(document)) return {};
    Json regions = Json::Object{{"kind", "document"}, {"header", document["header"]}, {"footer", document["footer"]}};
    return withoutNotes(regions).dropped;
}

}  // namespace

bool isValidOutputBudget(const Json& budget) {
    if (!budget.isObject()) return false;
    for (const auto& [name, value] : budget.asObject()) {
        if (name == "bytes") {
            if (!value.isInteger() || value.asNumber() < 1) return false;
        } else if (name == "overflow") {
            if (value != Json("throw") && value != Json("truncate")) return false;
        } else {
            return false;
        }
    }
    return budget.has("bytes");
}

// The writing of one document, block by block. A block with notes to leave
// out or fields is changed on its own first; the budget counts the text of
// the blocks as they come, so a document over it fails (or is cut) once
// the budget is passed, not after it is all written.
struct MarkdownStream::State {
    WriterOptions options;
    Writer writer;
    Writer::Blocks body;
    std::int64_t kept = 0;  // text of the blocks written so far
    bool cutting = false;   // the budget was passed: later blocks are dropped
    std::size_t droppedBlocks = 0, droppedRows = 0;
    std::vector<std::string> notesDropped;  // classes, in document order
    bool finished = false;

    explicit State(const Json& opts) : options(readOptions(opts)), writer(options.footnotes) {}

    // `scan` is the block's own.
    void add(const Json& block, const TreeScan& scan) {
        const Json* admitted = &block;
        Json changed;
        std::int64_t size = scan.size;
        const bool dropNotes = scan.notes && !options.footnotes;
        if (dropNotes || scan.fields) {
            Json tree = doc({block});
            if (dropNotes) {
                NotesRemoved removed = withoutNotes(tree);
                notesDropped.insert(notesDropped.end(), removed.dropped.begin(), removed.dropped.end());
                tree = std::move(removed.ir);
            }
            if (scan.fields) tree = withFieldsAsRuns(tree);
            const Json::Array& left = childNodes(tree);
            if (left.empty()) return;  // a paragraph of note references only
            changed = left.front();
            admitted = &changed;
            size = textSize(changed, options.budget - kept);
        }
        if (cutting) {
            ++droppedBlocks;
            return;
        }
        if (kept + size <= options.budget) {
            kept += size;
            writer.append(body, *admitted);
            return;
        }
        if (!options.truncate) throw Error("radoz: output too large");
        cutting = true;
        cut(*admitted);
    }

    // The first block past the budget: a table keeps its leading rows while
    // they fit; anything else is dropped.
    void cut(const Json& block) {
        const Json* rows = nodeKind(block) == NodeKind::Table ? block.find("children") : nullptr;
        Json::Array keptRows;
        if (rows && rows->isArray()) {
            for (const Json& row : rows->asArray()) {
                std::int64_t rowSize = textSize(row, options.budget - kept);
                if (kept + rowSize > options.budget) break;
                kept += rowSize;
                keptRows.push_back(row);
            }
        }
        if (keptRows.empty()) {
            ++droppedBlocks;
            return;
        }
        droppedRows = rows->asArray().size() - keptRows.size();
        Json table = block;
        table.set("children", Json(std::move(keptRows)));
        writer.append(body, table);
    }

    // The writer's own losses, in this order: the cut, the dropped regions,
    // the notes left out, then what writing the blocks met.
    std::vector<Loss> ownLosses(const Json& document) {
        std::vector<Loss> own;
        if (cutting)
            own.push_back({"doc/truncated", "kept " + std::to_string(kept) + " bytes of text; " +
                                                std::to_string(droppedBlocks) + " blocks and " +
                                                std::to_string(droppedRows) + " table rows dropped"});
        for (const char* region : {"header", "footer"}) {
            const Json* value = document.find(region);
            if (value && !value->isNull()) own.push_back({"layout/region-dropped", region});
        }
        // Notes in headers and footers go with them, even when the body's
        // notes are kept.
        for (const std::string& noteClass : regionNotes(document)) notesDropped.push_back(noteClass);
        for (const std::string& noteClass : notesDropped) own.push_back({"note/dropped", noteClass});
        for (Loss& loss : writer.losses) own.push_back(std::move(loss));
        return own;
    }
};

MarkdownStream::MarkdownStream(const Json& opts) : state_(std::make_unique<State>(opts)) {}
MarkdownStream::MarkdownStream(MarkdownStream&&) noexcept = default;
MarkdownStream& MarkdownStream::operator=(MarkdownStream&&) noexcept = default;
MarkdownStream::~MarkdownStream() = default;

void MarkdownStream::add(const Json& block) {
    if (state_->finished) throw Error("radoz: the Markdown stream is finished");
    TreeScan scan;
    scanTree(block, scan);
    state_->add(block, scan);
}

void MarkdownStream::add(std::span<const Json> blocks) {
    if (state_->finished) throw Error("radoz: the Markdown stream is finished");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        TreeScan scan;
        scanBlock(blocks, i, scan);
        state_->add(blocks[i], scan);
    }
}

MarkdownResult MarkdownStream::finish(const Json& document, const Json& source) {
    State& state = *state_;
    if (state.finished) throw Error("radoz: the Markdown stream is finished");
    state.finished = true;
    MarkdownResult result;
    std::vector<Loss> own;
    std::string body;
    if (document.isObject()) {
        body = Writer::close(state.body);
        body += state.writer.footnoteDefinitions();
        own = state.ownLosses(document);
        repairText(body, own);
    }
    if (const Json* losses = source.find("losses"); losses && losses->isArray()) {
        for (const Json& loss : losses->asArray())
            result.losses.push_back({lossText(loss["code"]), lossText(loss["detail"])});
    }
    for (Loss& loss : own) result.losses.push_back(std::move(loss));
    result.lossy = !result.losses.empty();
    result.anchors = std::move(state.writer.anchors);
    result.assets = std::move(state.writer.assets);
    // Inserted in place: the body usually has room to spare, and a copy of
    // a large one costs as much as writing it.
    if (state.options.frontMatter != FrontMatter::None)
        body.insert(0, frontMatter(source, state.body.count, result, state.options.frontMatter == FrontMatter::Compact));
    result.markdown = std::move(body);
    return result;
}

MarkdownResult irToMd(const Json& ir, const Json& source, const Json& opts) {
    MarkdownStream stream(opts);
    if (ir.isObject()) stream.add(std::span<const Json>(childNodes(ir)));
    return stream.finish(ir, source);
}

Json toJson(const MarkdownResult& result, bool withBytes) {
    Json anchors = Json::array();
    for (const Anchor& a : result.anchors) anchors.push(Json::Object{{"level", a.level}, {"anchor", a.anchor}});
    Json losses = Json::array();
    for (const Loss& l : result.losses) losses.push(Json::Object{{"code", l.code}, {"detail", l.detail}});
    Json assets = Json::array();
    for (const Asset& a : result.assets) {
        Json asset = Json::Object{{"kind", a.kind}, {"name", a.name}};
        if (a.bytes) asset.set(withBytes ? "bytes" : "size", withBytes ? Json::binary(*a.bytes) : Json(a.bytes->size()));
        assets.push(std::move(asset));
    }
    return Json::Object{{"markdown", result.markdown}, {"anchors", anchors}, {"lossy", result.lossy},
                        {"losses", losses}, {"assets", assets}};
}

}  // namespace qor::core
