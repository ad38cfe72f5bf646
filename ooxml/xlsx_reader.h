// The XLSX reader: a SpreadsheetML package opened into the workbook model
// (xlsx_model.h): the sheet list, shared strings, each sheet's cells, merges,
// tables, comments and drawings with their charts and pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "fw/json.h"
#include "ooxml/xlsx_model.h"
#include "ooxml/xlsx_sheet.h"

namespace qor::ooxml::xlsx {

struct ReadOptions {
    ArchiveLimits archive;
    std::uint64_t maxSheets = 64;
    SheetLimits sheet;

    // The defaults overlaid with the non-negative integer members of an
    // options record: the four archive limits, `maxSheets`, `maxRowsPerSheet`,
    // `maxCellsPerSheet` (0 switches a limit off).
    static ReadOptions fromJson(const fw::Json& options);
};

// Reads an XLSX file. The model's package holds every part but the
// worksheets, whose content the model's records carry. Fails with the package's errors and ParseError
// "xlsx/missing-officeDocument-rel", "xlsx/missing-workbook-part",
// "xlsx/invalid-workbook-xml", "xlsx/invalid-sheet-xml",
// "xlsx/invalid-part-xml", "xlsx/limit-exceeded" and the bad-root errors of
// the related parts ("xlsx/styles-bad-root", ...).
std::unique_ptr<XlsxModel> readXlsx(std::span<const std::uint8_t> bytes, const ReadOptions& options = {});
// The same on a package already opened.
std::unique_ptr<XlsxModel> readXlsxPackage(std::shared_ptr<const Package> package, const ReadOptions& options = {});

}  // namespace qor::ooxml::xlsx
