#include "odf/ods_to_ir.h"

#include <algorithm>

#include "core/ir_build.h"
#include "core/sheet_grid.h"

namespace qor::odf {

namespace {

using core::Loss;

// What each further copy of a repeated non-empty cell costs beyond its
// text, counted against core::kMaxSheetTextBytes: roughly its place in the
// IR. A few bytes of XML can repeat a text a million times; cells written
// out one by one are bounded by the file's size already.
constexpr std::uint64_t kRepeatCost = 256;

std::uint64_t capped(std::uint64_t repeated) { return std::min(repeated, kMaxSheetRepeat); }

bool holdsText(const SheetRow& row) {
    return std::any_of(row.cells.begin(), row.cells.end(), [](const SheetCell& cell) { return !cell.text.empty(); });
}

class Converter {
public:
    explicit Converter(const fw::Json& options) : options_(core::SheetOptions::fromJson(options)) {}

    void sheet(const Sheet& sheet) {
        bool formatReported = false, mergeReported = false, truncated = false;
        core::SheetGrid grid;
        // Rows after the last one holding a text add nothing but length:
        // files repeat empty rows to the end of the sheet.
        std::size_t gridRows = sheet.rows.size();
        while (gridRows && !holdsText(sheet.rows[gridRows - 1])) --gridRows;
        std::size_t headerRows = 0;
        bool inHeader = true;  // header rows count while they lead the sheet
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            const SheetRow& row = sheet.rows[r];
            const bool inGrid = r < gridRows;
            const std::uint64_t rowRepeat = capped(row.repeated);
            std::size_t gridCells = row.cells.size();
            while (gridCells && row.cells[gridCells - 1].text.empty()) --gridCells;
            if (inGrid) grid.beginRow();
            std::uint64_t column = 1;
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                const SheetCell& cell = row.cells[c];
                if (cell.styled && !formatReported) {
                    formatReported = true;
                    losses_.push_back({"sheet/format-dropped", sheet.name});
                }
                if (cell.spanned && !mergeReported) {
                    mergeReported = true;
                    losses_.push_back({"sheet/merge-dropped", sheet.name});
                }
                if (cell.formula && !cell.covered)
                    losses_.push_back({"sheet/formula-as-value", sheet.name + "!R" + std::to_string(r + 1) + "C" +
                                                                     std::to_string(column)});
                const std::uint64_t count = capped(cell.repeated);
                column += count;
                if (!inGrid || c >= gridCells) continue;
                std::string_view text = cell.text;
                const std::uint64_t copies = count * rowRepeat;
                const std::uint64_t cost = text.size() * copies + kRepeatCost * (copies - 1);
                if (!text.empty() && textBytes_ + cost > core::kMaxSheetTextBytes) {
                    truncated = true;
                    text = {};
                }
                if (text.empty()) {
                    grid.skipColumns(count);
                    continue;
                }
                textBytes_ += cost;
                for (std::uint64_t i = 0; i < count; ++i) grid.addBorrowed(text);
            }
            if (!inGrid) continue;
            grid.repeatLastRow(rowRepeat - 1);
            inHeader = inHeader && row.header;
            if (inHeader) headerRows += rowRepeat;
        }
        grid.setHeaderRows(headerRows);
        if (truncated) losses_.push_back({"sheet/text-truncated", sheet.name});
        core::appendSheet(sheet.name, grid, options_, blocks_, losses_);
        if (sheet.shapes) losses_.push_back({"sheet/chart-dropped", sheet.name});
    }

    core::Conversion result() { return {core::doc(std::move(blocks_)), std::move(losses_)}; }

private:
    core::SheetOptions options_;
    fw::Json::Array blocks_;
    std::vector<Loss> losses_;
    std::uint64_t textBytes_ = 0;
};

}  // namespace

core::Conversion odsToIr(const SpreadsheetDocument& document, const fw::Json& options) {
    Converter converter(options);
    for (const Sheet& sheet : document.sheets) converter.sheet(sheet);
    return converter.result();
}

}  // namespace qor::odf
