/*
 * Turns a parsed workbook into document blocks and a list of losses. convert walks the sheets in
 * order with a single Converter, which gathers blocks, losses and the running text size across
 * them, so the text limit holds for the whole workbook. Each sheet fills a grid of its own, which
 * core::appendSheet then renders. The grid copies number texts but borrows the others from the
 * model, so a sheet's strings must stay alive until its append is done.
 */
#include "ooxml/xlsx_to_ir.h"

#include <algorithm>
#include <type_traits>

#include "core/sheet_grid.h"
#include "core/sheet_refs.h"

namespace qor::ooxml::xlsx {

namespace {

using core::Loss;

class Converter {
public:
    explicit Converter(const fw::Json& options) : options_(core::SheetOptions::fromJson(options)) {}

    void sheet(const Sheet& sheet, const Workbook& workbook) {
        core::SheetGrid grid;
        std::size_t cellCount = 0;
        for (const std::vector<Cell>& row : sheet.rows) cellCount += row.size();
        grid.reserve(cellCount);
        bool styled = false;
        bool truncated = false;
        core::NumberText number;
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            grid.beginRow();
            const std::vector<Cell>& row = sheet.rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                const Cell& cell = row[c];
                styled |= cell.style >= 0;
                // The formula index is one-based with 0 for none, so 3 reads sheet.formulas[2]. A
                // formula with empty text is not reported.
                if (cell.formula && !sheet.formulas[cell.formula - 1].text.empty())
                    losses_.push_back({"sheet/formula-as-value", sheet.name + "!" + core::cellRef(r, c)});
                if (cell.value == CellValue::MissingSharedString)
                    losses_.push_back({"sheet/string-missing", sheet.name + "!" + core::cellRef(r, c)});
                std::string_view text = cell.value == CellValue::Number ? core::numberText(cell.number, number)
                                                                        : borrowedText(cell, sheet, workbook);
                // A text that would pass the limit becomes an empty cell, which keeps the row's
                // columns in place. Only kept text is counted, so with 10 bytes left a 12-byte
                // text is dropped and a later 4-byte one still fits.
                if (textBytes_ + text.size() > core::kMaxSheetTextBytes) {
                    truncated = true;
                    text = {};
                }
                textBytes_ += text.size();
                // The `number` buffer is reused by the next number cell, so its text has to be
                // copied.
                if (cell.value == CellValue::Number)
                    grid.addCopy(text);
                else
                    grid.addBorrowed(text);
            }
        }
        if (truncated) losses_.push_back({"sheet/text-truncated", sheet.name});
        core::appendSheet(sheet.name, grid, options_, blocks_, losses_);
        if (styled) losses_.push_back({"sheet/format-dropped", sheet.name});
        if (!sheet.merges.empty()) losses_.push_back({"sheet/merge-dropped", sheet.name});
        auto has = [&](std::string_view kind) {
            return std::any_of(sheet.drawings.begin(), sheet.drawings.end(), [&](const DrawingEntry& entry) {
                return entry.kind == kind;
            });
        };
        if (has("chart")) losses_.push_back({"sheet/chart-dropped", sheet.name});
        if (has("picture")) losses_.push_back({"sheet/picture-dropped", sheet.name});
        if (sheet.commentCount) losses_.push_back({"sheet/comment-dropped", sheet.name});
    }

    void skipped(const SkippedSheet& sheet) { losses_.push_back({"sheet/skipped", sheet.name + ": " + sheet.reason}); }

    core::Conversion result() { return {core::doc(std::move(blocks_)), std::move(losses_)}; }

private:
    static std::string_view borrowedText(const Cell& cell, const Sheet& sheet, const Workbook& workbook) {
        switch (cell.value) {
            case CellValue::Boolean: return cell.number != 0 ? "true" : "false";
            case CellValue::Text: return sheet.texts[cell.index];
            case CellValue::SharedString: return workbook.sharedStrings[cell.index];
            // A missing shared string ends up here and shows as an empty cell.
            default: return {};
        }
    }

    core::SheetOptions options_;
    fw::Json::Array blocks_;
    std::vector<Loss> losses_;
    std::uint64_t textBytes_ = 0;
};

// A model given up (not const) loses each sheet's cells once converted.
template <class Model>
core::Conversion convert(Model& model, const fw::Json& options) {
    Converter converter(options);
    auto& workbook = model.workbook;
    auto skipped = workbook.skippedSheets.begin();
    // Runs one step past the last sheet, so that skipped sheets at the end are reported too: with
    // 2 sheets, a skipped one at position 2 comes out when i is 2. The walk needs skippedSheets
    // sorted by position.
    for (std::size_t i = 0; i <= workbook.sheets.size(); ++i) {
        for (; skipped != workbook.skippedSheets.end() && skipped->position == i; ++skipped) converter.skipped(*skipped);
        if (i == workbook.sheets.size()) break;
        converter.sheet(workbook.sheets[i], workbook);
        if constexpr (!std::is_const_v<Model>) {
            // Swapping with an empty vector gives the memory back, which clear() need not do. The
            // grid that borrowed these texts is already gone, since it is local to sheet().
            std::vector<std::vector<Cell>>().swap(workbook.sheets[i].rows);
            std::vector<std::string>().swap(workbook.sheets[i].texts);
            std::vector<Formula>().swap(workbook.sheets[i].formulas);
        }
    }
    return converter.result();
}

}  // namespace

core::Conversion xlsxToIr(const XlsxModel& model, const fw::Json& options) { return convert(model, options); }

core::Conversion xlsxToIr(XlsxModel&& model, const fw::Json& options) { return convert(model, options); }

}  // namespace qor::ooxml::xlsx
