// The format record of PDF.
#pragma once

#include <vector>

#include "core/format_record.h"

namespace qor::pdf {

std::vector<core::FormatRecord> pdfFormats();

}  // namespace qor::pdf
