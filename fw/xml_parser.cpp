// One forward pass over the text that builds the tree as it goes. Open
// elements are held on an explicit stack; the children of each open element
// are collected on one shared list and moved into the element, at their exact
// count, when it closes. Texts and attribute values without a reference are
// views into the document's copy of the input; only those with a "&" are
// decoded, into the arena. Text that arrives in pieces is parsed as far as
// each piece allows; a construct cut by the end of the piece waits for the
// next. A streamed child is read from one window of the text, its names and
// values pointing into it, and is read again from its start when the window
// ends inside it; every other name and value is copied into the arena, since
// the window moves.
#include <cstring>
#include <unordered_map>

#include "fw/utf8.h"
#include "fw/xml_encoding.h"
#include "fw/xml_namespaces.h"
#include "fw/xml.h"

namespace qor::fw::xml {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character of a predefined entity name, or 0.
char predefinedEntity(std::string_view name) {
    if (name == "amp") return '&';
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    return 0;
}

// Decodes the reference starting at the "&" of text[at]; on success writes its
// UTF-8 form to `out`, and returns how many input and output bytes it took.
// References that do not qualify return {0, 0} and stay as written.
std::pair<std::size_t, std::size_t> decodeReference(std::string_view text, std::size_t at, char* out) {
    std::size_t k = at + 1;
    if (k < text.size() && text[k] == '#') {
        const bool hex = k + 1 < text.size() && text[k + 1] == 'x';
        k += hex ? 2 : 1;
        const std::size_t digitsStart = k;
        std::uint32_t value = 0;
        bool tooLarge = false;
        for (int d; k < text.size() && (d = digitValue(text[k], hex)) >= 0; ++k) {
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            if (value > 0x10FFFF) {
                tooLarge = true;
                value = 0x110000;  // stays above the range without overflowing
            }
        }
        if (k == digitsStart || k >= text.size() || text[k] != ';') return {0, 0};
        if (tooLarge || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
        return {k + 1 - at, utf8::encodeCodePoint(value, out)};
    }
    while (k < text.size() && isAsciiLetter(text[k])) ++k;
    if (k == at + 1 || k >= text.size() || text[k] != ';') return {0, 0};
    const char c = predefinedEntity(text.substr(at + 1, k - at - 1));
    if (!c) return {0, 0};
    *out = c;
    return {k + 1 - at, 1};
}

// Writes the decoded text to `out`, which must hold text.size() bytes (a
// reference is never shorter than what it stands for); returns the length.
std::size_t decodeInto(std::string_view text, char* out) {
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const void* amp = std::memchr(text.data() + i, '&', text.size() - i);
        const std::size_t next = amp ? static_cast<const char*>(amp) - text.data() : text.size();
        std::memcpy(out + written, text.data() + i, next - i);
        written += next - i;
        i = next;
        if (i == text.size()) break;
        auto [consumed, produced] = decodeReference(text, i, out + written);
        if (consumed == 0) {
            out[written++] = '&';
            ++i;
        } else {
            written += produced;
            i += consumed;
        }
    }
    return written;
}

std::size_t find(std::string_view text, std::string_view what, std::size_t from) {
    return from > text.size() ? std::string_view::npos : text.find(what, from);
}

}  // namespace

std::string decodeEntities(std::string_view text) {
    std::string out(text.size(), '\0');
    out.resize(decodeInto(text, out.data()));
    return out;
}

class Parser {
public:
    Parser(std::string_view text, const XmlLimits& limits, bool inPlace, std::span<const CanonicalPrefix> prefixes,
           const StreamedChildren* streamed = nullptr)
        : limits_(limits), prefixes_(prefixes), streamed_(streamed) {
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        if (std::optional<std::string> utf8 = transcodeToUtf8(text)) src_ = doc_.store(*utf8);
        else src_ = inPlace ? text : doc_.store(text);
    }

    // For text that arrives in pieces, UTF-8 without a byte-order mark.
    Parser(const XmlLimits& limits, std::span<const CanonicalPrefix> prefixes, const StreamedChildren& streamed)
        : limits_(limits), prefixes_(prefixes), inPlace_(false), viewsStay_(false), final_(false), streamed_(&streamed) {}

    Document run() {
        parseAvailable();
        return finish();
    }

    void push(std::string_view piece) {
        window_.append(piece);
        // A construct longer than a piece is tried again only once the
        // window has doubled, so a huge tag is not rescanned piece by piece.
        if (window_.size() < 2 * stalled_) return;
        src_ = window_;
        window_.erase(0, parseAvailable());
        stalled_ = window_.size();
    }

