// The format records of ODT, ODS and ODP.
#pragma once

#include <vector>

#include "core/format_record.h"

namespace qor::odf {

std::vector<core::FormatRecord> odfFormats();

}  // namespace qor::odf
