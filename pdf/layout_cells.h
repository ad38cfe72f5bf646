// Lines cut into cells at wide gaps, and the column test that turns
// consecutive rows of cells into a table: cells must line up in at least two
// columns, long texts stay in one column, and a table of contents (titles
// and increasing page numbers) is not a table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pdf/pdf_paragraphs.h"

namespace qor::pdf {

inline constexpr double kCellGap = 0.8;        // em between cells
inline constexpr double kRuledCellGap = 0.4;   // em between cells in a ruled band
inline constexpr double kColumnTolerance = 1.5;  // em

struct LayoutCell {
    double x = 0;
    std::string text;
    std::size_t frag = 0;  // the text's length
};

struct RowModel {
    std::vector<LayoutCell> cells;  // in x order
    double em = 0;
    std::vector<std::size_t> lines;  // the lines it covers
    RunRefs pieces;
};

using CellRows = std::vector<std::vector<std::string>>;

struct TableSpan {
    std::size_t firstLine = 0, lastLine = 0;
    CellRows rows;
    RunRefs runs;
};

// The cells of a line's runs: measurable runs in x order, a new cell after a
// gap wider than `gap` em; empty cells dropped.
std::vector<LayoutCell> cellsOf(const RunRefs& runs, double gap);

// The tables among the row models: each maximal run of consecutive rows with
// at least two cells whose cells line up in columns.
std::vector<TableSpan> detectColumns(const std::vector<RowModel>& rows);

}  // namespace qor::pdf
