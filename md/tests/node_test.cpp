// The node model: tree operations, the walker, and the editing helpers.
#include <gtest/gtest.h>

#include <string>

#include "md/ast_manipulation.h"
#include "md/errors.h"
#include "md/md.h"
#include "md/node.h"

namespace {

using namespace qor::md;

// Writes a walk as one line, "+" for entering and "-" for leaving, with the literal of text nodes,
// so that a tree's shape and order can be checked with a single string comparison.
std::string events(Node& root) {
    std::string out;
    for (const auto& e : walk(&root)) {
        out += e.entering ? "+" : "-";
        out += typeName(e.node->type);
        if (e.node->type == NodeType::Text) out += "(" + e.node->literal + ")";
        out += " ";
    }
    return out;
}

TEST(Node, WalkerGivesEnterAndLeaveForContainersOnly) {
    const auto md = createMd();
    const auto doc = md->parse("a *b*\n\n---\n");
    EXPECT_EQ(events(*doc),
              "+document +paragraph +text(a ) +emph +text(b) -emph -paragraph +thematic_break -document ");
}

// Resuming at emph with entering false continues from the point where emph is left, so its child
// "a" is never visited. The one "text" in the result is " b".
TEST(Node, WalkerResumeAtSkipsASubtree) {
    const auto doc = createMd()->parse("*a* b");
    Node* emph = doc->firstChild()->firstChild();
    Walker walker(doc.get());
    std::string seen;
    while (auto e = walker.next()) {
        if (e->entering && e->node == emph) walker.resumeAt(emph, false);
        if (e->entering) seen += std::string(typeName(e->node->type)) + " ";
    }
    EXPECT_EQ(seen, "document paragraph emph text ");
}

TEST(Node, InsertionOperationsRelinkAndUnlinkHandsOwnershipBack) {
    auto root = makeNode(NodeType::Paragraph);
    // The parent owns the appended node; the raw pointer returned stays usable for the relative
    // insertions below.
    Node* b = root->appendChild(makeText("b"));
    root->prependChild(makeText("a"));
    b->insertAfter(makeText("d"));
    b->next()->insertBefore(makeText("c"));
    EXPECT_EQ(events(*root), "+paragraph +text(a) +text(b) +text(c) +text(d) -paragraph ");
    // The node now belongs to taken, and its links must be cleared before it can be appended again
    // as the last child.
    NodePtr taken = b->unlink();
    EXPECT_EQ(taken->parent(), nullptr);
    EXPECT_EQ(taken->next(), nullptr);
    root->appendChild(std::move(taken));
    EXPECT_EQ(events(*root), "+paragraph +text(a) +text(c) +text(d) +text(b) -paragraph ");
    // Checks the backward link of the moved node, which the event string does not show.
    EXPECT_EQ(root->lastChild()->prev()->literal, "d");
}

TEST(Node, OperationsOnADetachedNodeFailWithTheirCodes) {
    auto lone = makeText("x");
    // Runs an action that must throw a ContractError with the given code; returning normally is
    // reported as a failure, and an exception of another type escapes and fails the test.
    const auto expectCode = [](auto action, const char* code) {
        try {
            action();
            ADD_FAILURE() << "no error for " << code;
        } catch (const ContractError& e) {
            EXPECT_EQ(e.code(), code);
        }
    };
    expectCode([&] { replaceNode(*lone, makeText("y")); }, "md/replace-node-no-parent");
    expectCode([&] { wrapNode(*lone, makeNode(NodeType::Emph)); }, "md/wrap-node-no-parent");
    expectCode([&] { flattenNode(*lone); }, "md/flatten-node-no-parent");
    expectCode([&] { lone->insertAfter(makeText("y")); }, "md/insert-node-no-parent");
    // Unlinking a node without a parent is no error: it returns null, as there is no owner to hand
    // back, and lone keeps the node.
    EXPECT_EQ(lone->unlink(), nullptr);
}

TEST(Node, ReplaceWrapFlattenAndFind) {
    const auto doc = createMd()->parse("a *b* c");
    Node* paragraph = doc->firstChild();
    Node* emph = findFirst(*doc, [](const Node& n) { return n.type == NodeType::Emph; });
    ASSERT_NE(emph, nullptr);
    // Flattening puts the children of emph in its place, so emph is out of the paragraph and is
    // not used after this.
    flattenNode(*emph);
    EXPECT_EQ(events(*paragraph), "+paragraph +text(a ) +text(b) +text( c) -paragraph ");
    // The children are now "a ", "b" and " c", so the second one is the text to wrap.
    Node* b = paragraph->firstChild()->next();
    wrapNode(*b, makeNode(NodeType::Strong));
    replaceNode(*paragraph->firstChild(), makeText("A "));
    EXPECT_EQ(events(*paragraph), "+paragraph +text(A ) +strong +text(b) -strong +text( c) -paragraph ");
    // The three are "A ", "b" and " c"; "b" sits inside the strong node, so the search must go
    // below the top level.
    EXPECT_EQ(findAll(*doc, [](const Node& n) { return n.type == NodeType::Text; }).size(), 3u);
}

TEST(Node, DeepCloneCopiesFieldsAndSubtree) {
    const auto doc = createMd()->parse("- [x] [link](/u \"t\") `c`\n");
    const auto copy = cloneNode(*doc, true);
    // Equal event strings show the same shape and text only; fields such as destination, title and
    // checked need the separate checks below.
    EXPECT_EQ(events(*copy), events(*doc));
    Node* link = findFirst(*copy, [](const Node& n) { return n.type == NodeType::Link; });
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->extra().destination, "/u");
    EXPECT_EQ(link->extra().title, "t");
    EXPECT_EQ(copy->firstChild()->firstChild()->checked, std::optional<bool>(true));
    // Without the second argument the clone is shallow and has no children.
    EXPECT_EQ(cloneNode(*doc)->firstChild(), nullptr);
}

TEST(Node, DeepTreesAreFreedWithoutRecursion) {
    auto root = makeNode(NodeType::BlockQuote);
    Node* tip = root.get();
    // Each new node becomes the parent of the next, giving a single chain a million levels below
    // the root.
    for (int i = 0; i < 1000000; ++i) tip = tip->appendChild(makeNode(NodeType::BlockQuote));
    root.reset();  // would overflow the stack if the destructor recursed
    SUCCEED();
}

}  // namespace
