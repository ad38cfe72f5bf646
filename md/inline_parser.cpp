/*
 * Turns the raw text of one block into inline child nodes. The main loop looks at the byte at the
 * current position and calls a handler that appends nodes to the block and moves the position on.
 * Emphasis runs, quotes and opening brackets first go in as plain text nodes and are remembered on
 * two stacks; a closing bracket or the end of the text later wraps the siblings between a matched
 * pair. Extended autolinks and smart dashes are applied last, on the finished tree. The stacks and
 * search caches belong to one text, so each parse call builds a fresh working object.
 */
#include "md/inline_parser.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "md/common.h"
#include "md/limits.h"
#include "md/scanners.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

// Characters at which a text run stops, per parse configuration.
struct SpecialChars {
    // Indexed by unsigned byte value. Bytes of multi-byte UTF-8 characters stay false, so a text
    // run does not stop inside such a character.
    std::array<bool, 256> table{};
    SpecialChars(bool smart, bool math) {
        for (const char c : std::string_view("\n\\`*_~[]!<&")) table[static_cast<unsigned char>(c)] = true;
        if (smart) table['\''] = table['"'] = true;
        if (math) table['$'] = true;
    }
};

// One run of emphasis characters, or a single quote mark, on the delimiter stack. The stack is a
// doubly linked list laid over a vector by index: removal relinks the neighbours but erases no
// element, so an index held elsewhere, such as in a Bracket, keeps its meaning.
struct Delimiter {
    char c;
    int count;      // characters left in the run
    int origCount;  // characters the run started with
    Node* node;     // its text node
    bool canOpen, canClose;
    int prev, next;  // neighbours in the stack (indices), -1 for none
};

// An opening bracket waiting for its "]". Its text node marks where the link content starts and is
// unlinked once a link, image or footnote reference is made.
struct Bracket {
    Node* node;         // the "[" or "![" text node
    std::size_t pos;    // subject position after the bracket
    bool image;
    bool active = true;
    // Set when another bracket is opened after this one. The text between the brackets is then not
    // tried as a reference label.
    bool bracketAfter = false;
    int prevDelimiter;  // top of the delimiter stack when the bracket was pushed
};

// "-->", "?>", "]]>" and ">": remembers the last answer of each search so a
// text full of unterminated openers is scanned once.
class TerminatorCache {
public:
    // A remembered hit at or after `from` is still the first one, provided the earlier search
    // started no later than `from`; a remembered miss holds for every later start. After a search
    // from 4 that found 20, a query from 10 gets 20 at once, while one from 25 searches again.
    // Entries do not record the subject, so one cache must serve one subject.
    std::size_t find(std::string_view subject, std::string_view terminator, std::size_t from) {
        // One slot for each terminator: "-->" is 0, "]]>" is 1, "?>" is 2 and ">" is 3.
        Entry& e = entries_[terminator.size() == 3 ? (terminator[0] == '-' ? 0 : 1) : (terminator.size() == 2 ? 2 : 3)];
        if (e.searched && from >= e.from && (e.found == std::string_view::npos || e.found >= from)) return e.found;
        e = {true, from, subject.find(terminator, from)};
        return e.found;
    }

private:
    struct Entry {
        bool searched = false;
        std::size_t from = 0, found = std::string_view::npos;
    };
    Entry entries_[4];
};

// Positions of backtick runs by length, built on the first code span opener,
// so unmatched openers do not rescan the subject.
class BacktickRuns {
public:
    // A closer must have exactly the opener's length. In "``a`b``" the runs are length 2 at 0 and
    // 5 and length 1 at 3, so an opener of two asking from 2 gets 5. The binary search relies on
    // build() recording the starts from left to right.
    std::size_t findCloser(std::string_view subject, std::size_t from, std::size_t length) {
        if (!built_) build(subject);
        const auto it = runs_.find(length);
        if (it == runs_.end()) return std::string_view::npos;
        const auto& starts = it->second;
        const auto found = std::lower_bound(starts.begin(), starts.end(), from);
        return found == starts.end() ? std::string_view::npos : *found;
    }

private:
    void build(std::string_view subject) {
        built_ = true;
        for (std::size_t i = 0; i < subject.size();) {
            if (subject[i] != '`') {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < subject.size() && subject[i] == '`') ++i;
            runs_[i - start].push_back(start);
        }
    }
    bool built_ = false;
    std::unordered_map<std::size_t, std::vector<std::size_t>> runs_;
};

