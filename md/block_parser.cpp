/*
 * Builds the block tree of a Markdown text line by line, then hands the text of its leaves to the
 * inline parser. For each line, processLine first matches the chain of open blocks, then opens new
 * blocks, then adds what is left of the line as text. These steps share the read position and the
 * chain `open_`, whose last element is the innermost block. Blocks that fail to match stay open
 * until it is known that the line does not lazily continue a paragraph. Inline parsing waits for
 * the end of the text, when the link definitions gathered from closing paragraphs are complete.
 */
#include "md/block_parser.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "md/common.h"
#include "md/errors.h"
#include "md/limits.h"
#include "md/scanners.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

// A list takes nothing but items, and leaf blocks take no children at all. addChild relies on this
// to close blocks until one fits, which is also how a new block ends an open paragraph.
bool canContain(NodeType parent, NodeType child) {
    switch (parent) {
        case NodeType::Document:
        case NodeType::BlockQuote:
        case NodeType::FootnoteDef:
        case NodeType::Item: return child != NodeType::Item;
        case NodeType::List: return child == NodeType::Item;
        default: return false;
    }
}

// Headings are missing here because their text is set when they are made, not appended line by
// line.
bool acceptsLines(NodeType type) {
    return type == NodeType::Paragraph || type == NodeType::CodeBlock || type == NodeType::HtmlBlock;
}

// Characters that may begin a block other than a paragraph; lines starting
// with anything else go straight to paragraph text.
bool maybeSpecial(char c) {
    // Digits may begin an ordered item and "=" may underline a heading. There is no "|", because
    // tables are made later from finished paragraphs.
    switch (c) {
        case '#': case '`': case '~': case '*': case '+': case '_': case '=': case '<': case '>': case '-': case '[':
            return true;
        default: return isAsciiDigit(c);
    }
}

// Counts the bytes that do not have the form 10xxxxxx, which UTF-8 uses for the second and later
// bytes of a character. A two-byte "é" therefore counts as one.
int utf8Length(std::string_view text) {
    int count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isSpaceOrTab(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceOrTab(s.back())) s.remove_suffix(1);
    return s;
}

// LineConsumed means that the line closed the block and is used up, as a closing code fence is;
// processLine then stops at once.
enum class Continuation { Matched, NotMatched, LineConsumed };
// After a Container the same line is searched for further blocks; a Leaf ends the search.
enum class Start { None, Container, Leaf };

// Serves for one text: run() moves the document and the definitions out at its end.
class BlockParser {
public:
    // The document is the first element of `open_` and matches each line without a test, which is
    // why `matched_` starts at 1.
    explicit BlockParser(const BlockParseOptions& options) : options_(options) {
        document_ = makeNode(NodeType::Document, {1, 1, 0, 0});
        document_->open = true;
        open_.push_back(document_.get());
    }

    BlockParseResult run(std::string_view text);

private:
    // ---- line state
    void processLine(std::string_view line);
    void findNextNonspace();
    void advanceNextNonspace();
    void advanceOffset(int count, bool columns);
    char peek(std::size_t pos) const { return pos < line_.size() ? line_[pos] : '\0'; }
    void addLine();

    // ---- block structure
    Node* tip() const { return open_.back(); }
    Continuation continueBlock(Node& block);
    Start tryStarts(Node*& container);
    Start startBlockQuote();
    Start startAtxHeading();
    Start startFencedCode();
    Start startHtmlBlock(const Node& container);
    Start startSetextHeading(Node& container);
    Start startThematicBreak();
    Start startFootnoteDefinition();
    Start startListItem(const Node& container);
    Start startIndentedCode();
    bool isThematicBreakAt(std::size_t pos);
    Node* addChild(NodeType type, std::size_t offset);
    void closeUnmatchedBlocks();
    void finalize(Node* block, int lineNumber);
    void finalizeParagraph(Node* paragraph);
    void finalizeCodeBlock(Node& block);
    void decideTightness(Node& list);
    int contentEndLine(const Node& node) const;
    void consumeBlankLineInList();
    void finishBlocks();
    void parseInlines(Node& block);

    // A reference, so the options must live as long as the parser.
    const BlockParseOptions& options_;
    NodePtr document_;
    // Filled when paragraphs close or turn into headings, and handed to the inline parser
    // afterwards.
    RefMap refmap_;
    std::vector<Node*> open_;  // the chain of open blocks, document first
    std::size_t matched_ = 1;  // open blocks whose continuation matched this line
    // False while blocks beyond `matched_` are still open. closeUnmatchedBlocks sets it back to
    // true, which also rules out a lazy continuation for the line.
    bool allClosed_ = true;
    int openLists_ = 0;
    bool blankRunInList_ = false;
    // Last content line of closed items and lists (their last child's), for
    // the tight/loose decision; kept as they close so nesting costs no rescans.
    std::unordered_map<const Node*, int> contentEnd_;

