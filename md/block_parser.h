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
};

struct BlockParseResult {
    NodePtr document;
    RefMap refmap;
};

// Fails with ContractError "md/limit-exceeded" when a block would nest deeper than maxDepth.
BlockParseResult parseBlocks(std::string_view text, const BlockParseOptions& options = {});

// GitHub Flavored Markdown passes over a finished block tree (block_gfm.cpp).
void applyTables(Node& document);
void applyTaskListItems(Node& document);
// Whether a paragraph's text opens with a table header and delimiter row; a
// setext underline below such a paragraph is a table row, not a heading.
bool beginsTable(std::string_view paragraphText);

}  // namespace qor::md
