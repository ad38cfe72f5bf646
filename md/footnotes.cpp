// Footnotes as GitHub numbers them: by the order of first references in the
// document, each definition listed once at the end, unused ones dropped.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "md/block_parser.h"
#include "md/common.h"

namespace qor::md {

namespace {

std::vector<Node*> nodesOfType(Node& root, NodeType type, bool onLeaving) {
    std::vector<Node*> found;
    Walker walker(&root);
    while (auto event = walker.next())
        if (event->node->type == type && event->entering != onLeaving) found.push_back(event->node);
    return found;
}

class FootnoteTable {
public:
    // Takes every definition out of the tree; of definitions with the same
    // label the first one counts.
    explicit FootnoteTable(Node& document) {
        // Leaving order, so that a definition nested in another is taken first.
        for (Node* definition : nodesOfType(document, NodeType::FootnoteDef, true)) {
            NodePtr owned = definition->unlink();
            if (byLabel_.try_emplace(normalizeLabel(definition->literal), definition).second)
                kept_.push_back(std::move(owned));
        }
    }

    // Gives the reference its definition's number, numbering the definition
    // first when `numbering` allows, or turns it back into text.
    void resolve(Node& reference, bool numbering) {
        const auto found = byLabel_.find(normalizeLabel(reference.literal));
        Node* definition = found == byLabel_.end() ? nullptr : found->second;
        if (definition && !definition->extra().footnoteNumber && numbering)
            definition->editExtra().footnoteNumber = ++numbered_;
        if (!definition || !definition->extra().footnoteNumber) {
            reference.insertBefore(makeText("[^" + reference.literal + "]"));
            reference.unlink();
            return;
        }
        reference.literal = definition->literal;
        reference.editExtra().footnoteNumber = definition->extra().footnoteNumber;
        reference.editExtra().footnoteUse = ++definition->editExtra().footnoteUse;
    }

    // References inside notes link to notes the text has numbered; they
    // number none of their own.
    void resolveWithinNotes() {
        for (const NodePtr& definition : kept_)
            if (definition->extra().footnoteNumber)
                for (Node* reference : nodesOfType(*definition, NodeType::FootnoteRef, false)) resolve(*reference, false);
    }

    // The numbered definitions in number order; the others are freed.
    std::vector<NodePtr> takeNumbered() {
        byLabel_.clear();
        std::erase_if(kept_, [](const NodePtr& definition) { return !definition->extra().footnoteNumber; });
        std::sort(kept_.begin(), kept_.end(), [](const NodePtr& a, const NodePtr& b) {
            return a->extra().footnoteNumber < b->extra().footnoteNumber;
        });
        return std::move(kept_);
    }

private:
    std::unordered_map<std::string, Node*> byLabel_;
    std::vector<NodePtr> kept_;
    int numbered_ = 0;
};

}  // namespace

void resolveFootnotes(Node& document) {
    FootnoteTable table(document);
    for (Node* reference : nodesOfType(document, NodeType::FootnoteRef, false)) table.resolve(*reference, true);
    table.resolveWithinNotes();
    for (NodePtr& definition : table.takeNumbered()) document.appendChild(std::move(definition));
}

}  // namespace qor::md
