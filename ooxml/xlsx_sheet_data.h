// The rows of a worksheet read straight from the part's text, without
// element nodes: sheet data is the bulk of a workbook and spreadsheet writers
// spell it in one plain form (rows of cells holding value, formula and
// inline-string elements of plain text). A part with anything else in its
// sheet data (comments, CDATA, references in attributes, other elements,
// malformed markup) is left to the full parser, which then decides what it
// means or why it fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ooxml/xlsx_rows.h"

namespace qor::ooxml::xlsx {

struct ScannedSheetData {
    // The part's text with the content of every <sheetData> child of the
    // root cut out: what remains to be parsed for the elements around it.
    std::string rest;
    std::uint64_t nodes = 0;  // elements and texts a parser would have made of the cut content
};

// Reads the rows of every <sheetData> child of the root into `rows`; none
// when the part is not in the plain form, and then whatever `rows` was given
// does not count. Limit faults of `rows` pass through.
std::optional<ScannedSheetData> scanSheetData(std::string_view text, const SheetNames& names, RowBuilder& rows);

}  // namespace qor::ooxml::xlsx