// The state of parsing one block. It keeps references to the block, the reference map and the
// options, so all three must outlive it.
class InlineParse {
public:
    InlineParse(Node& block, const RefMap& refmap, const InlineOptions& options, InlineFlags flags)
        : block_(block), refmap_(refmap), options_(options), flags_(flags),
          special_(options.smart, flags.math) {}

    void run();

private:
    // Past the end this yields '\0', so loops that wait for a given character stop there without a
    // bounds check of their own.
    char peek(std::size_t offset = 0) const { return pos_ + offset < subject_.size() ? subject_[pos_ + offset] : '\0'; }
    Node* appendText(std::string_view text);
    void parseTextRun();
    void parseNewline();
    void parseBackslash();
    void parseBackticks();
    void parseDelimiterRun(char c);
    void parseOpenBracket(bool image);
    void parseCloseBracket();
    bool parseInlineLinkTail(std::string& destination, std::string& title);
    bool makeFootnoteReference(const Bracket& opener, std::size_t closer);
    void parseLessThan();
    bool parseAutolink();
    bool parseRawHtml();
    void parseEntity();
    void parseMath();

    void processEmphasis(int stackBottom);
    void removeDelimiter(int index);
    // One index bound switches off all earlier link openers at once, with no need to visit them.
    // Image openers ignore the bound, because an image may contain a link.
    bool bracketActive(std::size_t index) const {
        const Bracket& b = brackets_[index];
        return b.active && (b.image || index >= inactiveLinksBelow_);
    }

    Node& block_;
    const RefMap& refmap_;
    const InlineOptions& options_;
    InlineFlags flags_;
    SpecialChars special_;
    std::string subjectStore_;
    // A view into subjectStore_, so the object must not be copied or moved once run() has set it.
    std::string_view subject_;
    std::size_t pos_ = 0;
    std::vector<Delimiter> delimiters_;
    int lastDelimiter_ = -1;
    std::vector<Bracket> brackets_;
    std::size_t inactiveLinksBelow_ = 0;  // link openers below this index are inactive
    TerminatorCache terminators_;
    BacktickRuns backticks_;
};

void InlineParse::run() {
    // The text is taken out of the block, which leaves its stringContent empty and gives the views
    // used below an owner of their own.
    subjectStore_ = std::move(block_.stringContent);
    block_.stringContent.clear();
    std::string_view s = subjectStore_;
    // Blanks and line ends at the edges go first, so two blanks at the end of the block do not
    // turn into a hard line break.
    const auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && isTrim(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrim(s.back())) s.remove_suffix(1);
    subject_ = s;
    while (Node* child = block_.firstChild()) child->unlink();

    // Every handler must advance pos_ by at least one byte, or this loop does not end.
    while (pos_ < subject_.size()) {
        switch (subject_[pos_]) {
            case '\n': parseNewline(); break;
            case '\\': parseBackslash(); break;
            case '`': parseBackticks(); break;
            case '*':
            case '_':
            case '~': parseDelimiterRun(subject_[pos_]); break;
            case '\'':
            case '"':
                if (options_.smart) parseDelimiterRun(subject_[pos_]);
                else parseTextRun();
                break;
            case '[': parseOpenBracket(false); break;
            case '!':
                // "![^" is a "!" before a footnote reference.
                if (peek(1) == '[' && !(flags_.footnotes && peek(2) == '^')) parseOpenBracket(true);
                else appendText("!"), ++pos_;
                break;
            case ']': parseCloseBracket(); break;
            case '<': parseLessThan(); break;
            case '&': parseEntity(); break;
            case '$':
                if (flags_.math) parseMath();
                else parseTextRun();
                break;
            default: parseTextRun();
        }
    }
    // By now each matched link or image has settled the delimiters inside it, so this pass pairs
    // what is left in the whole block. The two passes after it need the final text nodes and must
    // follow.
    processEmphasis(-1);
    if (options_.extendedAutolinks) processExtendedAutolinks(block_);
    if (options_.smartDashes) applySmartDashes(block_, options_.extendedAutolinks);
}

