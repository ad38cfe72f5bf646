// The block parser: splits a text into lines and builds the block structure,
// CommonMark's line by line design, with GitHub Flavored Markdown tables and
// task list items as passes over the finished tree.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "md/node.h"
#include "md/ref_map.h"

namespace qor::md {

// Turns the raw text of one paragraph, heading or table cell into inline nodes.
using InlineParseFn = std::function<void(Node& block, const RefMap& refmap)>;

struct BlockParseOptions {
    std::optional<std::size_t> maxDepth;  // deepest block nesting; unlimited when absent
    InlineParseFn inlineParser;           // without one, blocks get one text node of their raw text
    bool footnotes = false;               // "[^label]:" definitions, numbered by their first reference
};

struct BlockParseResult {
    NodePtr document;
    RefMap refmap;
};

// Fails with ContractError "md/limit-exceeded" when a block would nest deeper than maxDepth.
BlockParseResult parseBlocks(std::string_view text, const BlockParseOptions& options = {});

// GitHub Flavored Markdown extensions over finished blocks (block_gfm.cpp).
// A paragraph that holds a table is replaced by it: the table is returned,
// the paragraph freed. Null when the paragraph holds no table.
Node* paragraphToTable(Node& paragraph);
// Makes `item` a task item when its first child is a paragraph starting with
// "[ ]", "[x]" or "[X]" and a blank, and removes that marker from the text.
void applyTaskMarker(Node& item);
// Whether a paragraph's text opens with a table header and delimiter row; a
// setext underline below such a paragraph is a table row, not a heading.
bool beginsTable(std::string_view paragraphText);

// Footnotes over the finished tree (footnotes.cpp): definitions are taken out
// of the tree; each reference to a defined label gets its definition's number
// (by first reference) and its use count, the others become text again; the
// referenced definitions are appended to the document in number order.
void resolveFootnotes(Node& document);

}  // namespace qor::md
