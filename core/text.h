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

// A name fit to be one file name in a folder of any system and one segment
// of a link: separators, drive colons, characters Windows refuses and
// control characters become "_", ill-formed UTF-8 is mended, outer spaces and
// dots go (so ".." cannot climb), and at most kMaxFileNameBytes remain;
// `fallback` when nothing is left.
inline constexpr std::size_t kMaxFileNameBytes = 120;
std::string safeFileName(std::string_view name, std::string_view fallback);

// The current time as ISO 8601 UTC text with milliseconds and "Z".
std::string currentIsoTime();

}  // namespace qor::core
