// What every spreadsheet converter does once it has the texts of a sheet's
// cells: a heading with the sheet's name, then the cells as one table or as
// one CSV or TSV code block (dense), or, above the cell budget, as a list of
// the non-empty cells (sparse), with the losses these forms cause.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ir.h"

namespace qor::core {

enum class SheetForm { Table, Csv, Tsv };

struct SheetOptions {
    SheetForm form = SheetForm::Table;
    std::uint64_t cellBudget = 5000000;  // padded cells above which a sheet goes sparse

    // From the converter options `sheets` ("table", "csv", "tsv") and
    // `cellBudget` (an integer from 1 to 2^53 - 1); fails with "radoz: bad
    // sheets" or "radoz: bad cell budget".
    static SheetOptions fromJson(const Json& options);
};

// The shortest decimal text that reads back as the same double, written as
// JavaScript writes numbers: 45292, 1234.5, 0.000125, 1e+21, 1.5e-7; both
// zeros give "0".
std::string numberText(double value);

// The texts of a sheet's cells, row by row; rows may differ in length.
// Texts are either borrowed (they must outlive the grid, like a workbook's
// shared strings) or copied into the grid's own stable storage.
class SheetGrid {
public:
    // Room for this many cells in all.
    void reserve(std::size_t cells) { cells_.reserve(cells); }
    void beginRow() { rowStarts_.push_back(cells_.size()); }
    void addBorrowed(std::string_view text) { cells_.push_back(text); }
    void addCopy(std::string_view text);

    std::size_t rowCount() const { return rowStarts_.size(); }
    std::span<const std::string_view> row(std::size_t index) const;

private:
    std::vector<std::string_view> cells_;
    std::vector<std::size_t> rowStarts_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkUsed_ = 0;
    std::size_t chunkSize_ = 0;
};

// Appends the sheet's heading and its cells to `blocks`, and its
// "sheet/sparse-form" and "sheet/tsv-escaped" losses to `losses`.
void appendSheet(std::string_view name, const SheetGrid& grid, const SheetOptions& options, Json::Array& blocks,
                 std::vector<Loss>& losses);

}  // namespace qor::core
