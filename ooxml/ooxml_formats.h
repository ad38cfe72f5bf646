// The format records of DOCX, XLSX and PPTX.
#pragma once

#include <vector>

#include "core/format_record.h"

namespace qor::ooxml {

std::vector<core::FormatRecord> ooxmlFormats();

}  // namespace qor::ooxml