    std::string_view line_;
    int lineNumber_ = 0;
    // Length in characters of the last line completed; it becomes the end column of blocks that
    // the next line closes.
    int lastLineLength_ = 0;
    // Counts bytes of the line, while `column_` counts columns with tab stops every four, so the
    // two part at the first tab or multibyte character.
    std::size_t offset_ = 0;
    int column_ = 0;
    std::size_t nextNonspace_ = 0;
    int nextNonspaceColumn_ = 0;
    int indent_ = 0;
    bool indented_ = false;
    bool blank_ = false;
    // Set when `column_` stands inside a tab while `offset_` still points at it.
    bool partiallyConsumedTab_ = false;
    // The last failed test for a thematic break, reset for each line because its positions refer
    // to that line.
    struct ThematicFailure {
        char marker = 0;
        std::size_t from = 0, breaker = 0;
    } thematicFail_;
};

// NUL is replaced before the text is split, so that peek() can use '\0' to mean the end of the
// line.
BlockParseResult BlockParser::run(std::string_view text) {
    // A NUL character becomes U+FFFD; only texts that contain one are copied.
    std::string replaced;
    if (text.find('\0') != std::string_view::npos) {
        replaced.reserve(text.size() + 16);
        for (const char c : text) {
            if (c == '\0') replaced += "\xEF\xBF\xBD";
            else replaced += c;
        }
        text = replaced;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        processLine(text.substr(start, end - start));
        // "\r\n" counts as one line ending. A final line ending adds no empty line, because the
        // loop stops when `start` reaches the end of the text.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    while (!open_.empty()) finalize(tip(), lineNumber_);
    // Comes after all blocks are closed, so that a link can use a definition from further down in
    // the text.
    finishBlocks();
    return {std::move(document_), std::move(refmap_)};
}

// Looks ahead without moving the read position. A tab reaches to the next multiple of four: from
// column 2 it adds two columns. This also gives the right rest for a tab already consumed in part,
// since the count starts at `column_`. The indentation is relative to what enclosing blocks have
// taken.
void BlockParser::findNextNonspace() {
    std::size_t i = offset_;
    int cols = column_;
    while (i < line_.size()) {
        if (line_[i] == ' ') ++i, ++cols;
        else if (line_[i] == '\t') ++i, cols += 4 - (cols % 4);
        else break;
    }
    blank_ = i == line_.size();
    nextNonspace_ = i;
    nextNonspaceColumn_ = cols;
    indent_ = cols - column_;
    indented_ = indent_ >= 4;
}

void BlockParser::advanceNextNonspace() {
    offset_ = nextNonspace_;
    column_ = nextNonspaceColumn_;
    partiallyConsumedTab_ = false;
}

// Moves by `count` characters, or by `count` columns when `columns` is set, in
// which case a tab may be consumed in part.
void BlockParser::advanceOffset(int count, bool columns) {
    while (count > 0 && offset_ < line_.size()) {
        if (line_[offset_] == '\t') {
            const int toTab = 4 - (column_ % 4);
            if (columns) {
                // Taking one column of a tab at column 0 leaves `offset_` on the tab and moves
                // `column_` to 1; the three columns left stay available to the next call.
                partiallyConsumedTab_ = toTab > count;
                const int step = toTab < count ? toTab : count;
                column_ += step;
                offset_ += partiallyConsumedTab_ ? 0 : 1;
                count -= step;
            } else {
                partiallyConsumedTab_ = false;
                column_ += toTab;
                ++offset_;
                --count;
            }
        } else {
            partiallyConsumedTab_ = false;
            ++offset_;
            ++column_;
            --count;
        }
    }
}

// Each line ends with a line feed, even the last of the text; finalizeCodeBlock depends on that
// when it steps back over lines.
void BlockParser::addLine() {
    Node* block = tip();
    if (partiallyConsumedTab_) {
        // With `column_` at 2 inside the tab, two spaces are appended in its place, so code keeps
        // its width.
        ++offset_;  // the rest of the tab becomes spaces
        block->stringContent.append(static_cast<std::size_t>(4 - (column_ % 4)), ' ');
    }
    if (offset_ < line_.size()) block->stringContent.append(line_.substr(offset_));
    block->stringContent += '\n';
}

void BlockParser::processLine(std::string_view line) {
    line_ = line;
    ++lineNumber_;
    offset_ = 0;
    column_ = 0;
    blank_ = false;
    partiallyConsumedTab_ = false;
    thematicFail_ = {};

    // The shortcut takes lines of length zero alone. A line of spaces goes the full way, since its
    // blanks can be content of a code block.
    if (line.empty() && blankRunInList_) {
        consumeBlankLineInList();
        return;
    }
    blankRunInList_ = false;

    // Walks down the open chain, letting each block take its own prefix from the line. The first
    // mismatch stops the walk, because blocks inside an unmatched one cannot match either.
    Node* container = document_.get();
    matched_ = 1;
    for (std::size_t i = 1; i < open_.size(); ++i) {
        findNextNonspace();
        const Continuation c = continueBlock(*open_[i]);
        if (c == Continuation::LineConsumed) {
            lastLineLength_ = utf8Length(line);
            return;
        }
        if (c == Continuation::NotMatched) break;
        container = open_[i];
        ++matched_;
    }
    allClosed_ = matched_ == open_.size();

    Start start = Start::None;
    // Code and HTML blocks take their lines as they are, so no block starts are sought inside
    // them. A paragraph accepts lines too but can be interrupted.
    if (!(container->type != NodeType::Paragraph && acceptsLines(container->type))) {
        for (;;) {
            findNextNonspace();
            if (!indented_ && !maybeSpecial(peek(nextNonspace_))) {
                advanceNextNonspace();
                break;
            }
            start = tryStarts(container);
            if (start == Start::None) {
                advanceNextNonspace();
                break;
            }
            // Each new container becomes the place to search from. For "> - a" the first round
            // opens the quote, the second the list and its item, and the third finds plain text.
            container = tip();
            if (start == Start::Leaf) break;
        }
    }

    // After "> a", a line "b" does not match the quote, but no new block began and the paragraph
    // is still open, so "b" joins it. Any new block would have set `allClosed_` before this point.
    if (!allClosed_ && !blank_ && tip()->type == NodeType::Paragraph) {
        addLine();  // lazy paragraph continuation
    } else {
        closeUnmatchedBlocks();
        container = tip();
        if (acceptsLines(container->type)) {
            addLine();
            // Types up to 5 end on the line that holds their end mark, which may be the very line
            // that opened them. Types 6 and 7 end at a blank line, in continueBlock.
            if (container->type == NodeType::HtmlBlock && container->extra().htmlBlockType <= 5 &&
                htmlBlockEnds(container->extra().htmlBlockType, line_.substr(offset_ < line_.size() ? offset_ : line_.size()))) {
                lastLineLength_ = utf8Length(line);
                finalize(container, lineNumber_);
            }
        } else if (offset_ < line_.size() && !blank_) {
            // Headings and thematic breaks have moved `offset_` to the end of the line, so they do
            // not reach this and gain no stray paragraph.
            addChild(NodeType::Paragraph, offset_);
            advanceNextNonspace();
            addLine();
        }
    }
    lastLineLength_ = utf8Length(line);
    // The first blank line has taken the full way above, so whatever it closes is closed before
    // the shortcut applies.
    blankRunInList_ = openLists_ > 0 && line.find_first_not_of(" \t") == std::string_view::npos;
}

// A further empty line in a run of blank lines inside a list: the first one
// has closed what blank lines close, so this one only adds to an open code or
// HTML block. Constant work however deep the list is.
void BlockParser::consumeBlankLineInList() {
    Node* block = tip();
    if (block->type == NodeType::CodeBlock || block->type == NodeType::HtmlBlock) block->stringContent += '\n';
    lastLineLength_ = 0;
}

// Tests whether an open block goes on in this line and, if so, takes the block's prefix off it.
// The caller must have run findNextNonspace for the present position.
Continuation BlockParser::continueBlock(Node& block) {
    switch (block.type) {
        case NodeType::BlockQuote:
            if (indented_ || peek(nextNonspace_) != '>') return Continuation::NotMatched;
            advanceNextNonspace();
            advanceOffset(1, false);
            // One blank after ">" belongs to the marker. It is taken as a column, so the rest of a
            // tab remains as indentation of the content.
            if (isSpaceOrTab(peek(offset_))) advanceOffset(1, true);
            return Continuation::Matched;
        case NodeType::Item:
            if (blank_) {
                // An item that has no content yet ends at a blank line; one with content stays
                // open across it.
                if (!block.firstChild()) return Continuation::NotMatched;
                advanceNextNonspace();
            } else if (indent_ >= block.extra().list.markerOffset + block.extra().list.padding) {
                // For "- a" the offset is 0 and the padding 2, so later lines need two columns of
                // indentation, which are removed here.
                advanceOffset(block.extra().list.markerOffset + block.extra().list.padding, true);
            } else {
                return Continuation::NotMatched;
            }
            return Continuation::Matched;
        case NodeType::CodeBlock:
            if (block.extra().isFenced) {
                if (!indented_ && peek(nextNonspace_) == block.extra().fenceChar) {
                    std::size_t i = nextNonspace_;
                    while (i < line_.size() && line_[i] == block.extra().fenceChar) ++i;
                    // The closing fence must be at least as long as the opening one, with nothing
                    // but blanks behind it. A shorter run, or one with text after it, is code.
                    if (static_cast<int>(i - nextNonspace_) >= block.extra().fenceLength && trimBlanks(line_.substr(i)).empty()) {
                        lastLineLength_ = utf8Length(line_);
                        finalize(&block, lineNumber_);
                        return Continuation::LineConsumed;
                    }
                }
                // Removes as much indentation as the opening fence had, and less when the line has
                // less: under a fence indented by two, a line indented by one loses one column.
                for (int i = block.extra().fenceOffset; i > 0 && isSpaceOrTab(peek(offset_)); --i) advanceOffset(1, true);
            } else if (indent_ >= 4) {
                advanceOffset(4, true);
            } else if (blank_) {
                // A blank line stays in indented code for now; if no more code follows,
                // finalizeCodeBlock cuts it off.
                advanceNextNonspace();
            } else {
                return Continuation::NotMatched;
            }
            return Continuation::Matched;
        case NodeType::HtmlBlock:
            return (blank_ && (block.extra().htmlBlockType == 6 || block.extra().htmlBlockType == 7)) ? Continuation::NotMatched
                                                                                     : Continuation::Matched;
        case NodeType::Paragraph: return blank_ ? Continuation::NotMatched : Continuation::Matched;
        case NodeType::FootnoteDef:
            // Continued by lines indented four columns, and by empty lines.
            if (indent_ >= 4) {
                advanceOffset(4, true);
                return Continuation::Matched;
            }
            return line_.empty() ? Continuation::Matched : Continuation::NotMatched;
        case NodeType::Document:
        // A list leaves the decision to its items. When an item does not match, the list stays
        // open for a following item, and addChild closes it if another kind of block comes.
        case NodeType::List: return Continuation::Matched;
        default: return Continuation::NotMatched;  // headings, breaks: one line each
    }
}

// The order of the tests settles lines that could be read in two ways. A failed test falls through
// to the next one.
Start BlockParser::tryStarts(Node*& container) {
    const char c = peek(nextNonspace_);
    if (!indented_) {
        if (c == '>') return startBlockQuote();
        if (c == '#') {
            if (auto s = startAtxHeading(); s != Start::None) return s;
        }
        if (c == '`' || c == '~') {
            if (auto s = startFencedCode(); s != Start::None) return s;
        }
        if (c == '<') {
            if (auto s = startHtmlBlock(*container); s != Start::None) return s;
        }
        // Comes before the thematic break, so "---" below paragraph text underlines a heading.
        if ((c == '=' || c == '-') && container->type == NodeType::Paragraph) {
            if (auto s = startSetextHeading(*container); s != Start::None) return s;
        }
        // Comes before the list item, so "* * *" is a break and not three nested items.
        if ((c == '*' || c == '-' || c == '_')) {
            if (auto s = startThematicBreak(); s != Start::None) return s;
        }
        if (c == '[' && options_.footnotes) {
            if (auto s = startFootnoteDefinition(); s != Start::None) return s;
        }
    }
    if (!indented_ || container->type == NodeType::List) {
        if (auto s = startListItem(*container); s != Start::None) return s;
    }
    if (indented_) return startIndentedCode();
    return Start::None;
}

Start BlockParser::startBlockQuote() {
    advanceNextNonspace();
    advanceOffset(1, false);
    if (isSpaceOrTab(peek(offset_))) advanceOffset(1, true);
    closeUnmatchedBlocks();
    // The advance calls leave `nextNonspace_` alone, so it still gives the position of the ">".
    addChild(NodeType::BlockQuote, nextNonspace_);
    return Start::Container;
}

Start BlockParser::startAtxHeading() {
    std::size_t i = nextNonspace_;
    while (i < line_.size() && line_[i] == '#') ++i;
    const std::size_t level = i - nextNonspace_;
    // A run of up to six must be followed by a blank or the end of the line: "#" alone is an empty
    // heading, "#a" is text.
    if (level > 6 || (i < line_.size() && !isSpaceOrTab(line_[i]))) return Start::None;
    advanceNextNonspace();
    closeUnmatchedBlocks();
    Node* heading = addChild(NodeType::Heading, nextNonspace_);
    heading->level = static_cast<int>(level);
    // Content without the opening run and an optional closing run of "#"
    // that is preceded by a blank (or is all there is).
    std::string_view content = trimBlanks(line_.substr(i));
    // "## Title ##" gives level 2 and "Title", while "# a#" keeps "a#" because no blank stands
    // before the last "#".
    std::size_t closing = content.size();
    while (closing > 0 && content[closing - 1] == '#') --closing;
    if (closing < content.size() && (closing == 0 || isSpaceOrTab(content[closing - 1])))
        content = trimBlanks(content.substr(0, closing));
    heading->stringContent.assign(content);
    // Uses up the line, so that processLine does not add its text again as a paragraph.
    advanceOffset(static_cast<int>(line_.size() - offset_), false);
    return Start::Leaf;
}

Start BlockParser::startFencedCode() {
    const char fence = peek(nextNonspace_);
    std::size_t i = nextNonspace_;
    while (i < line_.size() && line_[i] == fence) ++i;
    const std::size_t length = i - nextNonspace_;
    if (length < 3) return Start::None;
    // With a backtick later in the line, the run is left as text, where it can be an inline code
    // span. Fences of "~" have no such limit.
    if (fence == '`' && line_.find('`', i) != std::string_view::npos) return Start::None;
    closeUnmatchedBlocks();
    Node* code = addChild(NodeType::CodeBlock, nextNonspace_);
    code->editExtra().isFenced = true;
    code->editExtra().fenceChar = fence;
    code->editExtra().fenceLength = static_cast<int>(length);
    code->editExtra().fenceOffset = indent_;
    advanceNextNonspace();
    // Just the fence is skipped. processLine adds the rest of the line as the first line of the
    // content, and finalizeCodeBlock reads the info string from there.
    advanceOffset(static_cast<int>(length), false);
    return Start::Leaf;
}

Start BlockParser::startHtmlBlock(const Node& container) {
    // Condition 7 cannot interrupt a paragraph, lazy continuation included.
    const bool inParagraph = container.type == NodeType::Paragraph ||
                             (!allClosed_ && !blank_ && tip()->type == NodeType::Paragraph);
    const int type = htmlBlockStart(line_, nextNonspace_, inParagraph);
    if (type == 0) return Start::None;
    closeUnmatchedBlocks();
    // The position is not advanced, so the indentation before the "<" stays in the block's text.
    Node* html = addChild(NodeType::HtmlBlock, offset_);
    html->editExtra().htmlBlockType = type;
    return Start::Leaf;
}

Start BlockParser::startSetextHeading(Node& paragraph) {
    const char c = peek(nextNonspace_);
    std::size_t i = nextNonspace_;
    while (i < line_.size() && line_[i] == c) ++i;
    // A paragraph whose first two lines already form a table head stays a paragraph, so that
    // paragraphToTable can convert it later.
    if (!trimBlanks(line_.substr(i)).empty() || beginsTable(paragraph.stringContent)) return Start::None;
    closeUnmatchedBlocks();
    // Definitions at the paragraph's start are taken out now; only the rest can become the heading.
    const DefinitionsConsumed used = parseReferenceDefinitions(paragraph.stringContent, refmap_);
    if (used.bytes > 0) {
        paragraph.stringContent.erase(0, used.bytes);
        // The heading starts after the definitions, so its source position skips their lines.
        paragraph.sourcepos.startLine += used.lines;
    }
    // If the paragraph held nothing but definitions, there is no text to underline, and the line
    // goes on to the remaining tests.
    if (paragraph.stringContent.find_first_not_of(" \t\n") == std::string::npos) return Start::None;
    // The paragraph node itself becomes the heading and keeps its place in the tree and in
    // `open_`. The next line closes it, since continueBlock matches no heading.
    paragraph.type = NodeType::Heading;
    paragraph.level = c == '=' ? 1 : 2;
    advanceOffset(static_cast<int>(line_.size() - offset_), false);
    return Start::Leaf;
}

// A failed test is remembered with the character that broke it: a later test
// for the same marker character further right, but not past that character,
// fails the same way. "- - - - a" is tested once, not once per marker.
bool BlockParser::isThematicBreakAt(std::size_t pos) {
    const char c = peek(pos);
    // For "- - - - a" the test at 0 breaks at 8, so the tests at 2, 4 and 6 are answered here
    // without a scan.
    if (c == thematicFail_.marker && pos >= thematicFail_.from && pos <= thematicFail_.breaker) return false;
    int count = 0;
    for (std::size_t i = pos; i < line_.size(); ++i) {
        if (line_[i] == c) ++count;
        else if (!isSpaceOrTab(line_[i])) {
            thematicFail_ = {c, pos, i};
            return false;
        }
    }
    if (count >= 3) return true;
    // Too few markers, but no foreign character either: the failure holds up to the end of the
    // line, since positions further right see even fewer.
    thematicFail_ = {c, pos, line_.size()};
    return false;
}

Start BlockParser::startThematicBreak() {
    if (!isThematicBreakAt(nextNonspace_)) return Start::None;
    closeUnmatchedBlocks();
    addChild(NodeType::ThematicBreak, nextNonspace_);
    advanceOffset(static_cast<int>(line_.size() - offset_), false);
    return Start::Leaf;
}

// "[^label]:" and the blanks after it; the label has no blanks or "]".
Start BlockParser::startFootnoteDefinition() {
    std::size_t i = nextNonspace_;
    if (peek(i + 1) != '^') return Start::None;
    const std::size_t labelStart = i + 2;
    for (i = labelStart; i < line_.size(); ++i) {
        const char c = line_[i];
        if (c == ']' || c == ' ' || c == '\t' || c == '\0') break;
    }
    // The label must not be empty, and the colon has to follow the bracket directly.
    if (i == labelStart || peek(i) != ']' || peek(i + 1) != ':') return Start::None;
    const std::string_view label = line_.substr(labelStart, i - labelStart);
    for (i += 2; isSpaceOrTab(peek(i));) ++i;
    closeUnmatchedBlocks();
    Node* definition = addChild(NodeType::FootnoteDef, nextNonspace_);
    definition->literal.assign(label);
    // In "[^1]: note" the label is "1" and the position moves to 6, the "n". The rest of the line
    // is then read as content of the definition.
    advanceOffset(static_cast<int>(i - offset_), false);
    return Start::Container;
}

// All the tests come before the read position moves, so a refusal leaves the line untouched for
// the block starts tried next.
Start BlockParser::startListItem(const Node& container) {
    if (indent_ >= 4) return Start::None;
    ListData data;
    data.markerOffset = indent_;
    const char c = peek(nextNonspace_);
    std::size_t markerLength;
    if (c == '*' || c == '+' || c == '-') {
        // Each "*" or "-" in a row of markers could begin an item, so the break is ruled out
        // first. "+" forms no thematic break.
        if (c != '+' && isThematicBreakAt(nextNonspace_)) return Start::None;
        data.type = ListType::Bullet;
        data.bulletChar = c;
        markerLength = 1;
    } else if (isAsciiDigit(c)) {
        std::size_t i = nextNonspace_;
        std::int64_t start = 0;
        for (; i < line_.size() && isAsciiDigit(line_[i]); ++i) {
            if (i - nextNonspace_ == kMaxOrderedMarkerDigits) return Start::None;
            start = start * 10 + (line_[i] - '0');
        }
        const char delimiter = peek(i);
        if (delimiter != '.' && delimiter != ')') return Start::None;
        // Inside a paragraph an ordered item must begin with 1, so a wrapped sentence whose line
        // starts with "1999." stays text.
        if (container.type == NodeType::Paragraph && start != 1) return Start::None;
        data.type = ListType::Ordered;
        data.start = start;
        data.delimiter = delimiter;
        markerLength = i + 1 - nextNonspace_;
    } else {
        return Start::None;
    }
    const char after = peek(nextNonspace_ + markerLength);
    // "-a" and "1.a" are text; '\0' from peek() means that the marker ends the line.
    if (!(after == '\0' || isSpaceOrTab(after))) return Start::None;
    // An empty item cannot interrupt a paragraph.
    if (container.type == NodeType::Paragraph && trimBlanks(line_.substr(nextNonspace_ + markerLength)).empty())
        return Start::None;

    advanceNextNonspace();
    advanceOffset(static_cast<int>(markerLength), true);
    const int spacesStartColumn = column_;
    const std::size_t spacesStartOffset = offset_;
    // Measures the blanks after the marker, up to five columns. "-   a" has three, which gives a
    // padding of 1 + 3 = 4, the column where the content of later lines must begin.
    do {
        advanceOffset(1, true);
    } while (column_ - spacesStartColumn < 5 && isSpaceOrTab(peek(offset_)));
    const bool blankItem = offset_ >= line_.size();
    const int spacesAfterMarker = column_ - spacesStartColumn;
    if (spacesAfterMarker >= 5 || spacesAfterMarker < 1 || blankItem) {
        // Content indented by five or more is indented code one column after the marker.
        data.padding = static_cast<int>(markerLength) + 1;
        // Goes back to just behind the marker and takes a single column, so the remaining blanks
        // count as indentation of the content. With six spaces after "-", five are left, enough
        // for indented code.
        column_ = spacesStartColumn;
        offset_ = spacesStartOffset;
        partiallyConsumedTab_ = false;
        if (isSpaceOrTab(peek(offset_))) advanceOffset(1, true);
    } else {
        data.padding = static_cast<int>(markerLength) + spacesAfterMarker;
    }

    // Must come before tip() is read: closing the previous item is what brings its list to the end
    // of the chain.
    closeUnmatchedBlocks();
    const Node* current = tip();
    // A change of marker, such as "-" to "*" or "1." to "1)", starts a new list; addChild closes
    // the old one, as a list cannot hold a list directly.
    const bool continuesList = current->type == NodeType::List && current->extra().list.type == data.type &&
                               current->extra().list.delimiter == data.delimiter && current->extra().list.bulletChar == data.bulletChar;
    if (!continuesList) addChild(NodeType::List, nextNonspace_)->editExtra().list = data;
    // Each item keeps its own offset and padding, because continueBlock measures against the item
    // and not the list.
    addChild(NodeType::Item, nextNonspace_)->editExtra().list = data;
    return Start::Container;
}

Start BlockParser::startIndentedCode() {
    // An indented line cannot interrupt a paragraph. tip() is asked and not the matched container,
    // so a paragraph that the line may lazily continue counts too.
    if (tip()->type == NodeType::Paragraph || blank_) return Start::None;
    advanceOffset(4, true);
    closeUnmatchedBlocks();
    addChild(NodeType::CodeBlock, offset_);
    return Start::Leaf;
}

// Closes innermost blocks until one can hold `type`, dating their end to the line before. The
// document takes anything but an item, and startListItem makes sure that a list is there first, so
// the loop finds a parent.
Node* BlockParser::addChild(NodeType type, std::size_t offset) {
    while (!canContain(tip()->type, type)) finalize(tip(), lineNumber_ - 1);
    // `open_` includes the document, so a limit of 2 allows two nested blocks below it and fails
    // on the third. The test runs before the node is made.
    if (options_.maxDepth && open_.size() > *options_.maxDepth) {
        throw ContractError("md.parse: nesting depth exceeded limit (" + std::to_string(*options_.maxDepth) + ")",
                            "md/limit-exceeded",
                            fw::Json(fw::Json::Object{{"kind", "maxDepth"}, {"limit", *options_.maxDepth}}));
    }
    // Columns count from 1. The end position stays 0 until finalize sets it.
    Node* child = tip()->appendChild(makeNode(type, {lineNumber_, static_cast<int>(offset) + 1, 0, 0}));
    child->open = true;
    open_.push_back(child);
    if (type == NodeType::List) ++openLists_;
    return child;
}

// Called by each block start once it is sure to succeed, and by processLine when none did. The
// unmatched blocks ended on the line before.
void BlockParser::closeUnmatchedBlocks() {
    if (allClosed_) return;
    while (open_.size() > matched_) finalize(tip(), lineNumber_ - 1);
    allClosed_ = true;
}

// Closes `block`, the innermost open block.
void BlockParser::finalize(Node* block, int lineNumber) {
    // Removes the last element whichever block is passed, so `block` must be the innermost one.
    open_.pop_back();
    block->open = false;
    block->sourcepos.endLine = lineNumber;
    // While a line is being processed this is still the length of the line before. Callers that
    // end a block on the current line update it first.
    block->sourcepos.endColumn = lastLineLength_;
    switch (block->type) {
        // This may free the paragraph, so `block` must not be used after the switch.
        case NodeType::Paragraph: finalizeParagraph(block); break;
        case NodeType::CodeBlock: finalizeCodeBlock(*block); break;
        case NodeType::HtmlBlock:
            block->literal = std::move(block->stringContent);
            if (!block->literal.empty() && block->literal.back() == '\n') block->literal.pop_back();
            block->stringContent.clear();
            break;
        case NodeType::List:
            --openLists_;
            // Items close before their list, so their entries in `contentEnd_` are there to be
            // read.
            decideTightness(*block);
            contentEnd_[block] = block->lastChild() ? contentEndLine(*block->lastChild()) : block->sourcepos.endLine;
            break;
        case NodeType::Item:
            contentEnd_[block] = block->lastChild() ? contentEndLine(*block->lastChild()) : block->sourcepos.endLine;
            break;
        default: break;
    }
    // A new block can close blocks that had matched, such as a paragraph it interrupts. The count
    // must not exceed the chain, or closeUnmatchedBlocks would leave blocks open.
    if (matched_ > open_.size()) matched_ = open_.size();
}

void BlockParser::finalizeParagraph(Node* paragraph) {
    // A definition begins with "[", so other paragraphs are spared the parse.
    if (paragraph->stringContent.empty() || paragraph->stringContent.front() != '[') return;
    const DefinitionsConsumed used = parseReferenceDefinitions(paragraph->stringContent, refmap_);
    if (used.bytes == 0) return;
    paragraph->stringContent.erase(0, used.bytes);
    paragraph->sourcepos.startLine += used.lines;
    if (paragraph->stringContent.find_first_not_of(" \t\n") == std::string::npos) paragraph->unlink();  // freed here
}

void BlockParser::finalizeCodeBlock(Node& block) {
    std::string& content = block.stringContent;
    if (block.extra().isFenced) {
        // For a fence "```cpp" over a line "x" the content is "cpp", line feed, "x", line feed:
        // the first line becomes the info string and the rest the literal.
        const std::size_t firstLineEnd = content.find('\n');
        const std::string_view firstLine = std::string_view(content).substr(0, firstLineEnd);
        block.editExtra().info = unescapeString(trimBlanks(firstLine));
        block.literal = firstLineEnd == std::string::npos ? std::string() : content.substr(firstLineEnd + 1);
    } else {
        // Trailing blank lines are no part of indented code. Every line of
        // the content ends with a line feed.
        std::size_t end = content.size();
        int lastContentLine = block.sourcepos.endLine;
        while (end > 0) {
            // The search starts at `end - 2` to skip the line feed that ends the current line, and
            // so finds the one before it. With "a" and one empty line, `end` goes from 3 to 2,
            // then the line "a" stops the loop.
            const std::size_t previousEnd = end >= 2 ? content.rfind('\n', end - 2) : std::string::npos;
            const std::size_t from = previousEnd == std::string::npos ? 0 : previousEnd + 1;
            if (std::string_view(content).substr(from, end - from).find_first_not_of(" \t\n") != std::string_view::npos)
                break;
            end = from;
            --lastContentLine;
        }
        content.resize(end);
        if (!content.empty() && content.back() != '\n') content += '\n';
        block.literal = std::move(content);
        block.sourcepos.endLine = lastContentLine;
    }
    content.clear();
}

// The last line of a block's content: indented code keeps trailing blank
// lines in its source span, but they separate it from what follows.
int BlockParser::contentEndLine(const Node& node) const {
    // Lists and items have an entry once closed; other blocks end where their source position
    // says.
    const auto it = contentEnd_.find(&node);
    return it != contentEnd_.end() ? it->second : node.sourcepos.endLine;
}

// Loose when two items, or two children of one item, are separated by at least one line.
void BlockParser::decideTightness(Node& list) {
    bool tight = true;
    for (Node* item = list.firstChild(); item && tight; item = item->next()) {
        if (item->next() && item->next()->sourcepos.startLine > contentEndLine(*item) + 1) tight = false;
        for (Node* child = item->firstChild(); child && tight; child = child->next())
            if (child->next() && child->next()->sourcepos.startLine > contentEndLine(*child) + 1) tight = false;
    }
    list.editExtra().list.tight = tight;
    // Items carry the same flag as their list, whichever of them held the gap.
    for (Node* item = list.firstChild(); item; item = item->next()) item->editExtra().list.tight = tight;
}

// One walk over the finished tree, leaving blocks in document order: a
// paragraph may become a table (tables come first), then a task item's marker
// is taken off its first paragraph, then the inline parser runs.
void BlockParser::finishBlocks() {
    Walker walker(document_.get());
    while (auto event = walker.next()) {
        Node& node = *event->node;
        // Works on closing events, when the walker is done with the block, so the inline nodes
        // added to it are not walked.
        if (event->entering || (node.type != NodeType::Paragraph && node.type != NodeType::Heading)) continue;
        if (node.type == NodeType::Paragraph) {
            // The walker has moved past the paragraph, so the table that replaces it is finished here.
            if (Node* table = paragraphToTable(node)) {
                for (Node* row = table->firstChild(); row; row = row->next())
                    for (Node* cell = row->firstChild(); cell; cell = cell->next()) parseInlines(*cell);
                continue;
            }
            // The marker has to go before the inline parser sees the text, and it counts in the
            // first block of an item alone.
            if (node.parent()->type == NodeType::Item && node.parent()->firstChild() == &node)
                applyTaskMarker(*node.parent());
        }
        parseInlines(node);
    }
    // Runs last, when the inline content of the whole document is in place.
    if (options_.footnotes) resolveFootnotes(*document_);
}

void BlockParser::parseInlines(Node& block) {
    // Without an inline parser the text becomes one plain text node, less its trailing line feeds.
    // Either way the raw text is cleared, as the children now hold the content.
    if (options_.inlineParser) {
        options_.inlineParser(block, refmap_);
    } else {
        std::string text = std::move(block.stringContent);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        block.appendChild(makeText(std::move(text)));
    }
    block.stringContent.clear();
}

}  // namespace

BlockParseResult parseBlocks(std::string_view text, const BlockParseOptions& options) {
    return BlockParser(options).run(text);
}

}  // namespace qor::md
