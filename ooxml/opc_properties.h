// The core and extended property parts of a package (title, author, page
// count and the like), found through the package's own relationships.
#pragma once

#include "fw/json.h"
#include "ooxml/opc_package.h"

namespace qor::ooxml {

// Text of each known core property (`title`, `creator`, `created`, ...) by its
// local name, first occurrence winning, untrimmed; null when the package has
// no core-properties part. Fails with ParseError "opc/core-properties-invalid".
fw::Json readCoreProperties(const Package& package);

// The extended properties: counts as integers, flags as booleans, names as
// text; null when the package has none. Fails with ParseError
// "opc/extended-properties-invalid".
fw::Json readExtendedProperties(const Package& package);

}  // namespace qor::ooxml