Node* InlineParse::appendText(std::string_view text) { return block_.appendChild(makeText(std::string(text))); }

// The first byte is taken without a look at the table, which guarantees progress whatever
// character the caller stopped at.
void InlineParse::parseTextRun() {
    const std::size_t start = pos_++;
    while (pos_ < subject_.size() && !special_.table[static_cast<unsigned char>(subject_[pos_])]) ++pos_;
    appendText(subject_.substr(start, pos_ - start));
}

void InlineParse::parseNewline() {
    ++pos_;
    Node* last = block_.lastChild();
    bool hard = false;
    // The blanks before a line end are already in the preceding text node and are taken off there.
    // Bracket and delimiter nodes do not end in a blank, so this cannot shorten or unlink a node
    // that a stack still points to.
    if (last && last->type == NodeType::Text && !last->literal.empty() && last->literal.back() == ' ') {
        std::string& text = last->literal;
        // For "a  " the size is 3 and `keep` is 1, so two blanks make a hard break; "a " leaves
        // one blank and makes a soft one.
        const std::size_t keep = text.find_last_not_of(' ') + 1;  // npos + 1 == 0
        hard = text.size() - keep >= 2;
        text.resize(keep);
        if (text.empty()) last->unlink();
    }
    block_.appendChild(makeNode(hard ? NodeType::Linebreak : NodeType::Softbreak));
    while (peek() == ' ' || peek() == '\t') ++pos_;
}

void InlineParse::parseBackslash() {
    const char next = peek(1);
    if (next == '\n') {
        pos_ += 2;
        block_.appendChild(makeNode(NodeType::Linebreak));
        while (peek() == ' ' || peek() == '\t') ++pos_;
    } else if (isAsciiPunctuation(next)) {
        // The escaped character becomes plain text and reaches no stack, so "\*" cannot open
        // emphasis and "\[" cannot open a link.
        appendText(subject_.substr(pos_ + 1, 1));
        pos_ += 2;
    } else {
        appendText("\\");
        ++pos_;
    }
}

void InlineParse::parseBackticks() {
    const std::size_t start = pos_;
    while (peek() == '`') ++pos_;
    const std::size_t length = pos_ - start;
    const std::size_t closer = backticks_.findCloser(subject_, pos_, length);
    // Without a closer the whole run is literal. pos_ is already past it, so a part of the run is
    // not tried again as a shorter opener.
    if (closer == std::string_view::npos) {
        appendText(subject_.substr(start, length));
        return;
    }
    std::string code(subject_.substr(pos_, closer - pos_));
    std::replace(code.begin(), code.end(), '\n', ' ');
    // One blank is taken off each side unless the code is all blanks. This lets "`` ` ``" yield a
    // single backtick, while two blanks between backticks stay two.
    if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' && code.find_first_not_of(' ') != std::string::npos)
        code = code.substr(1, code.size() - 2);
    auto node = makeNode(NodeType::Code);
    node->literal = std::move(code);
    block_.appendChild(std::move(node));
    pos_ = closer + length;
}

