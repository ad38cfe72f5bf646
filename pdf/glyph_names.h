// Glyph names to Unicode: the Adobe Glyph List, the ITC Zapf Dingbats list
// and the naming rules for names the lists lack (uniXXXX, uXXXX[XX], ligature
// parts joined by underscores, suffixes after a period).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qor::pdf {

// The UTF-8 text of a glyph name, or nothing when no rule gives one.
std::optional<std::string> glyphNameToUnicode(std::string_view name);
// The same, looking in the Zapf Dingbats list (a1 ... a191) first.
std::optional<std::string> dingbatsNameToUnicode(std::string_view name);

}  // namespace qor::pdf