    Document finishPieces() {
        final_ = true;
        src_ = window_;
        parseAvailable();
        window_.clear();
        return finish();
    }

private:
    // Until the text is final, a construct that runs past its end is left
    // for later: kNeedMore.
    static constexpr std::size_t kNeedMore = std::string_view::npos;
    // Long enough to tell every kind of markup from its start.
    static constexpr std::size_t kLongestMarkupStart = 9;

    // Parses what the text holds; returns where it stopped.
    std::size_t parseAvailable() {
        std::size_t pos = 0;
        while (pos < src_.size()) {
            const std::size_t next = src_[pos] == '<' ? markup(pos) : textRun(pos);
            if (next == kNeedMore) break;
            pos = next;
        }
        // A streamed child still open points into text that is about to move.
        if (streamedElement_ && !final_) pos = restartChild();
        return pos;
    }

    Document finish() {
        if (!open_.empty()) fail("XML: unclosed element <" + std::string(open_.back().element->text()) + ">");
        if (!doc_.root()) fail("XML: no root element");
        return std::move(doc_);
    }

    // A fault once the whole text is there; until then, a wait for more.
    std::size_t missing(const char* message) const {
        if (final_) fail(message);
        return kNeedMore;
    }

    // A view of the text that a node keeps: the text itself when it stays.
    std::string_view keep(std::string_view text) { return viewsStay_ ? text : doc_.store(text); }