// Appends the run as text and puts it on the stack if it can open or close something. Whether it
// can depends on the characters on either side, read as whole code points so that Unicode spaces
// and punctuation count.
void InlineParse::parseDelimiterRun(char c) {
    const std::size_t start = pos_;
    // Quotes are taken one at a time, so each mark gets its own stack entry and can pair on its
    // own.
    if (c == '\'' || c == '"') ++pos_;
    else
        while (peek() == c) ++pos_;
    const int count = static_cast<int>(pos_ - start);

    const char32_t before = decodeUtf8Before(subject_, start);
    // The end of the text counts as white space, so a run there cannot open.
    char32_t after = U'\n';
    if (pos_ < subject_.size()) {
        std::size_t length;
        after = decodeUtf8(subject_, pos_, length);
    }
    const bool afterSpace = isUnicodeWhitespace(after), afterPunct = isUnicodePunctuation(after);
    const bool beforeSpace = isUnicodeWhitespace(before), beforePunct = isUnicodePunctuation(before);
    const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
    const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
    bool canOpen, canClose;
    // An underscore within a word does neither: in "snake_case" the run is both left and right
    // flanking with no punctuation beside it, so canOpen and canClose are both false. An asterisk
    // in the same place could do both.
    if (c == '_') {
        canOpen = leftFlanking && (!rightFlanking || beforePunct);
        canClose = rightFlanking && (!leftFlanking || afterPunct);
    } else if (c == '\'' || c == '"') {
        canOpen = leftFlanking && (!rightFlanking || beforePunct);
        canClose = rightFlanking;
    } else {
        canOpen = leftFlanking;
        canClose = rightFlanking;
    }

    Node* node;
    // A single quote starts as an apostrophe, which is right for "don't", and changes if
    // processEmphasis pairs it as an opener.
    if (c == '\'') node = appendText("\xE2\x80\x99");       // ’ until matched
    else if (c == '"') node = appendText("\xE2\x80\x9C");   // “ until matched
    else node = appendText(subject_.substr(start, static_cast<std::size_t>(count)));
    if (!canOpen && !canClose) return;
    delimiters_.push_back({c, count, count, node, canOpen, canClose, lastDelimiter_, -1});
    const int index = static_cast<int>(delimiters_.size()) - 1;
    if (lastDelimiter_ >= 0) delimiters_[static_cast<std::size_t>(lastDelimiter_)].next = index;
    lastDelimiter_ = index;
}

// Takes the entry out of the linked list only. Its own prev and next stay readable, and its text
// node stays in the tree unless the caller unlinks it.
void InlineParse::removeDelimiter(int index) {
    Delimiter& d = delimiters_[static_cast<std::size_t>(index)];
    if (d.prev >= 0) delimiters_[static_cast<std::size_t>(d.prev)].next = d.next;
    if (d.next >= 0) delimiters_[static_cast<std::size_t>(d.next)].prev = d.prev;
    else lastDelimiter_ = d.prev;
}

// Lower bound slot of a closer: the two quotes have one each; "_", "*" and
// "~" have six, by whether the closer can open and its length modulo 3.
int slotOf(const Delimiter& closer) {
    switch (closer.c) {
        case '\'': return 0;
        case '"': return 1;
        default: {
            // A run of two asterisks that can also open gets 8 + 3 + 2 = 13. The highest slot is
            // 14 + 3 + 2 = 19, which sets kSlots in processEmphasis to 20.
            const int base = closer.c == '_' ? 2 : closer.c == '*' ? 8 : 14;
            return base + (closer.canOpen ? 3 : 0) + closer.origCount % 3;
        }
    }
}

// Moves the siblings strictly between `from` and `to` into `container`.
void moveBetween(Node* from, Node* to, Node* container) {
    Node* child = from->next();
    while (child && child != to) {
        // The next sibling is read before the move, because afterwards the child's siblings are
        // those in `container`.
        Node* following = child->next();
        container->appendChild(child->unlink());
        child = following;
    }
}

