// Tree editing helpers over the syntax tree: replacing, wrapping and
// flattening nodes, searching, and cloning.
#pragma once

#include <functional>
#include <vector>

#include "md/node.h"

namespace qor::md {

using NodePredicate = std::function<bool(const Node&)>;

// Puts `replacement` in `node`'s place; returns `node`, now detached.
// Fails with ContractError "md/replace-node-no-parent".
NodePtr replaceNode(Node& node, NodePtr replacement);
// Puts `wrapper` in `node`'s place and `node` inside it, as its last child.
// Fails with ContractError "md/wrap-node-no-parent".
Node* wrapNode(Node& node, NodePtr wrapper);
// Moves the node's children to its place and returns the node, detached and empty.
// Fails with ContractError "md/flatten-node-no-parent".
NodePtr flattenNode(Node& node);
// The first node, or all nodes, of the subtree matching `predicate`, in document order.
Node* findFirst(Node& root, const NodePredicate& predicate);
std::vector<Node*> findAll(Node& root, const NodePredicate& predicate);
// A copy of the node's type, source position, fields and `data`; with `deep`, of its whole subtree.
NodePtr cloneNode(const Node& node, bool deep = false);

}  // namespace qor::md
