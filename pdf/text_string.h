// PDF text strings (PDFDocEncoding, UTF-16BE or UTF-8 with their marks) and
// the title of the document's XMP metadata.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qor::pdf {

// A text string's bytes as UTF-8 text: UTF-16BE after FE FF (language
// escapes removed), UTF-8 after EF BB BF, PDFDocEncoding otherwise.
std::string decodeTextString(std::string_view bytes);

// The dc:title of an XMP packet (the x-default item, else the first), or
// nothing when it has none or an empty one.
std::optional<std::string> dcTitle(std::string_view packet);

}  // namespace qor::pdf