// Pairs closers with the nearest fitting opener, from left to right, for the delimiters above
// `stackBottom`, which itself is left alone; -1 takes the whole stack. For "***a***" the first
// round uses two characters for Strong around "a", the second uses the remaining one for Emph
// around that. All entries above the bottom are gone on return.
void InlineParse::processEmphasis(int stackBottom) {
    constexpr int kSlots = 20;
    int openersBottom[kSlots];
    std::fill(openersBottom, openersBottom + kSlots, stackBottom);

    // Start at the lowest delimiter above the bottom.
    int closerIndex = -1;
    // A bracket's saved bottom is still in the list when this runs, because brackets opened later
    // clear only entries above their own, equal or higher, bottom.
    for (int d = lastDelimiter_; d >= 0 && d != stackBottom; d = delimiters_[static_cast<std::size_t>(d)].prev)
        closerIndex = d;

    while (closerIndex >= 0) {
        // References into delimiters_ stay valid throughout this loop, since nothing is pushed
        // here.
        Delimiter& closer = delimiters_[static_cast<std::size_t>(closerIndex)];
        if (!closer.canClose) {
            closerIndex = closer.next;
            continue;
        }
        const int slot = slotOf(closer);
        int openerIndex = closer.prev;
        bool found = false;
        const bool tilde = closer.c == '~';
        // Tildes close in runs of one or two, and the opener must have the same count: "~~a~" is
        // not struck through.
        if (!tilde || closer.count <= 2) {
            while (openerIndex >= 0 && openerIndex != stackBottom && openerIndex != openersBottom[slot]) {
                const Delimiter& opener = delimiters_[static_cast<std::size_t>(openerIndex)];
                if (opener.c == closer.c && opener.canOpen) {
                    if (tilde) {
                        if (opener.count == closer.count) {
                            found = true;
                            break;
                        }
                    } else {
                        // When either run could both open and close, lengths that add up to a
                        // multiple of three do not pair unless both are such multiples. In
                        // "*foo**bar*" the middle run is refused by the first (1 + 2 = 3), and the
                        // last one is refused by the middle, so the outer two pair around
                        // "foo**bar".
                        const bool oddMatch = (closer.canOpen || opener.canClose) && closer.origCount % 3 != 0 &&
                                              (opener.origCount + closer.origCount) % 3 == 0;
                        if (!oddMatch) {
                            found = true;
                            break;
                        }
                    }
                }
                openerIndex = opener.prev;
            }
        }
        const int oldCloser = closerIndex;
        if (!found) {
            closerIndex = closer.next;
            if (closer.c == '"') closer.node->literal = "\xE2\x80\x9D";  // ”
            // Later closers of the same slot would fail against the same openers, so their search
            // stops here. This keeps long texts of unmatched closers from being searched over and
            // over.
            openersBottom[slot] = closer.prev;
            // A run that can also open stays on the stack as a possible opener for a later closer.
            if (!closer.canOpen) removeDelimiter(oldCloser);
            continue;
        }

        Delimiter& opener = delimiters_[static_cast<std::size_t>(openerIndex)];
        // Paired quotes change their characters but get no wrapper node. Delimiters between them
        // stay on the stack, so emphasis may still cross a quotation.
        if (closer.c == '\'' || closer.c == '"') {
            opener.node->literal = closer.c == '\'' ? "\xE2\x80\x98" : "\xE2\x80\x9C";  // ‘ “
            closer.node->literal = closer.c == '\'' ? "\xE2\x80\x99" : "\xE2\x80\x9D";  // ’ ”
            removeDelimiter(openerIndex);
            closerIndex = closer.next;
            removeDelimiter(oldCloser);
            continue;
        }

        // Two characters from each side make Strong when both have them, otherwise one makes Emph.
        // Tildes are used up whole, their counts being equal.
        const int used = tilde ? closer.count : (closer.count >= 2 && opener.count >= 2 ? 2 : 1);
        opener.count -= used;
        closer.count -= used;
        // These nodes hold one ASCII byte per delimiter character, so the remaining count is also
        // the new length.
        opener.node->literal.resize(static_cast<std::size_t>(opener.count));
        closer.node->literal.resize(static_cast<std::size_t>(closer.count));

        auto wrapper = makeNode(tilde ? NodeType::Strikethrough : used == 1 ? NodeType::Emph : NodeType::Strong);
        if (tilde) wrapper->delimiterCount = used;
        // The wrapper goes directly behind the opener, so leftover opener characters stay outside
        // and can wrap it again in a later round.
        Node* inserted = opener.node->insertAfter(std::move(wrapper));
        moveBetween(inserted, closer.node, inserted);

        // Delimiters between the two are spent.
        for (int d = opener.next; d >= 0 && d != closerIndex;) {
            const int following = delimiters_[static_cast<std::size_t>(d)].next;
            removeDelimiter(d);
            d = following;
        }
        if (opener.count == 0) {
            opener.node->unlink();
            removeDelimiter(openerIndex);
        }
        // A closer with characters left keeps closerIndex where it is, and the next round looks
        // for another opener for the rest.
        if (closer.count == 0) {
            const int following = closer.next;
            closer.node->unlink();
            removeDelimiter(closerIndex);
            closerIndex = following;
        }
    }
    // Everything above the bottom is done.
    while (lastDelimiter_ >= 0 && lastDelimiter_ != stackBottom) removeDelimiter(lastDelimiter_);
}