    // Forgets the streamed child being read; returns where it started.
    std::size_t restartChild() {
        if (!prefixes_.empty()) prefixes_.leave(childStart_.depth);
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(childStart_.depth), open_.end());
        pending_.resize(childStart_.pending);
        nodes_ = childStart_.nodes;
        streamedElement_ = nullptr;
        doc_.releaseScratch();
        viewsStay_ = inPlace_;
        return childStart_.pos;
    }

    struct Open {
        Node* element;
        std::size_t firstChild;  // index in pending_ of its first child
        std::string_view name;   // as written, for its end tag
    };

    [[noreturn]] static void fail(const std::string& message) { throw XmlParseError(message); }

    std::size_t markup(std::size_t pos) {
        const std::string_view rest = src_.substr(pos);
        if (!final_ && rest.size() < kLongestMarkupStart) return kNeedMore;
        if (rest.starts_with("<?")) return skipPast(pos + 2, "?>", "XML: unterminated processing instruction");
        if (rest.starts_with("<!--")) return skipPast(pos + 4, "-->", "XML: unterminated comment");
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = find(src_, "]]>", pos + 9);
            if (end == std::string_view::npos) return missing("XML: unterminated CDATA");
            if (!open_.empty()) appendText(keep(src_.substr(pos + 9, end - pos - 9)));
            return end + 3;
        }
        if (rest.starts_with("<!")) return declaration(pos);
        if (rest.starts_with("</")) return endTag(pos);
        return startTag(pos);
    }

    std::size_t skipPast(std::size_t from, std::string_view terminator, const char* message) {
        const std::size_t end = find(src_, terminator, from);
        if (end == std::string_view::npos) return missing(message);
        return end + terminator.size();
    }

    // "<!DOCTYPE ...>" and the like. Nothing inside is interpreted: entities
    // declared in an internal subset are never defined, and no external
    // resource is named or fetched.
    std::size_t declaration(std::size_t pos) {
        const std::size_t stop = src_.find_first_of("[>", pos + 2);
        if (stop == std::string_view::npos) return missing("XML: unterminated declaration");
        if (src_[stop] == '>') return stop + 1;
        return skipPast(stop + 1, "]>", "XML: unterminated declaration");
    }

    std::size_t endTag(std::size_t pos) {
        const std::size_t gt = src_.find('>', pos + 2);
        if (gt == std::string_view::npos) return missing("XML: unterminated end tag");
        std::string_view name = src_.substr(pos + 2, gt - pos - 2);
        while (!name.empty() && isSpace(name.front())) name.remove_prefix(1);
        while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
        if (open_.empty() || open_.back().name != name) {
            const std::string expected = open_.empty() ? "\xE2\x88\x85" : std::string(open_.back().name);
            fail("XML: mismatched end tag </" + std::string(name) + "> (expected </" + expected + ">)");
        }
        close();
        return gt + 1;
    }

    // The ">" that ends a start tag, skipping quoted runs.
    std::size_t startTagEnd(std::size_t from) const {
        for (std::size_t k = from; k < src_.size(); ++k) {
            const char c = src_[k];
            if (c == '>') return k;
            if (c == '"' || c == '\'') {
                k = src_.find(c, k + 1);
                if (k == std::string_view::npos) break;
            }
        }
        return missing("XML: unterminated start tag");
    }

    std::size_t startTag(std::size_t pos) {
        const std::size_t gt = startTagEnd(pos + 1);
        if (gt == kNeedMore) return kNeedMore;
        const bool selfClosing = gt > pos + 1 && src_[gt - 1] == '/';
        const std::string_view tag = src_.substr(pos + 1, gt - pos - 1 - (selfClosing ? 1 : 0));

        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !isSpace(tag[nameEnd])) ++nameEnd;
        const bool streamed = streamsHere();
        if (streamed) {
            doc_.useScratch();  // before the node and its decoded values are made
            childStart_ = {pos, open_.size(), pending_.size(), nodes_};
            viewsStay_ = true;  // the child is handed over before the text moves
        }
        Node* element = newNode(NodeType::Element);
        const std::string_view name = keep(tag.substr(0, nameEnd));
        element->setText(name);
        attributes(tag, nameEnd);
        if (!prefixes_.empty()) normalizePrefixes(*element);
        element->attrs_.assign(element->children.arena(), attrs_.begin(), attrs_.end());

        if (open_.empty()) {
            if (doc_.root()) fail("XML: multiple root elements");
            doc_.setRoot(element);
        } else if (streamed) {
            streamedElement_ = element;
        } else {
            pending_.push_back(element);
        }
        if (!selfClosing) {
            open_.push_back({element, pending_.size(), name});
        } else {
            if (!prefixes_.empty()) prefixes_.leave(open_.size());
            if (streamed) handOver();
        }
        return gt + 1;
    }

    // Declarations of the element just read come into scope; its name and
    // its attributes' names take the expected prefixes.
    void normalizePrefixes(Node& element) {
        prefixes_.enter(attrs_, open_.size());
        if (!prefixes_.renaming()) return;
        if (auto renamed = prefixes_.rename(element.text(), true)) element.setText(doc_.store(*renamed));
        for (Attr& attr : attrs_)
            if (auto renamed = prefixes_.rename(attr.name, false)) attr.name = doc_.store(*renamed);
    }

    // Whether the element starting now is a streamed child.
    bool streamsHere() const {
        return streamed_ && !streamedElement_ && !open_.empty() && open_.size() - 1 == streamed_->parentDepth &&
               open_.back().element->text() == streamed_->parent;
    }

    void handOver() {
        ancestors_.clear();
        for (const Open& open : open_) ancestors_.push_back(open.element);
        streamed_->sink(doc_, ancestors_, *streamedElement_);
        streamedElement_ = nullptr;
        doc_.releaseScratch();
        viewsStay_ = inPlace_;
    }

    void attributes(std::string_view tag, std::size_t p) {
        attrs_.clear();
        // A fresh index, not clear(): clearing touches every bucket, and the
        // buckets of one huge tag would then be paid for at every later tag.
        if (!attrIndex_.empty()) attrIndex_ = {};
        while (true) {
            while (p < tag.size() && isSpace(tag[p])) ++p;
            if (p >= tag.size()) return;
            const std::size_t nameStart = p;
            while (p < tag.size() && tag[p] != '=' && !isSpace(tag[p])) ++p;
            const std::string_view name = keep(tag.substr(nameStart, p - nameStart));
            while (p < tag.size() && isSpace(tag[p])) ++p;
            if (p >= tag.size() || tag[p] != '=') {
                addAttr(name, {});
                continue;
            }
            ++p;
            while (p < tag.size() && isSpace(tag[p])) ++p;
            if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
                fail("XML: unquoted attribute \"" + std::string(name) + "\"");
            const std::size_t close = tag.find(tag[p], p + 1);
            if (close == std::string_view::npos) fail("XML: unterminated attribute \"" + std::string(name) + "\"");
            addAttr(name, decoded(tag.substr(p + 1, close - p - 1)));
            p = close + 1;
        }
    }

    // A repeated attribute keeps its first place and its last value. Tags with
    // many attributes switch to a hash index so hostile input stays linear.
    void addAttr(std::string_view name, std::string_view value) {
        constexpr std::size_t kLinearSearchUpTo = 16;
        if (attrs_.size() <= kLinearSearchUpTo) {
            for (Attr& a : attrs_) {
                if (a.name == name) {
                    a.value = value;
                    return;
                }
            }
            attrs_.push_back({name, value});
            if (attrs_.size() > kLinearSearchUpTo)
                for (std::size_t i = 0; i < attrs_.size(); ++i) attrIndex_.emplace(attrs_[i].name, i);
            return;
        }
        auto [it, added] = attrIndex_.emplace(name, attrs_.size());
        if (added) {
            attrs_.push_back({name, value});
        } else {
            attrs_[it->second].value = value;
        }
    }

    std::size_t textRun(std::size_t pos) {
        const void* lt = std::memchr(src_.data() + pos, '<', src_.size() - pos);
        if (!lt && !final_) return kNeedMore;  // the text may go on in the next piece
        const std::size_t end = lt ? static_cast<const char*>(lt) - src_.data() : src_.size();
        if (!open_.empty()) appendText(decoded(src_.substr(pos, end - pos)));
        return end;
    }

    void appendText(std::string_view value) {
        Node* node = newNode(NodeType::Text);
        node->setText(value);
        pending_.push_back(node);
    }

    std::string_view decoded(std::string_view raw) {
        if (std::memchr(raw.data(), '&', raw.size()) == nullptr) return keep(raw);
        char* out = doc_.reserveChars(raw.size());
        return {out, decodeInto(raw, out)};
    }

    void close() {
        const Open top = open_.back();
        open_.pop_back();
        if (!prefixes_.empty()) prefixes_.leave(open_.size());
        top.element->children.assign(pending_.begin() + static_cast<std::ptrdiff_t>(top.firstChild), pending_.end());
        pending_.resize(top.firstChild);
        if (top.element == streamedElement_) handOver();
    }

    Node* newNode(NodeType type) {
        if (++nodes_ > limits_.maxNodes) fail("XML: too many nodes (maxNodes)");
        return doc_.make(type);
    }

    XmlLimits limits_;
    PrefixNormalizer prefixes_;
    Document doc_;
    std::string_view src_;  // the input, the document's own copy of it, or the window
    bool inPlace_ = true;   // nodes may point into src_
    bool viewsStay_ = true;  // the same, for the nodes being made now
    bool final_ = true;     // src_ ends where the text ends
    std::string window_;    // pieces not parsed yet
    std::size_t stalled_ = 0;  // what the window held after the last try
    std::vector<Open> open_;
    std::vector<Node*> pending_;  // children of the open elements, innermost last
    std::vector<Attr> attrs_;     // attributes of the tag being read
    std::unordered_map<std::string_view, std::size_t> attrIndex_;
    std::size_t nodes_ = 0;
    const StreamedChildren* streamed_;
    Node* streamedElement_ = nullptr;  // the streamed child being read
    struct ChildStart {
        std::size_t pos, depth, pending, nodes;
    } childStart_{};
    std::vector<Node*> ancestors_;     // handed to the sink
};

