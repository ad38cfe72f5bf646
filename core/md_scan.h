// The writer's pre-pass over an IR tree: how much text it holds and whether
// it has notes or fields, which decide how the tree is written.
#pragma once

#include <cstdint>
#include <span>

#include "core/ir.h"

namespace qor::core {

struct TreeScan {
    std::int64_t size = 0;  // as textSize, measured to the end
    bool notes = false;
    bool fields = false;
};

// Adds the node and its descendants to `scan`.
void scanTree(const Json& node, TreeScan& scan);
// Adds blocks[index] to `scan`, and asks for the memory of the blocks after
// it, so that scanning them in turn waits less for it.
void scanBlock(std::span<const Json> blocks, std::size_t index, TreeScan& scan);

// UTF-8 size of every text member of the node and its descendants, `kind`
// excepted, stopping once `limit` is passed.
std::int64_t textSize(const Json& node, std::int64_t limit);

}  // namespace qor::core