void InlineParse::parseOpenBracket(bool image) {
    const std::size_t length = image ? 2 : 1;
    Node* node = appendText(image ? "![" : "[");
    pos_ += length;
    if (!brackets_.empty()) brackets_.back().bracketAfter = true;
    // The current top of the delimiter stack is saved so that a later match handles only
    // delimiters inside the brackets.
    brackets_.push_back({node, pos_, image, true, false, lastDelimiter_});
}

// After "](": destination, optional title, ")". Leaves pos_ after ")" on success.
bool InlineParse::parseInlineLinkTail(std::string& destination, std::string& title) {
    bool lineEnd;
    // pos_ stands on "(". Until everything up to ")" has matched, neither pos_ nor the two results
    // are touched, so the caller can go on to try a reference.
    std::size_t i = skipSpacesAndOneLineEnd(subject_, pos_ + 1, lineEnd);
    const Destination dest = scanLinkDestination(subject_, i, true);
    if (!dest.matched) return false;
    i += dest.length;
    const std::size_t beforeTitle = i;
    i = skipSpacesAndOneLineEnd(subject_, i, lineEnd);
    std::size_t titleLength = 0;
    // A title must be separated from the destination by white space; without it, the next
    // character has to be ")".
    if (i > beforeTitle) titleLength = scanLinkTitle(subject_, i);
    std::string_view rawTitle;
    if (titleLength) {
        rawTitle = subject_.substr(i + 1, titleLength - 2);
        i = skipSpacesAndOneLineEnd(subject_, i + titleLength, lineEnd);
    }
    if (i >= subject_.size() || subject_[i] != ')') return false;
    // Escapes are resolved before encoding. In the other order a backslash would be
    // percent-encoded and no longer escape anything.
    destination = normalizeURI(unescapeString(dest.raw));
    title = unescapeString(rawTitle);
    pos_ = i + 1;
    return true;
}

// Looks at the innermost opener and tries an inline link, then a reference, then a footnote
// reference. If none fits, the "]" becomes text and the opener is dropped, its "[" staying behind
// as text.
void InlineParse::parseCloseBracket() {
    const std::size_t start = pos_;
    ++pos_;
    if (brackets_.empty()) {
        appendText("]");
        return;
    }
    const std::size_t openerIndex = brackets_.size() - 1;
    if (!bracketActive(openerIndex)) {
        brackets_.pop_back();
        // The bound may not exceed the stack size, or a bracket pushed later into a freed index
        // would be inactive from the start.
        inactiveLinksBelow_ = std::min(inactiveLinksBelow_, brackets_.size());
        appendText("]");
        return;
    }
    // A copy, because the entry is popped while the opener is still needed.
    const Bracket opener = brackets_.back();

    std::string destination, title;
    bool matched = false;
    if (peek() == '(') matched = parseInlineLinkTail(destination, title);
    if (!matched) {
        // Full, collapsed or shortcut reference.
        std::string_view label;
        const std::size_t labelLength = peek() == '[' ? scanLinkLabel(subject_, pos_) : 0;
        if (labelLength > 0) {
            label = subject_.substr(pos_ + 1, labelLength - 2);
        } else if (!opener.bracketAfter && start - opener.pos <= kMaxLabelLength) {
            // For a collapsed or shortcut reference the text between the brackets is the label, as
            // written in the source and not as parsed.
            label = subject_.substr(opener.pos, start - opener.pos);
        }
        const bool collapsed = labelLength == 0 && peek() == '[' && peek(1) == ']';
        if (!label.empty()) {
            if (const LinkReference* ref = refmap_.find(normalizeLabel(label))) {
                destination = ref->destination;
                title = ref->title;
                matched = true;
                // Skips the "[label]" of a full reference or the "[]" of a collapsed one; a
                // shortcut has nothing more to skip.
                pos_ += labelLength > 0 ? labelLength : collapsed ? 2 : 0;
            }
        }
    }
    if (!matched) {
        brackets_.pop_back();
        inactiveLinksBelow_ = std::min(inactiveLinksBelow_, brackets_.size());
        pos_ = start + 1;
        if (flags_.footnotes && makeFootnoteReference(opener, start)) return;
        appendText("]");
        return;
    }

    auto link = makeNode(opener.image ? NodeType::Image : NodeType::Link);
    link->editExtra().destination = std::move(destination);
    link->editExtra().title = std::move(title);
    Node* node = block_.appendChild(std::move(link));
    // The link is appended as the last child, so all siblings behind the opener are its content.
    moveBetween(opener.node, node, node);
    // Settles emphasis inside the link and clears those delimiters, so none can pair with one
    // outside: in "*[a*](b)" both asterisks stay text.
    processEmphasis(opener.prevDelimiter);
    brackets_.pop_back();
    opener.node->unlink();
    // Links may not contain links: every earlier link opener is now inactive.
    if (!opener.image) inactiveLinksBelow_ = brackets_.size();
    else inactiveLinksBelow_ = std::min(inactiveLinksBelow_, brackets_.size());
}