Document parse(std::string_view text, const XmlLimits& limits, std::span<const CanonicalPrefix> prefixes) {
    return Parser(text, limits, false, prefixes).run();
}

Document parseInPlace(std::string_view text, const XmlLimits& limits, std::span<const CanonicalPrefix> prefixes) {
    return Parser(text, limits, true, prefixes).run();
}

Document parseStreaming(std::string_view text, const StreamedChildren& streamed, const XmlLimits& limits,
                        std::span<const CanonicalPrefix> prefixes) {
    return Parser(text, limits, true, prefixes, &streamed).run();
}

PieceParser::PieceParser(const StreamedChildren& streamed, const XmlLimits& limits,
                         std::span<const CanonicalPrefix> prefixes)
    : parser_(std::make_unique<Parser>(limits, prefixes, streamed)) {}
PieceParser::~PieceParser() = default;

void PieceParser::push(std::string_view piece) {
    if (!started_) {
        // The byte-order mark may itself be cut.
        head_.append(piece);
        if (head_.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(head_)) return;
        started_ = true;
        piece = head_;
        if (piece.starts_with("\xEF\xBB\xBF")) piece.remove_prefix(3);
        parser_->push(piece);
        head_.clear();
        return;
    }
    parser_->push(piece);
}

Document PieceParser::finish() {
    if (!started_) {
        std::string_view piece = head_;
        if (piece.starts_with("\xEF\xBB\xBF")) piece.remove_prefix(3);
        parser_->push(piece);
    }
    return parser_->finishPieces();
}

}  // namespace qor::fw::xml
