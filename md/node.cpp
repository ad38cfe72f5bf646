/*
 * Implements the document tree: creating, linking and deleting nodes, and walking them in document
 * order. A parent owns its children through raw sibling links, while NodePtr owns a detached
 * subtree; the insert methods take ownership from a NodePtr and unlink gives it back. Creation
 * runs through makeNode, which charges the budget active on the current thread. The walker needs
 * no stack, as it finds its way by the parent and sibling links, so these must stay consistent.
 */
#include "md/node.h"

#include "md/errors.h"

namespace qor::md {

namespace {

// One per thread, so parses running in parallel do not use up each other's budgets.
thread_local NodeBudget* currentBudget = nullptr;

struct TypeInfo {
    std::string_view name;
    bool container;
};

// Indexed by the numeric value of NodeType, so the entries must follow the order of the enum. The
// assertion below checks only their number and expects Superscript to be the last type.
constexpr TypeInfo kTypes[] = {
    {"document", true},     {"paragraph", true},  {"heading", true},      {"thematic_break", false},
    {"code_block", false},  {"html_block", false}, {"block_quote", true},  {"list", true},
    {"item", true},         {"table", true},      {"table_row", true},    {"table_cell", true},
    {"text", false},        {"softbreak", false}, {"linebreak", false},   {"code", false},
    {"emph", true},         {"strong", true},     {"link", true},         {"image", true},
    {"html_inline", false}, {"strikethrough", true}, {"math_inline", false}, {"math_block", false},
    {"footnote_ref", false}, {"footnote_def", true}, {"admonition", true}, {"highlight", true},
    {"subscript", true},    {"superscript", true},
};
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == static_cast<std::size_t>(NodeType::Superscript) + 1);

}  // namespace

std::string_view typeName(NodeType type) { return kTypes[static_cast<std::size_t>(type)].name; }
bool isContainer(NodeType type) { return kTypes[static_cast<std::size_t>(type)].container; }

// Deletes the subtree without recursion: each child's own children are spliced
// into the sibling chain before the child goes, so deep trees cannot exhaust
// the stack.
Node::~Node() {
    Node* child = first_;
    while (child) {
        if (child->first_) {
            // With children A and B, where A holds a1 and a2, this links a2 to B and A to a1. A is
            // then deleted and the loop goes on with a1, a2 and B.
            child->last_->next_ = child->next_;
            child->next_ = child->first_;
            // Emptied so that the child's own destructor finds nothing left to delete.
            child->first_ = child->last_ = nullptr;
        }
        Node* following = child->next_;
        child->next_ = nullptr;
        delete child;
        child = following;
    }
}

// Budgets nest: the one active before is remembered and comes back on destruction, so they must
// end in reverse order on the thread that made them.
NodeBudget::NodeBudget(std::size_t allowed, std::size_t limit)
    : previous_(currentBudget), left_(allowed), limit_(limit) {
    currentBudget = this;
}

NodeBudget::~NodeBudget() { currentBudget = previous_; }

NodePtr makeNode(NodeType type, SourcePos pos) {
    // The test reads the count before lowering it, so a budget of 3 allows three nodes and the
    // fourth call fails. The error names the configured limit, not the larger allowance.
    if (NodeBudget* budget = currentBudget; budget && budget->left_-- == 0)
        limitExceeded("node count", "maxNodes", budget->limit_);
    return NodePtr(new Node(type, pos));
}

// Nodes without a record share one empty one, so reading never allocates.
const NodeExtra& Node::extra() const {
    static const NodeExtra kNone;
    return extra_ ? *extra_ : kNone;
}

NodeExtra& Node::editExtra() {
    if (!extra_) extra_ = std::make_unique<NodeExtra>();
    return *extra_;
}

void Node::copyExtra(const Node& from) {
    // The record's Json is shared until written: a shallow copy.
    extra_ = from.extra_ ? std::make_unique<NodeExtra>(*from.extra_) : nullptr;
}

// The child must not be null and must already be detached, because its old links are overwritten
// without telling its former neighbours.
Node* Node::appendChild(NodePtr child) {
    Node* c = child.release();
    c->parent_ = this;
    c->prev_ = last_;
    c->next_ = nullptr;
    if (last_) last_->next_ = c;
    else first_ = c;
    last_ = c;
    return c;
}

Node* Node::prependChild(NodePtr child) {
    Node* c = child.release();
    c->parent_ = this;
    c->next_ = first_;
    c->prev_ = nullptr;
    if (first_) first_->prev_ = c;
    else last_ = c;
    first_ = c;
    return c;
}

Node* Node::insertAfter(NodePtr sibling) {
    // Checked before the release, so on failure the sibling still belongs to its NodePtr and is
    // freed.
    if (!parent_) throw ContractError("insertAfter: node has no parent", "md/insert-node-no-parent");
    Node* s = sibling.release();
    s->parent_ = parent_;
    s->prev_ = this;
    s->next_ = next_;
    if (next_) next_->prev_ = s;
    else parent_->last_ = s;
    next_ = s;
    return s;
}

Node* Node::insertBefore(NodePtr sibling) {
    if (!parent_) throw ContractError("insertBefore: node has no parent", "md/insert-node-no-parent");
    Node* s = sibling.release();
    s->parent_ = parent_;
    s->next_ = this;
    s->prev_ = prev_;
    if (prev_) prev_->next_ = s;
    else parent_->first_ = s;
    prev_ = s;
    return s;
}

NodePtr Node::unlink() {
    // A node without a parent is owned elsewhere already; handing out a second owner would delete
    // it twice.
    if (!parent_) return nullptr;
    if (prev_) prev_->next_ = next_;
    else parent_->first_ = next_;
    if (next_) next_->prev_ = prev_;
    else parent_->last_ = prev_;
    parent_ = prev_ = next_ = nullptr;
    // The caller now owns the node with its children, and ignoring the result deletes them.
    return NodePtr(this);
}

Walker Node::walker() { return Walker(this); }

NodePtr trustedHtmlInline(std::string literal) {
    auto node = makeNode(NodeType::HtmlInline);
    node->literal = std::move(literal);
    node->trusted_ = true;
    return node;
}

NodePtr trustedHtmlBlock(std::string literal) {
    auto node = makeNode(NodeType::HtmlBlock);
    node->literal = std::move(literal);
    node->editExtra().htmlBlockType = 6;
    node->trusted_ = true;
    return node;
}

// The successor is settled before the event is returned, so a caller may unlink the leaf it was
// just given, but not the node that comes next. A document with one paragraph of one text gives:
// enter document, enter paragraph, enter text, leave paragraph, leave document.
std::optional<WalkEvent> Walker::next() {
    Node* cur = current_;
    if (!cur) return std::nullopt;
    const bool entering = entering_;
    if (entering && isContainer(cur->type)) {
        if (cur->firstChild()) current_ = cur->firstChild();
        else entering_ = false;
    } else if (cur == root_) {
        // Tested before the siblings, so a walk that starts inside a larger tree ends at its root
        // and does not run on into the nodes after it.
        current_ = nullptr;
    } else if (!cur->next()) {
        current_ = cur->parent();
        entering_ = false;
    } else {
        current_ = cur->next();
        entering_ = true;
    }
    return WalkEvent{cur, entering};
}

std::vector<WalkEvent> walk(Node* root) {
    std::vector<WalkEvent> events;
    Walker walker(root);
    while (auto event = walker.next()) events.push_back(*event);
    return events;
}

}  // namespace qor::md