// "[^label]" that is no link: a reference, whether or not the label is
// defined (that is settled once the whole text is parsed). The label is the
// text as written, whatever it was parsed into.
bool InlineParse::makeFootnoteReference(const Bracket& opener, std::size_t closer) {
    // The "^" must be followed by something, either in the same text node or in a later sibling,
    // so "[^]" is not a reference.
    const Node* first = opener.node->next();
    if (!first || first->type != NodeType::Text || !first->literal.starts_with('^') ||
        (first->literal.size() == 1 && !first->next()))
        return false;
    // This must come before the nodes are unlinked, as the delimiter entries above the bracket
    // point to them. What it builds is discarded with the rest.
    processEmphasis(opener.prevDelimiter);
    while (Node* inside = opener.node->next()) inside->unlink();
    auto reference = makeNode(NodeType::FootnoteRef);
    // For "[^note]" at 0, opener.pos is 1 and `closer` is 6, so four characters from 2 give
    // "note".
    reference->literal.assign(subject_.substr(opener.pos + 1, closer - opener.pos - 1));
    opener.node->unlink();
    block_.appendChild(std::move(reference));
    return true;
}

void InlineParse::parseLessThan() {
    // Both attempts leave pos_ alone when they fail, so the second starts at the same "<" and the
    // fallback can consume it.
    if (parseAutolink() || parseRawHtml()) return;
    appendText("<");
    ++pos_;
}

bool InlineParse::parseAutolink() {
    // URI: a scheme of 2 to 32 characters, ":", then no blanks, controls, "<" or ">".
    std::size_t i = pos_ + 1;
    if (i < subject_.size() && isAsciiAlpha(subject_[i])) {
        std::size_t j = i + 1;
        // The scan may run one character past the longest scheme, so that an overlong one is seen
        // as such and refused below.
        while (j < subject_.size() && j - i <= kMaxSchemeLength &&
               (isAsciiAlnum(subject_[j]) || subject_[j] == '+' || subject_[j] == '.' || subject_[j] == '-'))
            ++j;
        const std::size_t schemeLength = j - i;
        if (j < subject_.size() && subject_[j] == ':' && schemeLength >= kMinSchemeLength && schemeLength <= kMaxSchemeLength) {
            std::size_t k = j + 1;
            while (k < subject_.size()) {
                const unsigned char c = static_cast<unsigned char>(subject_[k]);
                if (c <= 0x20 || c == '<' || c == '>' || c == 0x7F) break;
                ++k;
            }
            if (k < subject_.size() && subject_[k] == '>') {
                const std::string_view uri = subject_.substr(i, k - i);
                auto link = makeNode(NodeType::Link);
                // Backslashes and entities are not resolved in an autolink. The destination is
                // normalised, while the visible text stays as written.
                link->editExtra().destination = normalizeURI(uri);
                link->appendChild(makeText(std::string(uri)));
                block_.appendChild(std::move(link));
                pos_ = k + 1;
                return true;
            }
        }
    }
    // E-mail address.
    const auto isLocal = [](char c) {
        return isAsciiAlnum(c) || std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
    };
    std::size_t k = i;
    while (k < subject_.size() && isLocal(subject_[k])) ++k;
    if (k == i || k >= subject_.size() || subject_[k] != '@') return false;
    ++k;
    for (;;) {
        const std::size_t labelStart = k;
        while (k < subject_.size() && (isAsciiAlnum(subject_[k]) || subject_[k] == '-') && k - labelStart < 63) ++k;
        // Each domain label has 1 to 63 characters and starts and ends with a letter or digit. A
        // longer label stops the scan at 63, and the missing ">" then refuses the address.
        if (k == labelStart || !isAsciiAlnum(subject_[labelStart]) || !isAsciiAlnum(subject_[k - 1])) return false;
        if (k < subject_.size() && subject_[k] == '.') {
            ++k;
            continue;
        }
        break;
    }
    if (k >= subject_.size() || subject_[k] != '>') return false;
    const std::string_view address = subject_.substr(i, k - i);
    auto link = makeNode(NodeType::Link);
    link->editExtra().destination = normalizeURI("mailto:" + std::string(address));
    link->appendChild(makeText(std::string(address)));
    block_.appendChild(std::move(link));
    pos_ = k + 1;
    return true;
}

