// A worksheet's rows and cells built from what each row and cell element
// holds, whichever way the elements were read: as nodes of a parsed part or
// straight from the part's text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fw/xml.h"
#include "ooxml/xlsx_model.h"
#include "ooxml/xlsx_sheet.h"

namespace qor::ooxml::xlsx {

// Element names of a worksheet part, with the prefix its root uses.
struct SheetNames {
    explicit SheetNames(const std::string& prefix);
    std::string sheetData, row, c, v, f, is, t, mergeCells, mergeCell, tableParts, tablePart, drawing, legacyDrawing;
};

// ParseError "xlsx/limit-exceeded" for the sheet limit `limit`.
[[noreturn]] void sheetLimitExceeded(std::string_view limit, std::uint64_t max, std::uint64_t count,
                                     const std::string& partName);

// Fails with ParseError "xlsx/limit-exceeded" as the rows and cells come.
class RowBuilder {
public:
    RowBuilder(const SheetNames& names, const std::string& partName, const SheetLimits& limits,
               const std::vector<std::string>& sharedStrings, Sheet& sheet)
        : names_(names), partName_(partName), limits_(limits), sharedStrings_(sharedStrings), sheet_(sheet) {}

    // A parsed <row> element.
    void row(const fw::xml::Node& element);

    // The same piece by piece: a row with its attribute `r`, room for
    // `cells` cells, then its cells in order.
    void beginRow(std::optional<std::string_view> r, std::size_t cells);
    // A cell with its attributes `t` and `s`.
    Cell beginCell(std::optional<std::string_view> t, std::optional<std::string_view> s) const;
    // A formula element of the cell, in order; only the first that says
    // anything is kept.
    void formula(std::string_view text, std::span<const fw::xml::Attr> attrs, Cell& cell);
    // The cell complete: the text of its first value element (none when it
    // has none), the text of the first <t> of its first <is>, and its
    // attribute `r`, which places it in the row.
    void endCell(Cell& cell, std::optional<std::string_view> value, std::string_view inlineText,
                 std::optional<std::string_view> r);
    // The row complete, with no spare room; returns its width.
    std::size_t endRow();

private:
    void append(const Cell& cell);
    std::uint32_t addText(std::string_view text);
    void cell(const fw::xml::Node& element);

    const SheetNames& names_;
    const std::string& partName_;
    const SheetLimits& limits_;
    const std::vector<std::string>& sharedStrings_;
    Sheet& sheet_;
    std::uint64_t previous_ = 0;
    std::uint64_t cellCount_ = 0;
    std::string scratch_;
};

}  // namespace qor::ooxml::xlsx
