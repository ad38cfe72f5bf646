// Small text helpers of the conversion core.
#pragma once

#include <string>
#include <string_view>

namespace qor::core {

// Removes leading and trailing white space (ASCII and Unicode space
// separators, line and paragraph separators, no-break spaces, BOM).
std::string_view trimWhite(std::string_view text);

// The anchor slug of a heading text: compatibility decomposition, combining
// marks dropped, lower case, every run of other characters than a-z and 0-9
// made one "-", outer "-" removed; "section" when nothing is left.
std::string headingSlug(std::string_view text);

// The current time as ISO 8601 UTC text with milliseconds and "Z".
std::string currentIsoTime();

}  // namespace qor::core
