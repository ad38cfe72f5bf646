// The blocks of a tagged PDF: the structure outline walked in logical order,
// each element's text gathered from the runs of its marked-content leaves.
// Text outside every leaf (artifacts such as page numbers) is not used.
#pragma once

#include <vector>

#include "core/ir.h"
#include "pdf/pdf_convert_options.h"
#include "pdf/struct_outline.h"

namespace qor::pdf {

// The blocks, with an `hr` before a top-level block on another page than the
// previous one; losses met (a Table without rows) are appended.
core::Json::Array taggedBlocks(const StructOutline& outline, const std::vector<PageExtraction>& pages,
                               std::optional<LineHyphens> hyphens, std::vector<core::Loss>& losses);

}  // namespace qor::pdf
