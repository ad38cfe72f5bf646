// The worksheet part: rows and cells streamed from the part's text one row
// at a time (sheet data is the bulk of a workbook), then the few sheet
// elements around them that the conversion reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/xlsx_model.h"

namespace qor::ooxml::xlsx {

struct SheetLimits {
    std::uint64_t maxRowsPerSheet = 200000;
    std::uint64_t maxCellsPerSheet = 5000000;
};

// A relationship of the sheet part named in the sheet's XML.
struct SheetLinks {
    std::vector<std::string> tableRelIds;
    std::vector<std::string> drawingRelIds;  // "drawing" and "legacyDrawing"
};

// Reads the rows, cells, merges and relationship references of a worksheet
// part's text into `sheet`. `sharedStrings` resolves "s" cells. Fails with
// ParseError "xlsx/invalid-sheet-xml" or "xlsx/limit-exceeded".
SheetLinks readSheetPart(std::string_view text, const std::string& partName, const SheetLimits& limits,
                         const std::vector<std::string>& sharedStrings, Sheet& sheet);

// The prefix ("x:" or empty) of the root element of an XML text.
std::string rootPrefix(std::string_view text);

}  // namespace qor::ooxml::xlsx
