// Tables without rules: lines whose cells line up in columns, either one
// line per row or rows whose cells wrap and are drawn cell by cell.
#pragma once

#include <set>
#include <vector>

#include "pdf/layout_cells.h"

namespace qor::pdf {

// The table spans among the chunk's lines (runs in `claimed` left out, as
// they belong to ruled tables), each claiming whole lines no other span has.
// The page's rules say where a line sits in a ruled band, whose cells may
// stand closer together.
std::vector<TableSpan> findUnruledTables(const std::vector<TextLine>& lines, const std::set<const TextRun*>& claimed,
                                         const std::vector<Rule>& rules);

}  // namespace qor::pdf
