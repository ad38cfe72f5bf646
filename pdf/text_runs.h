// Small rules about shown text that the interpreter and the line builder
// share: white space at the joins, and where a TJ array splits into cells.
#pragma once

#include <string_view>
#include <vector>

#include "pdf/object.h"

namespace qor::pdf {

bool startsWithSpace(std::string_view text) noexcept;
bool endsWithSpace(std::string_view text) noexcept;

// For each item of a TJ array, whether it is a cell split point: a kern
// wider than one em between two non-empty strings (the last of several
// between the same two). Empty unless the array has at least two.
std::vector<bool> cellKernSplits(const Array& items);

}  // namespace qor::pdf
