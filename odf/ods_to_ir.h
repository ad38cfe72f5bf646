// An OpenDocument spreadsheet to the IR: per sheet a heading with its name,
// then its cells as a table or a CSV or TSV block (the sparse list of
// non-empty cells above the cell budget). Formatting, merges and charts are
// dropped with one loss per sheet, formulas keep their cached result with a
// loss each.
#pragma once

#include "core/formats.h"
#include "fw/json.h"
#include "odf/ods_reader.h"

namespace qor::odf {

// Most copies one table:number-rows-repeated or -columns-repeated makes:
// files repeat their last empty row and column to the end of the sheet.
inline constexpr std::uint64_t kMaxSheetRepeat = 1000;

// `options`: `sheets` ("table", "csv", "tsv") and `cellBudget`, as for
// every spreadsheet (core::SheetOptions).
core::Conversion odsToIr(const SpreadsheetDocument& document, const fw::Json& options = fw::Json::object());

}  // namespace qor::odf
