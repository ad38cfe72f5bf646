// The XLSX workbook model to the IR: per sheet a level-1 heading with its
// name and its stored values as one table, CSV or TSV block (core/sheet_grid.h),
// with the losses of formulas, formats, merges, charts, pictures and comments.
#pragma once

#include "core/formats.h"
#include "ooxml/xlsx_model.h"

namespace qor::ooxml::xlsx {

// Options `sheets` and `cellBudget`; fails with "radoz: bad sheets" or
// "radoz: bad cell budget" before any sheet is read.
core::Conversion xlsxToIr(const XlsxModel& model, const fw::Json& options);
// The same, freeing each sheet's cells once converted: the model must not be
// used afterwards.
core::Conversion xlsxToIr(XlsxModel&& model, const fw::Json& options);

}  // namespace qor::ooxml::xlsx
