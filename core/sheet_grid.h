// What every spreadsheet converter does once it has the texts of a sheet's
// cells: a heading with the sheet's name, then the cells as one table or as
// one CSV or TSV code block (dense), or, above the cell budget, as a list of
// the non-empty cells (sparse), with the losses these forms cause.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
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
// Room for the text of any double.
struct NumberText {
    char chars[40];
};
// The same written into `buffer`, without allocating in the usual case.
std::string_view numberText(double value, NumberText& buffer);

// The texts of a sheet's cells, row by row. Only non-empty texts are kept,
// with their columns, so that the empty cells spreadsheet files declare in
// bulk cost nothing. Texts are either borrowed (they must outlive the grid,
// like a workbook's shared strings) or copied into the grid's own stable
// storage.
class SheetGrid {
public:
    struct Cell {
        std::size_t column;  // from 0
        std::string_view text;
    };

    // Room for this many non-empty cells in all.
    void reserve(std::size_t cells) { cells_.reserve(cells); }
    // A new row; its cells start at column 0.
    void beginRow() {
        runs_.push_back({cells_.size(), cells_.size(), rowCount_, 1});
        ++rowCount_;
        column_ = 0;
    }
    // The next cell of the row.
    void addBorrowed(std::string_view text);
    void addCopy(std::string_view text);
    // `count` empty cells.
    void skipColumns(std::size_t count) { column_ += count; }
    // `times` more rows equal to the last one, sharing its cells (a
    // spreadsheet's repeated rows cost one run of rows, however many).
    void repeatLastRow(std::size_t times) {
        runs_.back().count += times;
        rowCount_ += times;
    }
    // The first `count` rows are the table's header rows.
    void setHeaderRows(std::size_t count) { headerRows_ = count; }

    // Rows come in runs of equal rows: `count` rows from row `first` (from
    // 0), each with these non-empty cells, in column order.
    struct RowRun {
        std::span<const Cell> cells;
        std::size_t first, count;
    };
    std::size_t runCount() const { return runs_.size(); }
    RowRun run(std::size_t index) const {
        const Run& run = runs_[index];
        return {{cells_.data() + run.begin, run.end - run.begin}, run.first, run.count};
    }
    std::size_t rowCount() const { return rowCount_; }
    std::size_t headerRows() const { return headerRows_; }

private:
    struct Run {
        std::size_t begin, end;  // its cells in cells_
        std::size_t first, count;
    };
    std::vector<Cell> cells_;
    std::vector<Run> runs_;
    std::size_t rowCount_ = 0;
    std::size_t column_ = 0;
    std::size_t headerRows_ = 0;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkUsed_ = 0;
    std::size_t chunkSize_ = 0;
};

// Cell text one conversion takes in all, across sheets, and the most text
// one sheet's CSV or TSV block holds: repeated texts and far-apart cells
// could otherwise make the Markdown unboundedly larger than the file.
inline constexpr std::uint64_t kMaxSheetTextBytes = std::uint64_t{256} << 20;

// Appends the sheet's heading and its cells to `blocks`, and its
// "sheet/sparse-form", "sheet/tsv-escaped" and "sheet/text-truncated"
// (a block cut at kMaxSheetTextBytes) losses to `losses`.
void appendSheet(std::string_view name, const SheetGrid& grid, const SheetOptions& options, Json::Array& blocks,
                 std::vector<Loss>& losses);

}  // namespace qor::core
