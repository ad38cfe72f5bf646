// The Markdown syntax tree: one Node class for every kind of block and inline,
// with the tree operations and a walker that visits nodes in document order.
//
// Ownership: a parent owns its children. A node outside any tree is owned by a
// NodePtr; `unlink` hands ownership of a node back to the caller, and the
// insertion operations take it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fw/json.h"

namespace qor::md {

enum class NodeType : std::uint8_t {
    Document, Paragraph, Heading, ThematicBreak, CodeBlock, HtmlBlock, BlockQuote, List, Item,
    Table, TableRow, TableCell,
    Text, Softbreak, Linebreak, Code, Emph, Strong, Link, Image, HtmlInline, Strikethrough,
    MathInline, MathBlock, FootnoteRef, FootnoteDef, Admonition, Highlight, Subscript, Superscript,
};

// The type's text name, as in "thematic_break".
std::string_view typeName(NodeType type);
// Whether a walker enters the type's children.
bool isContainer(NodeType type);

// Line and column, both from 1; zero when unknown.
struct SourcePos {
    int startLine = 0, startColumn = 0, endLine = 0, endColumn = 0;
};

enum class ListType : std::uint8_t { Bullet, Ordered };
enum class Align : std::uint8_t { None, Left, Center, Right };

struct ListData {
    ListType type = ListType::Bullet;
    std::optional<std::int64_t> start;  // ordered lists only
    bool tight = true;
    char delimiter = '.';   // "." or ")"
    char bulletChar = '-';  // "-", "+" or "*"
    int padding = 0;        // columns from the marker's start to the content
    int markerOffset = 0;   // columns of indentation before the marker
};

// Fields that only some kinds of node use, kept out of line so that the
// common nodes (text, emphasis, paragraphs) stay small.
struct NodeExtra {
    std::string info;           // code block
    bool isFenced = false;
    char fenceChar = 0;
    int fenceLength = 0, fenceOffset = 0;
    int htmlBlockType = 0;      // 1 to 7
    std::string destination, title;  // link, image
    ListData list;                   // list and item
    std::vector<Align> align;        // table columns
    fw::Json data;                   // free record: refmap, frontmatter
    // Footnotes: a definition's number and how many references it has; a
    // reference's number and which of its definition's references it is.
    int footnoteNumber = 0, footnoteUse = 0;
};

class Node;
using NodePtr = std::unique_ptr<Node>;
class Walker;

class Node final {
public:
    explicit Node(NodeType type, SourcePos pos = {}) : type(type), sourcepos(pos) {}
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Nodes come from a pool of fixed-size blocks: a parse makes millions of
    // them, and the general allocator is slow and scatters them in memory.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

    NodeType type;
    bool open = false;
    Align cellAlign = Align::None;
    bool isHeader = false;           // table row and cell
    std::optional<bool> checked;     // task item state
    int level = 0;                   // heading
    int delimiterCount = 0;          // strikethrough: 1 or 2
    SourcePos sourcepos;
    std::string stringContent;  // raw text of a leaf block until inline parsing
    std::string literal;        // text, code, code block, HTML

    // The fields of the less common kinds: read through `extra`, which gives
    // empty values for a node without them, and written through `editExtra`.
    const NodeExtra& extra() const;
    NodeExtra& editExtra();
    void copyExtra(const Node& from);

    Node* parent() const { return parent_; }
    Node* firstChild() const { return first_; }
    Node* lastChild() const { return last_; }
    Node* prev() const { return prev_; }
    Node* next() const { return next_; }
    // Written by the HTML renderer even in safe mode; see trustedHtmlInline.
    bool trusted() const { return trusted_; }

    // Each operation takes ownership of the node it links in and returns it.
    Node* appendChild(NodePtr child);
    Node* prependChild(NodePtr child);
    // Siblings need a parent to own them: these fail with ContractError
    // "md/insert-node-no-parent" on a node outside a tree.
    Node* insertAfter(NodePtr sibling);
    Node* insertBefore(NodePtr sibling);
    // Detaches the node from its parent and siblings. For a node outside a
    // tree there is no owner to hand back: the result is null.
    NodePtr unlink();

    Walker walker();

private:
    friend NodePtr trustedHtmlInline(std::string literal);
    friend NodePtr trustedHtmlBlock(std::string literal);
    Node* parent_ = nullptr;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
    Node* prev_ = nullptr;
    Node* next_ = nullptr;
    bool trusted_ = false;
    std::unique_ptr<NodeExtra> extra_;
};

// While a parse with a node limit runs on this thread, every node made is
// charged to a budget; once it is spent the parse fails at once with the
// node-count error, so a hostile text cannot fill memory before the limit is
// checked on the finished tree. Budgets nest; a thread without one is free.
class NodeBudget {
public:
    // `allowed` nodes may be made; `limit` is the maxNodes reported on failure.
    NodeBudget(std::size_t allowed, std::size_t limit);
    ~NodeBudget();
    NodeBudget(const NodeBudget&) = delete;
    NodeBudget& operator=(const NodeBudget&) = delete;

private:
    friend NodePtr makeNode(NodeType type, SourcePos pos);
    NodeBudget* previous_;
    std::size_t left_;
    std::size_t limit_;
};

NodePtr makeNode(NodeType type, SourcePos pos = {});
inline NodePtr makeText(std::string text) {
    auto node = makeNode(NodeType::Text);
    node->literal = std::move(text);
    return node;
}
// Raw HTML that extensions produce and the renderer always writes: an
// html_inline, or an html_block of type 6, with the given literal.
NodePtr trustedHtmlInline(std::string literal);
NodePtr trustedHtmlBlock(std::string literal);

struct WalkEvent {
    Node* node;
    bool entering;
};

// Visits a subtree in document order: containers give an entering and a
// leaving event, other nodes one entering event. Changing the tree at or
// after the current position while walking is allowed through resumeAt.
class Walker {
public:
    explicit Walker(Node* root) : root_(root), current_(root) {}
    std::optional<WalkEvent> next();
    void resumeAt(Node* node, bool entering) {
        current_ = node;
        entering_ = entering;
    }

private:
    Node* root_;
    Node* current_;
    bool entering_ = true;
};

// All events of a walk, as a sequence.
std::vector<WalkEvent> walk(Node* root);

}  // namespace qor::md
