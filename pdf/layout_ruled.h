// Tables drawn with rules: horizontal and vertical strokes that touch form
// a grid, and the runs inside its boxes are its cells.
#pragma once

#include <vector>

#include "pdf/layout_cells.h"

namespace qor::pdf {

struct RuledTable {
    CellRows rows;  // rows without text dropped; empty cells kept
    RunRefs runs;   // the runs it claims, in content order
};

// The grids among the rules filled with the chunk's runs (in content
// order), each run used by one grid at most. A grid mostly empty, or whose
// text lines up in more rows than it has boxes, is not a table.
std::vector<RuledTable> findRuledTables(const RunRefs& runs, const std::vector<Rule>& rules,
                                        std::optional<LineHyphens> hyphens);

}  // namespace qor::pdf