bool InlineParse::parseRawHtml() {
    const std::string_view rest = subject_.substr(pos_);
    std::size_t length = 0;
    if (rest.starts_with("<!--")) {
        // These two short comments share their dashes with the opener, so the search from pos_ + 4
        // would miss their end.
        if (rest.starts_with("<!-->")) length = 5;
        else if (rest.starts_with("<!--->")) length = 6;
        else if (const auto end = terminators_.find(subject_, "-->", pos_ + 4); end != std::string_view::npos)
            length = end + 3 - pos_;
    } else if (rest.starts_with("<?")) {
        if (const auto end = terminators_.find(subject_, "?>", pos_ + 2); end != std::string_view::npos)
            length = end + 2 - pos_;
    } else if (rest.starts_with("<![CDATA[")) {
        if (const auto end = terminators_.find(subject_, "]]>", pos_ + 9); end != std::string_view::npos)
            length = end + 3 - pos_;
    } else if (rest.size() > 2 && rest[1] == '!' && isAsciiAlpha(rest[2])) {
        if (const auto end = terminators_.find(subject_, ">", pos_ + 2); end != std::string_view::npos)
            length = end + 1 - pos_;
    } else {
        length = scanOpenTag(subject_, pos_);
        if (!length) length = scanClosingTag(subject_, pos_);
    }
    // Zero means that no construct was complete, and the "<" is left for the caller to write as
    // text.
    if (!length) return false;
    auto html = makeNode(NodeType::HtmlInline);
    html->literal.assign(subject_.substr(pos_, length));
    block_.appendChild(std::move(html));
    pos_ += length;
    return true;
}

void InlineParse::parseEntity() {
    std::string decoded;
    const std::size_t used = decodeEntityAt(subject_, pos_, decoded);
    if (used) {
        // The decoded characters go in as text and are not looked at again, so "&#42;" gives an
        // asterisk that cannot start emphasis.
        block_.appendChild(makeText(std::move(decoded)));
        pos_ += used;
    } else {
        appendText("&");
        ++pos_;
    }
}

// "$...$" or "$$...$$" on one line, backslash escapes skipped, not empty.
void InlineParse::parseMath() {
    const bool display = peek(1) == '$';
    const std::size_t fence = display ? 2 : 1;
    for (std::size_t i = pos_ + fence; i < subject_.size() && subject_[i] != '\n'; ++i) {
        if (subject_[i] == '\\') {
            ++i;
            continue;
        }
        if (subject_[i] != '$') continue;
        // Within "$$" a lone "$" is content; the closer needs two in a row.
        if (display && (i + 1 >= subject_.size() || subject_[i + 1] != '$')) continue;
        // An empty formula such as "$$$$" is refused, and its dollar signs end up as text.
        if (i == pos_ + fence) break;
        auto math = makeNode(display ? NodeType::MathBlock : NodeType::MathInline);
        math->literal.assign(subject_.substr(pos_ + fence, i - pos_ - fence));
        block_.appendChild(std::move(math));
        pos_ = i + fence;
        return;
    }
    // Only one "$" is given up, and the next is tried on its own: "$$a$" becomes a "$" followed by
    // the inline formula "a".
    appendText("$");
    ++pos_;
}

}  // namespace

// Consumes the block's stringContent and replaces its children, so a second call on the same block
// would leave it empty.
void InlineParser::parse(Node& block, const RefMap& refmap, InlineFlags flags) const {
    InlineParse(block, refmap, options_, flags).run();
}

}  // namespace qor::md
