/*
 * Rearranges, searches and copies syntax trees. The editing functions work on a node that has a
 * parent: they insert beside it first and unlink it last, because its place in the tree marks
 * where the new nodes go. Searching and deep cloning run on a Walker instead of recursion, so the
 * depth of a tree costs no call stack.
 */
#include "md/ast_manipulation.h"

#include "md/errors.h"

namespace qor::md {

namespace {

void requireParent(const Node& node, const char* operation, const char* code) {
    if (!node.parent()) throw ContractError(std::string(operation) + ": node has no parent", code);
}

// Children are left out; cloneNode adds them itself when a deep copy is asked for.
NodePtr copyFields(const Node& node) {
    auto copy = makeNode(node.type, node.sourcepos);
    copy->open = node.open;
    copy->cellAlign = node.cellAlign;
    copy->isHeader = node.isHeader;
    copy->checked = node.checked;
    copy->level = node.level;
    copy->delimiterCount = node.delimiterCount;
    copy->stringContent = node.stringContent;
    copy->literal = node.literal;
    copy->copyExtra(node);
    return copy;
}

}  // namespace

NodePtr replaceNode(Node& node, NodePtr replacement) {
    requireParent(node, "replaceNode", "md/replace-node-no-parent");
    node.insertBefore(std::move(replacement));
    return node.unlink();
}

Node* wrapNode(Node& node, NodePtr wrapper) {
    requireParent(node, "wrapNode", "md/wrap-node-no-parent");
    // The raw pointer is kept because `wrapper` is moved from here.
    Node* inserted = node.insertBefore(std::move(wrapper));
    inserted->appendChild(node.unlink());
    return inserted;
}

NodePtr flattenNode(Node& node) {
    // Each pass puts the current first child directly before the node, so children a, b, c end up
    // in that same order.
    requireParent(node, "flattenNode", "md/flatten-node-no-parent");
    while (Node* child = node.firstChild()) node.insertBefore(child->unlink());
    return node.unlink();
}

Node* findFirst(Node& root, const NodePredicate& predicate) {
    Walker walker(&root);
    while (auto event = walker.next())
        if (event->entering && predicate(*event->node)) return event->node;
    return nullptr;
}

std::vector<Node*> findAll(Node& root, const NodePredicate& predicate) {
    std::vector<Node*> found;
    Walker walker(&root);
    while (auto event = walker.next())
        if (event->entering && predicate(*event->node)) found.push_back(event->node);
    return found;
}

NodePtr cloneNode(const Node& node, bool deep) {
    NodePtr copy = copyFields(node);
    if (!deep) return copy;
    // Walk the source and the copy side by side, without recursion.
    Node* target = copy.get();
    Walker walker(const_cast<Node*>(&node));
    walker.next();  // the root itself, copied above
    while (auto event = walker.next()) {
        // The closing event of the root ends the copy; climbing further would leave `target` above
        // the copied root.
        if (event->node == &node) break;
        if (event->entering) {
            Node* added = target->appendChild(copyFields(*event->node));
            // Containers are the nodes that get a closing event, so `target` goes down for them
            // alone and line up with the climb in the other branch.
            if (isContainer(event->node->type)) target = added;
        } else {
            target = target->parent();
        }
    }
    return copy;
}

}  // namespace qor::md
